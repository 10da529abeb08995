#!/usr/bin/env bash
# Faults of a database server under morvtoorb-batch, on a PostgreSQL cluster of its own: the
# server stopped in the middle of a run, the run's connection ended by the server (also just
# before a COMMIT, of a conversion and of an undo), the run killed while the connection tidies
# up after a commit, another client holding a lock on Adress briefly and beyond the program's
# wait and a vehicle's row during an undo, another client adding Adress and AddrFreiFelder rows
# while the run goes on. A fault must end the run with a report that names server and database
# and exit status 2, leave no export line half written, keep what was stored before, claim in
# its counters and reports nothing the database lacks, and let a later run complete the job;
# the other client's rows and the run's rows must all be there, no key twice.
#   test_server_faults.sh BUILD_DIR SOURCE_DIR
# Exit status 77 (skipped) where PostgreSQL or its ODBC driver is missing.
set -euo pipefail
build="$(cd "$1" && pwd)"
root="$(cd "$2" && pwd)"
bed="$root/tests/server/pg-bed.sh"
bash "$bed" check || exit 77
work="$(mktemp -d)"
pid=
holder=
cleanup() {
  for p in $pid $holder; do
    kill -KILL "$p" 2>/dev/null || true
  done
  bash "$bed" stop "$work/bed" || true
  rm -rf "$work"
}
trap cleanup EXIT
bash "$bed" start "$work/bed" >/dev/null
export MORV_TEST_SERVER="$work/bed"
source "$root/tests/scripts/workspace.sh"

fail() {
  echo "$case: $*"
  for file in out err; do
    if [ -s "$ws/$file" ]; then
      echo "--- $file"
      tail -20 "$ws/$file"
    fi
  done
  exit 1
}

# The report of a failed run: exit status 2 and the server and database named.
expect_report() {
  local status="$1" text="$2"
  [ "$status" -eq 2 ] || fail "exit status $status, expected 2"
  grep -qF -- "$text" "$ws/err" || fail "stderr does not say \"$text\""
  grep -qF "Server \"127.0.0.1\", Datenbank \"$(cat "$ws/orb.db")\"" "$ws/err" ||
    fail "the report does not name server and database"
}

# The converted rows of the two tables the counters count, one line each.
converted_counts() {
  local table
  for table in Adress Fahrzeuge; do
    echo "$table $(count_rows "$ws/orb.db" "SELECT COUNT(*) FROM $table WHERE CreateBy LIKE '/%'")"
  done
}

# before_run: what is stored before the faulted run, for the checks below.
before_run() {
  dump "$ws/orb.db" >"$ws/before.dump"
  converted_counts >"$ws/before.counts"
}

