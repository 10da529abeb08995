#!/usr/bin/env bash
# A password in the connect string never reaches stdout, stderr, LOG.txt, ERRORLOG.txt,
# REJECTS.txt or addrtemp of morvtoorb-batch, whether the run completes, fails or cannot
# start; a connection that fails names its server and database instead.
#   test_secrets.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
root="$(cd "$2" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$root/tests/scripts/workspace.sh"

exports="$work/exports"
generate_exports 30 30 11 "$exports"
# A password that is a plausible word; and one that holds the entry separator, in braces.
password=Sommerwiese
braced='Sommer;wiese'
odbc=
if odbcinst -q -d -n SQLite3 >/dev/null 2>&1; then
  odbc=SQLite3
fi

failed=0
# check TITLE STATUS TEXT CONNECT_STRING [OPTIONS]: a run in a fresh workspace ends with
# STATUS, its stderr says TEXT, and no file or stream shows the password, nor does
# --show-connection.
check() {
  local title="$1" expected="$2" text="$3" connect="$4" status=0 ws="$work/$5"
  shift 5
  new_workspace "$ws" "$exports/handmade.sql"
  set_connect_string "$ws" "${connect//@/$ws}"
  convert "$ws" "$exports" "$@" || status=$?
  XDG_CONFIG_HOME="$ws/config" "$batch" --show-connection >"$ws/show.out" 2>"$ws/show.err" || true
  local problem=
  if [ "$status" -ne "$expected" ]; then
    problem="exit status $status, expected $expected"
  elif ! grep -qF -- "$text" "$ws/err"; then
    problem="stderr does not say \"$text\""
  elif ! grep -qF "Verbindung zu Server : " "$ws/show.out" && [ ! -s "$ws/show.err" ]; then
    problem="--show-connection says nothing"
  elif leaks=$(grep -rlF -e "$password" -e "$braced" --exclude-dir=config "$ws"); then
    problem="the password is in $(echo $leaks)"
  fi
  if [ -n "$problem" ]; then
    echo "$title: $problem"
    tail -15 "$ws/err"
    failed=1
  else
    echo "$title: no password shown"
  fi
}

check "ODBC driver missing, PWD" 3 'Keine Verbindung zu Server "werkstatt01", Datenbank "Betrieb"' \
  "Driver={Kein Treiber};Server=werkstatt01;Database=Betrieb;UID=orb;PWD=$password;" no-driver
check "ODBC data source missing, Password" 3 'Datenbank "Betrieb"' \
  "DSN=OrbFehlt;Server=werkstatt01;Database=Betrieb;UID=orb;Password=$password;" no-dsn
check "ODBC driver missing, braced pwd" 3 'Server "werkstatt01", Datenbank "Betrieb"' \
  "Driver={Kein Treiber};Server=werkstatt01;Database=Betrieb;UID=orb;pwd={$braced};" braced
check "names not cut, PWD" 3 'Fehler beim initialisieren' \
  "Provider=SQLite;Database=@/orb.db;PWD=$password;Server=(local)" no-cut
check "embedded database, run completes" 0 'Daten erfogreich importiert !' \
  "Provider=SQLite;Server=(local);Database=@/orb.db;PWD=$password;" embedded
mkdir -p "$work/embedded-failing/addrtemp"
check "embedded database, run fails" 2 'Prozedur: cmdConvert_Click' \
  "Provider=SQLite;Server=(local);Database=@/orb.db;PWD=$password;" embedded-failing
if [ -n "$odbc" ]; then
  check "ODBC to SQLite, database folder missing" 3 'Datenbank "'"$work"'/odbc-missing/fehlt/orb.db"' \
    "Driver=$odbc;Server=(local);Database=@/fehlt/orb.db;PWD=$password;" odbc-missing
  check "ODBC to SQLite, run completes" 0 'Daten erfogreich importiert !' \
    "Driver=$odbc;Server=(local);Database=@/orb.db;PWD={$braced};" odbc
else
  echo "ODBC to SQLite: skipped, no SQLite3 ODBC driver registered"
fi
exit "$failed"
