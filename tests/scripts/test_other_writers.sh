#!/usr/bin/env bash
# morvtoorb-batch on an Orb database that others use at the same time.
# - Another writer, as Orb itself would be one, commits a small transaction every 50 ms and
#   waits up to 5 seconds for the lock: during a first run and during a rerun that writes
#   nothing, not one of its transactions fails, and none waits for the lock longer than a
#   batch of the run (two seconds) and half a second. (Its whole transaction may take a
#   little longer: its commit may copy the run's pages into the database file.)
# - Two conversions started at once on the same database: the second says that it waits,
#   waits its turn, and both complete.
# Each time the database ends with the rows of one uninterrupted run. The writer's figures
# are printed: attempts, commits, the longest wait for the lock and the longest transaction.
#   test_other_writers.sh BUILD_DIR SOURCE_DIR
# MORV_WRITERS_LINES sets the addresses and vehicles of the export (default 20000 each).
set -euo pipefail
build="$(cd "$1" && pwd)"
root="$(cd "$2" && pwd)"
work="$(mktemp -d)"
writer=
trap '[ -z "$writer" ] || kill "$writer" 2>/dev/null || true; rm -rf "$work"' EXIT
source "$root/tests/scripts/workspace.sh"

lines="${MORV_WRITERS_LINES:-20000}"
# LineTransactions::millisecondsPerCommit and the wait the target allows beyond it.
batchMs=2000
longestAllowedMs=$((batchMs + 500))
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

# writer_figures TITLE LOG: prints the figures and checks them against the target.
writer_figures() {
  local title="$1" log="$2" attempts commits failures lock total
  attempts=$(wc -l <"$log")
  commits=$(grep -c '^ok ' "$log" || true)
  failures=$((attempts - commits))
  lock=$(awk 'BEGIN { m = 0 } $2 > m { m = $2 } END { print m }' "$log")
  total=$(awk 'BEGIN { m = 0 } $3 > m { m = $3 } END { print m }' "$log")
  echo "$title: other writer $attempts attempts, $commits commits, $failures failed," \
    "longest wait for the lock $lock ms, longest transaction $total ms"
  [ "$attempts" -ge 3 ] || fail "$title: the run was over before the writer got going"
  [ "$failures" -eq 0 ] || fail "$title: $failures of the writer's transactions failed"
  [ "$lock" -le "$longestAllowedMs" ] ||
    fail "$title: the writer waited $lock ms for the lock, more than $longestAllowedMs ms"
}

# --- Another writer during a first run and a rerun
ws="$work/writers"
new_workspace "$ws" "$exports/handmade.sql"
sqlite3 "$ws/orb.db" "CREATE TABLE Notiz (Nr INTEGER PRIMARY KEY, Text TEXT)"
for title in "first run" "rerun"; do
  start_writer "$ws/orb.db" "$ws/writer.log"
  status=0
  convert "$ws" "$exports" || status=$?
  stop_writer "$ws/orb.db"
  [ "$status" -eq 0 ] || { fail "$title: exit status $status"; tail -10 "$ws/err"; }
  writer_figures "$title" "$ws/writer.log"
done
expect_reference_rows "$ws" "other writer"

# --- Two conversions at once
ws="$work/two-runs"
new_workspace "$ws" "$exports/handmade.sql"
mkdir "$ws/second"
start_convert "$ws" "$exports"
first=$pid
# The first holds the database once it logs its first section line.
for _ in $(seq 600); do
  grep -qF "*** Adressen werden konvertiert ***" "$ws/out" 2>/dev/null && break
  sleep 0.05
done
status=0
XDG_CONFIG_HOME="$ws/config" "$batch" --company 3 --addresses "$exports/DebiAddr" \
  --vehicles "$exports/DebiFzg" --work-dir "$ws/second" >"$ws/second/out" \
  2>"$ws/second/err" || status=$?
firstStatus=0
wait "$first" || firstStatus=$?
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
