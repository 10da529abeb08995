#!/usr/bin/env bash
# The server as users have it, on the PostgreSQL test bed ($MORV_TEST_SERVER): psqlODBC with
# whatever it is given (the plain connect string of docs/connect-string.md, each rollback level,
# a data source at the level that breaks a program's own savepoints), a first and a second run
# of the same exports must give the rows and the log of the embedded engine, write nothing to
# stderr of the driver's and leave no file of it in the temporary folder. Then two conversions
# at once on one server database: the second waits for the first, and every line is converted
# once.
#   test_server_settings.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
root="$(cd "$2" && pwd)"
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do
    kill -KILL "$p" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
source "$root/tests/scripts/workspace.sh"
bedServer="$server"
waitText="Eine andere Konvertierung läuft auf dieser Datenbank, warte …"
failed=0

fail() {
  echo "$case: $*"
  failed=1
}

# log_texts DIR: LOG.txt without its time stamps.
log_texts() {
  sed 's/^[0-9.]* [0-9:]* > //' "$1/LOG.txt" | iconv -f windows-1252 -t utf-8 | tr -d '\r'
}

# engine_neutral_dump DB: the dump with what tells the engines apart evened out: PostgreSQL
# quotes its numbers, writes true as t and keeps a date as its midnight.
engine_neutral_dump() {
  dump "$1" | sed -e "s/'//g" -e 's/\tt\t/\t1\t/g; s/\tt$/\t1/; s/\tf\t/\t0\t/g; s/\tf$/\t0/' \
    -e 's/\tt\t/\t1\t/g; s/\tf\t/\t0\t/g' -e 's/ 00:00:00\t/\t/g'
}

# run_once DIR: a conversion of the exports in DIR's workspace; its stderr must hold nothing of
# the driver's, and the driver must have left no log of the process in the temporary folder.
run_once() {
  local dir="$1" status=0 left
  touch "$work/run-start"
  start_convert "$dir" "$exports"
  pids+=("$pid")
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || { fail "exit status $status: $(tail -5 "$dir/err")"; return 0; }
  if grep -q "QODBC" "$dir/err"; then
    fail "the driver's warnings on stderr: $(grep -m1 QODBC "$dir/err")"
  fi
  # psqlODBC's own folder for its logs, named with the process id; one of an earlier process
  # with the same id is older than the run. Other programs' files come and go there meanwhile:
  # one that find cannot read is none of the driver's.
  left=$(find /tmp -maxdepth 1 -name "psqlodbc_*[a-z_]$pid.log" -newer "$work/run-start" \
    2>/dev/null || true)
  [ -z "$left" ] || fail "the driver left $left"
}

exports="$work/exports"
generate_exports 300 300 7 "$exports"

# The embedded engine's rows and log, first run and second run.
server=
new_workspace "$work/embedded" "$exports/handmade.sql"
case="embedded"
run_once "$work/embedded"
log_texts "$work/embedded" >"$work/embedded.log1"
allAddresses=$(sed -n 's/^Importierte Adressen: //p' "$work/embedded/err")
run_once "$work/embedded"
log_texts "$work/embedded" >"$work/embedded.log2"
engine_neutral_dump "$work/embedded/orb.db" >"$work/embedded.dump"
server="$bedServer"

# A data source at the rollback level the program's savepoints do not survive.
export ODBCINI="$work/odbc.ini"

for form in plain 7.4-0 7.4-1 7.4-2 dsn; do
  case="connect string $form"
  ws="$work/$form"
  new_workspace "$ws" "$exports/handmade.sql"
  database=$(cat "$ws/orb.db")
  plain=$(server_connect_string "$database")
  case "$form" in
    plain) setting="$plain" ;;
    dsn)
      case="data source at 7.4-2"
      printf '[Orb_%s]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%s\nDatabase=%s\nUsername=orb\nProtocol=7.4-2\n' \
        "$form" "$PGPORT" "$database" >>"$ODBCINI"
      setting="DSN=Orb_$form;Server=127.0.0.1;Database=$database;"
      ;;
    *) setting="${plain}Protocol=$form;" ;;
  esac
  set_connect_string "$ws" "$setting"
  run_once "$ws"
  log_texts "$ws" | diff "$work/embedded.log1" - >"$ws/diff" ||
    fail "the first run's log differs from the embedded one: $(head -10 "$ws/diff")"
  run_once "$ws"
  log_texts "$ws" | diff "$work/embedded.log2" - >"$ws/diff" ||
    fail "the second run's log differs from the embedded one: $(head -10 "$ws/diff")"
  engine_neutral_dump "$ws/orb.db" | diff "$work/embedded.dump" - >"$ws/diff" ||
    fail "the rows differ from the embedded engine's: $(head -10 "$ws/diff")"
done

# --- Two conversions at once: the first stands at its first lookup of an address, holding the
# database; the second says that it waits and writes nothing meanwhile. Then the first goes on;
# the second converts, after it, nothing.
case="two conversions at once"
ws="$work/two-runs"
new_workspace "$ws" "$exports/handmade.sql"
mkdir -p "$ws/second"
start_held "$ws" "$exports" "1:FROM Adress"
first=$pid
pids+=("$first")
wait_held || fail "the first ended before its first address"
XDG_CONFIG_HOME="$ws/config" "$batch" --company 3 --addresses "$exports/DebiAddr" \
  --vehicles "$exports/DebiFzg" --work-dir "$ws/second" >"$ws/second/out" 2>"$ws/second/err" &
second=$!
pids+=("$second")
while kill -0 "$second" 2>/dev/null && [ "$(log_texts "$ws/second" 2>/dev/null | head -1)" != "$waitText" ]; do
  sleep 0.01
done
[ "$(log_texts "$ws/second" | head -1)" = "$waitText" ] ||
  fail "the second does not say that it waits: $(head -1 "$ws/second/LOG.txt")"
[ "$(count_rows "$ws/orb.db" "SELECT COUNT(*) FROM Adress WHERE CreateBy LIKE '/%'")" -eq 0 ] ||
  fail "a run wrote while the first stood"
release_held
statuses=0
wait "$first" || statuses=1
wait "$second" || statuses=1
[ "$statuses" -eq 0 ] || fail "a run did not complete: $(tail -3 "$ws/err" "$ws/second/err")"
imported=$(sed -n 's/^Importierte Adressen: //p' "$ws/err" "$ws/second/err" | tr '\n' ' ')
[ "$imported" = "$allAddresses 0 " ] ||
  fail "the addresses imported by the first and the second run are \"$imported\", expected" \
    "all by the first, none by the second"
engine_neutral_dump "$ws/orb.db" | diff "$work/embedded.dump" - >"$ws/diff" ||
  fail "the rows differ from one run's: $(head -10 "$ws/diff")"

if [ "$failed" -eq 0 ]; then
  echo "plain, 7.4-0, 7.4-1, 7.4-2 and a data source at 7.4-2: the embedded engine's rows and" \
    "log, first and second run; two runs at once: one after the other"
fi
exit "$failed"