# Sound, whole lines only, every row stored before the run still there, and the counters
# the run showed and the lines its report calls imported equal to what it stored since then.
expect_whole_and_counted() {
  integrity_ok "$ws/orb.db" || fail "index check failed"
  dump "$ws/orb.db" >"$ws/now.dump"
  holds_whole_lines "$ws/now.dump" "$refdump" >"$ws/diff" ||
    fail "broken lines (< uninterrupted run, > held): $(head -20 "$ws/diff")"
  LC_ALL=C comm -23 "$ws/before.dump" "$ws/now.dump" >"$ws/lost"
  [ ! -s "$ws/lost" ] || fail "rows stored before are gone: $(head -5 "$ws/lost")"
  local kind table count before now
  for kind in Adressen:Adress Fahrzeuge:Fahrzeuge; do
    table=${kind#*:}
    count=$(sed -n "s/^Importierte ${kind%%:*}: //p" "$ws/err")
    before=$(sed -n "s/^$table //p" "$ws/before.counts")
    now=$(converted_counts | sed -n "s/^$table //p")
    [ "$count" = "$((now - before))" ] ||
      fail "the run says \"Importierte ${kind%%:*}: $count\" but stored $((now - before))"
  done
  local file
  for kind in DebiAddr:Adress DebiFzg:Fahrzeuge; do
    file=${kind%%:*}
    table=${kind#*:}
    before=$(sed -n "s/^$table //p" "$ws/before.counts")
    now=$(converted_counts | sed -n "s/^$table //p")
    count=$(reported_imported "$ws/MIGRATION.csv" "$file")
    [ "$count" = "$((now - before))" ] ||
      fail "MIGRATION.csv calls $count lines of $file imported but $((now - before)) were stored"
  done
}

# A later run completes the job: the rows of the uninterrupted run, and the rows DIFFERENT
# other clients added (a grep pattern), left aside.
expect_completed_later() {
  local others="${1:-^$}"
  convert "$ws" "$exports" || fail "the later run failed: $(tail -3 "$ws/err")"
  dump "$ws/orb.db" | grep -v -- "$others" >"$ws/now.dump" || true
  diff "$refdump" "$ws/now.dump" >"$ws/diff" ||
    fail "the rows differ from the uninterrupted run (< it, > held): $(head -20 "$ws/diff")"
}

# An earlier run that stored the addresses, so that a fault in the next run finds rows of
# its own to keep; then that run started, standing at the moment for the caller's fault.
start_after_earlier_run() {
  mkdir -p "$ws/addresses-only"
  cp "$exports/DebiAddr" "$ws/addresses-only/"
  printf '"999999","HH-X 1","VW Polo","rot","WVW1","01012000"\r\n' >"$ws/addresses-only/DebiFzg"
  convert "$ws" "$ws/addresses-only" || fail "the addresses-only run failed"
  before_run
  start_held "$ws" "$exports" "$moment"
}

finish_run() {
  status=0
  wait "$pid" 2>/dev/null || status=$?
  pid=
}

exports="$work/exports"
generate_exports 3000 3000 29 "$exports"
reference_run "$work/reference" "$exports"
refdump="$work/reference.dump"
# Half way through the vehicles of the faulted run (its address lines are all converted
# before): the insert of its fourth set of 500.
moment="4:INTO Fahrzeuge ("
# Between two batches of the run's addresses: the start of its second write transaction.
between_batches="2:BEGIN TRANSACTION"

server_stopped() {
  start_after_earlier_run
  wait_held || fail "the run ended before the server was stopped"
  bash "$bed" halt "$work/bed" fast
  release_held
  finish_run
  bash "$bed" resume "$work/bed"
  expect_report "$status" "server closed the connection unexpectedly"
  expect_whole_and_counted
  expect_completed_later
}

connection_ended() {
  start_after_earlier_run
  wait_held || fail "the run ended before its connection was ended"
  end_connections
  release_held
  finish_run
  expect_report "$status" "server closed the connection unexpectedly"
  expect_whole_and_counted
  expect_completed_later
}

# The connection ends just before the run's second COMMIT: the COMMIT fails, and whether the
# server stored the batch is unknown to the run. It claims none of its lines, names them, and
# a later run settles them.
commit_lost() {
  before_run
  start_held "$ws" "$exports" "2:COMMIT"
  wait_held || fail "the run ended before its second COMMIT"
  end_connections
  release_held
  finish_run
  expect_report "$status" "Ob die Transaktion gespeichert wurde, ist unbekannt"
  grep -q "^Ob der letzte Block gespeichert wurde, ist unbekannt: Zeilen [0-9]* bis [0-9]* von" \
    "$ws/out" || fail "the run does not name the lines it cannot claim"
  ! marked_unfinished "$ws/MIGRATION.csv" ||
    fail "MIGRATION.csv of a run that ended says it did not"
  expect_whole_and_counted
  expect_completed_later
}

# Killed while its connection tidies up after the first commit (statistics and plans): the
# report already holds the batch, and says that its run did not end.
killed_while_tidying_up() {
  before_run
  status=0
  (MORV_KILL_AT="1:DISCARD PLANS" convert "$ws" "$exports") 2>/dev/null || status=$?
  [ "$status" -eq 137 ] || fail "the run was not killed where it tidies up (status $status)"
  marked_unfinished "$ws/MIGRATION.csv" ||
    fail "MIGRATION.csv of a killed run does not say that the run did not end"
  local stored reported
  stored=$(count_rows "$ws/orb.db" "SELECT COUNT(*) FROM Adress WHERE CreateBy LIKE '/%'")
  reported=$(reported_imported "$ws/MIGRATION.csv" DebiAddr)
  [ "$stored" -gt 0 ] || fail "the first batch was not stored"
  [ "$reported" = "$stored" ] ||
    fail "MIGRATION.csv calls $reported lines imported, $stored were stored"
  expect_completed_later
}

# The server ends every connection of the workspace's database but that of psql itself.
end_connections() {
  psql -X -q -A -t -U postgres -d postgres -c "SELECT pg_terminate_backend(pid) FROM \
    pg_stat_activity WHERE datname = '$(cat "$ws/orb.db")' AND pid <> pg_backend_pid()" >/dev/null
}

# undo_in WORKSPACE: the undo of company 3, stdout and stderr in out and err.
undo_in() {
  XDG_CONFIG_HOME="$1/config" "$batch" --undo --company 3 --work-dir "$1" >"$1/out" 2>"$1/err"
}

# The converted rows left, and the vehicles and addresses UNDO.csv calls removed, one line each.
undo_counts() {
  converted_counts
  echo "entfernt Adresse $(grep -c '^Adresse;.*;entfernt;' "$ws/UNDO.csv" || true)"
  echo "entfernt Fahrzeug $(grep -c '^Fahrzeug;.*;entfernt;' "$ws/UNDO.csv" || true)"
}

# converted_for_undo: the conversion of the exports, and in "$ws.undone" the rows an
# uninterrupted undo of it leaves (the addresses with rows entered by hand stay).
converted_for_undo() {
  convert "$ws" "$exports" || fail "the conversion failed"
  copy_workspace "$ws" "$ws-reference"
  undo_in "$ws-reference" || fail "the uninterrupted undo failed: $(tail -3 "$ws-reference/err")"
  dump "$ws-reference/orb.db" >"$ws.undone"
}

# The rows are those an uninterrupted undo leaves.
expect_undone() {
  dump "$ws/orb.db" >"$ws/now.dump"
  diff "$ws.undone" "$ws/now.dump" >"$ws/diff" ||
    fail "the rows differ from an uninterrupted undo (< it, > held): $(head -20 "$ws/diff")"
}

# An undo whose connection ends just before its second COMMIT: it claims no vehicle or address
# of that batch as removed, in its counts or in UNDO.csv, and a later undo completes the job.
undo_commit_lost() {
  converted_for_undo
  converted_counts >"$ws/before.counts"
  rm -f "$ws/held"
  MORV_HOLD_AT="2:COMMIT" MORV_HOLD_FILE="$ws/held" undo_in "$ws" &
  pid=$!
  held_dir="$ws"
  wait_held || fail "the undo ended before its second COMMIT"
  end_connections
  release_held
  finish_run
  expect_report "$status" "Ob die Transaktion gespeichert wurde, ist unbekannt"
  grep -q "^Ob der letzte Block gespeichert wurde, ist unbekannt: " "$ws/out" ||
    fail "the undo does not name what it cannot claim"
  undo_counts >"$ws/now.counts"
  local kind table said before now reported
  for kind in Adressen:Adress:Adresse Fahrzeuge:Fahrzeuge:Fahrzeug; do
    IFS=: read -r said table reported <<<"$kind"
    before=$(sed -n "s/^$table //p" "$ws/before.counts")
    now=$(sed -n "s/^$table //p" "$ws/now.counts")
    [ "$(sed -n "s/^Entfernte $said: //p" "$ws/err")" -le "$((before - now))" ] ||
      fail "the undo says \"$(grep "^Entfernte $said" "$ws/err")\" but removed $((before - now))"
    [ "$(sed -n "s/^entfernt $reported //p" "$ws/now.counts")" -le "$((before - now))" ] ||
      fail "UNDO.csv calls more of $table removed than the $((before - now)) removed"
  done
  undo_in "$ws" || fail "the later undo failed: $(tail -3 "$ws/err")"
  expect_undone
}

# Another client holds a vehicle's row for 8 seconds, beyond the program's wait of 5: the undo
# gives up its batch, does it again, and completes.
undo_meets_a_row_lock() {
  converted_for_undo
  psql -X -q -A -t -U orb -d "$(cat "$ws/orb.db")" >"$ws/lock.out" 2>&1 <<'SQL' &
BEGIN;
UPDATE Fahrzeuge SET CreateBy = CreateBy WHERE FahrFahrzeugID = (SELECT min(FahrFahrzeugID) FROM Fahrzeuge);
SELECT pg_sleep(8);
COMMIT;
SQL
  holder=$!
  # Until the other client holds the row.
  while [ "$(on_server "$ws/orb.db" -c "SELECT count(*) FROM pg_locks WHERE relation = \
      'fahrzeuge'::regclass AND mode = 'RowExclusiveLock' AND granted")" -eq 0 ]; do
    kill -0 "$holder" 2>/dev/null || fail "the other client did not get its lock: $(cat "$ws/lock.out")"
    sleep 0.01
  done
  status=0
  undo_in "$ws" || status=$?
  wait "$holder" || true
  holder=
  [ "$status" -eq 0 ] || fail "the undo did not complete beside the lock (status $status)"
  grep -q '^Sperrkonflikt mit einem anderen Benutzer der Datenbank: die Fahrzeuge ab dem' \
    "$ws/out" || fail "the undo did not do its batch again"
  expect_undone
}

# Another client updates an address and keeps its transaction open, for SECONDS seconds or
# until released. Its commands go in through file descriptor 7.
hold_address_lock() {
  rm -f "$ws/lock.in" "$ws/lock.out"
  mkfifo "$ws/lock.in" "$ws/lock.out"
  psql -X -q -A -t -U orb -d "$(cat "$ws/orb.db")" <"$ws/lock.in" >"$ws/lock.out" 2>&1 &
  holder=$!
  exec 7>"$ws/lock.in" 8<"$ws/lock.out"
  printf "BEGIN;\nUPDATE Adress SET AdreAktiv = AdreAktiv WHERE AdreAddrId = (SELECT min(AdreAddrId) FROM Adress);\nSELECT 'locked';\n" >&7
  local answer
  read -r answer <&8
  exec 8<&-
  [ "$answer" = locked ] || fail "the other client did not get its lock: $answer"
}
release_address_lock() {
  printf 'COMMIT;\n' >&7
  exec 7>&-
  wait "$holder" || true
  holder=
}

# run_waits_for_lock: until the run's connection waits for a lock another client holds;
# false if the run ended before.
run_waits_for_lock() {
  local waiting
  while kill -0 "$pid" 2>/dev/null; do
    waiting=$(psql -X -q -A -t -U postgres -d postgres -c "SELECT count(*) FROM pg_locks l \
      JOIN pg_stat_activity a ON a.pid = l.pid WHERE NOT l.granted AND \
      a.datname = '$(cat "$ws/orb.db")'")
    [ "$waiting" -eq 0 ] || return 0
    sleep 0.01
  done
  return 1
}

# The program waits 5 seconds for a lock (lock_timeout); a lock let go while it waits is
# waited out.
lock_held_briefly() {
  hold_address_lock
  start_convert "$ws" "$exports"
  run_waits_for_lock || fail "the run ended before it waited for the other client"
  release_address_lock
  finish_run
  [ "$status" -eq 0 ] || fail "the run did not wait for the other client (status $status)"
  expect_completed_later
}

# Beyond the wait, and beyond three repeats of the batch, the run ends at its first write of an
# address: the lines before it, those an earlier run converted, stay.
lock_held_long() {
  mkdir -p "$ws/first-half"
  head -n 1500 "$exports/DebiAddr" >"$ws/first-half/DebiAddr"
  printf '"999999","HH-X 1","VW Polo","rot","WVW1","01012000"\r\n' >"$ws/first-half/DebiFzg"
  convert "$ws" "$ws/first-half" || fail "the first-half run failed"
  before_run
  hold_address_lock
  status=0
  convert "$ws" "$exports" || status=$?
  release_address_lock
  expect_report "$status" "lock timeout"
  [ "$(grep -c '^Sperrkonflikt' "$ws/out")" -eq 3 ] || fail "the batch was not done again three times"
  expect_whole_and_counted
  expect_completed_later
}

# other_client_insert: an address with a free-field row, under the numbers above the
# highest the tables hold (in one statement, as a careful client does). False when the
# insert failed, also when it waited beyond the lock timeout given as the first argument.
other_client_insert() {
  on_server "$ws/orb.db" -c "SET lock_timeout = '${1:-0}'" -c "WITH a AS (INSERT INTO Adress
      (AdreAddrId, AdreSearchField, CreateBy, RecordID) SELECT coalesce(max(AdreAddrId), 0) + 1,
      'ANDERER', 'ANDERER', coalesce(max(RecordID), 0) + 1 FROM Adress RETURNING AdreAddrId)
    INSERT INTO AddrFreiFelder (AdffAddrId, AdffContactId, AdffFeld1, CreateBy, RecordID)
      SELECT a.AdreAddrId, 1, 'ANDERER', 'ANDERER',
        (SELECT coalesce(max(RecordID), 0) + 1 FROM AddrFreiFelder) FROM a" >/dev/null
}

# Another client adds addresses with their free-field rows while the run goes on. Between two
# batches of the run's addresses, where the run stands still, its insert gets in at once;
# then it goes on adding, one after the other, for as long as the run lasts.
other_client_inserts() {
  local added=0 ok=0
  start_held "$ws" "$exports" "$between_batches"
  wait_held || fail "the run ended without a moment between two batches of addresses"
  if ! other_client_insert 10s; then
    release_held
    fail "between two batches the run kept the other client out"
  fi
  added=1 ok=1
  release_held
  while kill -0 "$pid" 2>/dev/null; do
    if other_client_insert; then
      ok=$((ok + 1))
    fi
    added=$((added + 1))
    sleep 0.05
  done
  finish_run
  [ "$status" -eq 0 ] || fail "the run failed beside the other client (status $status)"
  [ "$ok" -eq "$added" ] || fail "$((added - ok)) of the other client's $added inserts failed"
  local table held
  for table in Adress AddrFreiFelder; do
    held=$(count_rows "$ws/orb.db" "SELECT COUNT(*) FROM $table WHERE CreateBy = 'ANDERER'")
    [ "$held" -eq "$ok" ] || fail "$table holds $held of the other client's $ok rows"
  done
  echo "  the other client added $ok addresses with their free-field rows during the run"
  # Whatever the run re-keyed because the other client took its export key, its rows are
  # those of the uninterrupted run.
  dump "$ws/orb.db" | grep -v ANDERER >"$ws/now.dump" || true
  diff "$refdump" "$ws/now.dump" >"$ws/diff" ||
    fail "the run's rows differ from the uninterrupted run (< it, > held): $(head -20 "$ws/diff")"
}

failed=()
# run_case FUNCTION DESCRIPTION [EXPORTS]: the case in a workspace of its own with the hand-made
# rows of EXPORTS (by default the common exports).
run_case() {
  ws="$work/$1"
  case="$2"
  new_workspace "$ws" "${3:-$exports}/handmade.sql"
  local status=0
  set +e
  (
    set -e
    "$1"
  )
  status=$?
  set -e
  if [ "$status" -eq 0 ]; then
    echo "$case: handled"
  else
    failed+=("$case")
  fi
}

run_case server_stopped "server stopped in the middle of a run"
run_case connection_ended "the run's connection ended by the server"
run_case commit_lost "the run's connection ended just before a COMMIT"
run_case killed_while_tidying_up "the run killed while its connection tidies up after a commit"
run_case undo_commit_lost "an undo's connection ended just before a COMMIT"
run_case undo_meets_a_row_lock "an undo beside another client holding a vehicle for 8 seconds"
run_case lock_held_briefly "another client holding a lock on Adress until the run waits for it"
run_case lock_held_long "another client holding a lock on Adress beyond the program's wait"
run_case other_client_inserts "another client adding Adress and AddrFreiFelder rows meanwhile"

if [ "${#failed[@]}" -gt 0 ]; then
  echo "failed: ${failed[*]}"
  exit 1
fi
