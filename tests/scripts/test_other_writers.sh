#!/usr/bin/env bash
# morvtoorb-batch on an Orb database that others use at the same time.
# - Another writer, as Orb itself would be one, with a 5 s busy timeout: while a first run
#   stands between two of its batches, and while a rerun that writes nothing stands in the
#   middle of its addresses, its transaction commits at once. It also commits a small
#   transaction every 50 ms for as long as each run lasts; every commit is kept, and its
#   figures are printed (attempts, commits, the longest wait for the lock, the longest
#   transaction): how long it waits depends on the machine, and the benchmark's concern. The
#   same while an undo of that import stands between its two passes, and beside the undo.
# - Two conversions started at once on the same database: the second says that it waits,
#   waits its turn, and both complete.
# Each time the database ends with the rows of one uninterrupted run.
#   test_other_writers.sh BUILD_DIR SOURCE_DIR
# MORV_WRITERS_LINES sets the addresses and vehicles of the export (default 3000 each).
set -euo pipefail
build="$(cd "$1" && pwd)"
root="$(cd "$2" && pwd)"
work="$(mktemp -d)"
writer=
pid=
trap 'for p in $writer $pid; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
source "$root/tests/scripts/workspace.sh"

lines="${MORV_WRITERS_LINES:-3000}"
waitText="Eine andere Konvertierung läuft auf dieser Datenbank, warte …"

failed=0
fail() {
  echo "$*"
  failed=1
}

exports="$work/exports"
generate_exports "$lines" "$lines" 5 "$exports"
reference_run "$work/reference" "$exports"
refdump="$work/reference.dump"

expect_reference_rows() {
  dump "$1/orb.db" >"$1/now.dump"
  diff "$refdump" "$1/now.dump" >"$1/diff" ||
    fail "$2: the rows differ from an uninterrupted run: $(head -10 "$1/diff")"
}

# writer_commit DB TEXT: one transaction of the other writer, with a 5 s busy timeout.
writer_commit() {
  printf ".timeout 5000\nBEGIN IMMEDIATE;\nINSERT INTO Notiz (Text) VALUES ('%s');\nCOMMIT;\n" \
    "$2" | sqlite3 -bail "$1" >/dev/null 2>&1
}

# start_writer DB LOG: until DB.stop exists, one transaction every 50 ms in a sqlite3 shell
# of its own with a 5 s busy timeout; per attempt a line "ok|failed LOCK_MS TOTAL_MS" in LOG.
start_writer() {
  local db="$1" log="$2"
  rm -f "$db.stop" "$log"
  (
    n=0
    while [ ! -e "$db.stop" ]; do
      n=$((n + 1))
      status=ok
      start=$(date +%s%N)
      out=$(printf '.timeout 5000\n.timer on\nBEGIN IMMEDIATE;\nINSERT INTO Notiz (Text) VALUES (%s);\nCOMMIT;\n' \
        "'Notiz $n'" | sqlite3 -bail "$db" 2>&1) || status=failed
      end=$(date +%s%N)
      total=$(((end - start) / 1000000))
      lock=$(printf '%s\n' "$out" | awk '/^Run Time: real/ { printf "%d", $4 * 1000; exit }')
      [ "$status" = ok ] || lock=$total
      echo "$status ${lock:-$total} $total" >>"$log"
      sleep 0.05
    done
  ) &
  writer=$!
}

stop_writer() {
  : >"$1.stop"
  wait "$writer"
  writer=
}

# writer_figures TITLE LOG: prints the figures of the writer beside a run.
writer_figures() {
  local title="$1" log="$2" attempts commits failures lock total
  attempts=$(wc -l <"$log")
  commits=$(grep -c '^ok ' "$log" || true)
  failures=$((attempts - commits))
  lock=$(awk 'BEGIN { m = 0 } $2 > m { m = $2 } END { print m }' "$log")
  total=$(awk 'BEGIN { m = 0 } $3 > m { m = $3 } END { print m }' "$log")
  echo "$title: other writer $attempts attempts, $commits commits, $failures failed," \
    "longest wait for the lock $lock ms, longest transaction $total ms"
}

