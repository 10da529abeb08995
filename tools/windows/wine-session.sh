#!/usr/bin/env bash
# Keeps wine's server and its system processes running for a whole test run:
#   wine-session.sh start|stop STATE_DIR
# The first program of a wine prefix starts wineserver and wine's services, which inherit
# its output; ctest then waits for that output to end until the services go, long after the
# test itself. Started here first, with no output of any test, they serve every test and
# end with "stop".
set -euo pipefail
mode="$1" state="$2"
: "${WINEPREFIX:?WINEPREFIX names the wine prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
mkdir -p "$state"
case "$mode" in
start)
  wineserver -p </dev/null >/dev/null 2>&1
  # A program that waits for a line that never comes, until "stop".
  (sleep 86400 | wine cmd.exe /c "set /p nothing=" >/dev/null 2>&1) </dev/null >/dev/null 2>&1 &
  echo $! >"$state/keepalive.pid"
  # Once a second program has run, the services are up.
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1
  echo "wine runs for the tests in $WINEPREFIX"
  ;;
stop)
  if [ -f "$state/keepalive.pid" ]; then
    pkill -P "$(cat "$state/keepalive.pid")" 2>/dev/null || true
    kill "$(cat "$state/keepalive.pid")" 2>/dev/null || true
    rm -f "$state/keepalive.pid"
  fi
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