# --- Another writer during a first run and a rerun
ws="$work/writers"
new_workspace "$ws" "$exports/handmade.sql"
sqlite3 "$ws/orb.db" "CREATE TABLE Notiz (Nr INTEGER PRIMARY KEY, Text TEXT)"
# beside_held TITLE: while the run of $pid stands at its moment, the other writer's transaction
# must commit; then the writer goes on beside the rest of the run, and every commit is kept.
beside_held() {
  local title="$1" status=0 kept
  if ! wait_held; then
    fail "$title: the run ended before its moment"
  elif ! writer_commit "$ws/orb.db" "$title"; then
    fail "$title: the other writer could not commit while the run stood at its moment"
  fi
  start_writer "$ws/orb.db" "$ws/writer.log"
  release_held
  wait "$pid" || status=$?
  pid=
  stop_writer "$ws/orb.db"
  [ "$status" -eq 0 ] || { fail "$title: exit status $status"; tail -10 "$ws/err"; }
  writer_figures "$title" "$ws/writer.log"
  kept=$(sqlite3 "$ws/orb.db" "SELECT COUNT(*) FROM Notiz WHERE Text LIKE 'Notiz %'")
  sqlite3 "$ws/orb.db" "DELETE FROM Notiz WHERE Text LIKE 'Notiz %'"
  [ "$kept" -eq "$(grep -c '^ok ' "$ws/writer.log" || true)" ] ||
    fail "$title: the database keeps $kept of the other writer's commits"
}

# The first run stands where its second batch would take the write lock; the rerun, which
# takes none, at the marker lookup of its third set of addresses.
for run in "first run:2:BEGIN IMMEDIATE" "rerun:3:JOIN Adress t ON t.CreateBy"; do
  start_held "$ws" "$exports" "${run#*:}"
  beside_held "${run%%:*}"
done
expect_reference_rows "$ws" "other writer"
# An undo of that import stands where its address pass would take the write lock, after the
# vehicle pass has committed.
rm -f "$ws/held"
XDG_CONFIG_HOME="$ws/config" MORV_HOLD_AT="2:BEGIN IMMEDIATE" MORV_HOLD_FILE="$ws/held" \
  "$batch" --undo --company 3 --work-dir "$ws" >"$ws/out" 2>"$ws/err" &
pid=$!
held_dir="$ws"
beside_held "undo"
[ "$(sqlite3 "$ws/orb.db" "SELECT COUNT(*) FROM Adress WHERE CreateBy LIKE '/%'")" -lt "$lines" ] ||
  fail "undo: it took nothing back"

# --- Two conversions at once
ws="$work/two-runs"
new_workspace "$ws" "$exports/handmade.sql"
mkdir "$ws/second"
# The first stands at its first lookup of an address, with the database its own.
start_held "$ws" "$exports" "1:FROM Adress"
first=$pid
wait_held || fail "two conversions: the first ended before its first address"
XDG_CONFIG_HOME="$ws/config" "$batch" --company 3 --addresses "$exports/DebiAddr" \
  --vehicles "$exports/DebiFzg" --work-dir "$ws/second" >"$ws/second/out" \
  2>"$ws/second/err" &
second=$!
# Once the second has logged that it waits (or has ended without waiting), the first goes on.
while kill -0 "$second" 2>/dev/null &&
  ! grep -qF "Eine andere Konvertierung" "$ws/second/LOG.txt" 2>/dev/null; do
  sleep 0.01
done
release_held
status=0
wait "$second" || status=$?
firstStatus=0
wait "$first" || firstStatus=$?
pid=
[ "$firstStatus" -eq 0 ] || fail "two conversions: the first ended with $firstStatus"
[ "$status" -eq 0 ] || { fail "two conversions: the second ended with $status"; tail -10 "$ws/second/err"; }
[ "$(head -1 "$ws/second/out")" = "$waitText" ] ||
  fail "two conversions: the second does not say that it waits: $(head -1 "$ws/second/out")"
grep -qF "Daten erfogreich importiert !" "$ws/second/err" ||
  fail "two conversions: the second did not complete"
if grep -q "Importierte Adressen: [1-9]" "$ws/second/err"; then
  fail "two conversions: the second imported again what the first did"
fi
expect_reference_rows "$ws" "two conversions"
[ "$failed" -ne 0 ] || echo "two conversions: the second waited its turn, then completed"

exit "$failed"
