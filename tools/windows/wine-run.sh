#!/usr/bin/env bash
# Runs a Windows program of the build under wine: ctest's emulator for the Windows build.
#   wine-run.sh PROGRAM.exe [ARGUMENTS...]
# WINEPREFIX names the wine prefix (tools/windows-test.sh makes one for the suite);
# MORV_WINDOWS_RUNTIME the folders of the DLLs the program loads (Qt, SQLite, the MinGW
# runtime), separated by ":".
#
# Wine hands a Windows program no QT_ variable of this side (they would name Unix paths), but
# passes WINEQT_X as QT_X: every QT_ variable set here goes over that way, a folder in
# QT_QPA_FONTDIR or QT_PLUGIN_PATH as the Windows path of the same folder. The ODBC driver
# manager is this machine's unixODBC, behind wine's odbc32: it reads its lists from
# ODBCSYSINI, which must be set before wine starts. Each run gets a folder of its own for
# them, with this machine's drivers in it, and finds it in MORV_ODBC_CONFIG as a Windows path.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX names the wine prefix to run in}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"

windows_path() { local p="$1"; printf 'Z:%s' "${p//\//\\}"; }

if [ -n "${MORV_WINDOWS_RUNTIME:-}" ]; then
  IFS=':' read -ra folders <<<"$MORV_WINDOWS_RUNTIME"
  path=""
  for folder in "${folders[@]}"; do
    path="${path:+$path;}$(windows_path "$folder")"
  done
  export WINEPATH="$path${WINEPATH:+;$WINEPATH}"
fi

while IFS= read -r name; do
  value="${!name}"
  case "$name" in
  QT_QPA_FONTDIR | QT_PLUGIN_PATH) value="$(windows_path "$value")" ;;
  esac
  export "WINE$name=$value"
done < <(compgen -e | grep '^QT_' || true)

odbc="$(mktemp -d)"
trap 'rm -rf "$odbc"' EXIT
if [ -f /etc/odbcinst.ini ]; then cp /etc/odbcinst.ini "$odbc/"; else : >"$odbc/odbcinst.ini"; fi
: >"$odbc/odbc.ini"
export ODBCSYSINI="$odbc" ODBCINI="$odbc/odbc.ini"
export MORV_ODBC_CONFIG="$(windows_path "$odbc")"

# A Qt Test program has done its work with its closing line and must end then. One that is
# still there some time later hangs at its end (a thread that does not end, a DLL's unload that
# waits): it is ended here, and the run fails whatever its totals say.
grace=30
output="$odbc/output"
: >"$output"
wine "$@" >"$output" 2>&1 &
program=$!
tail -n +1 -f --pid="$program" "$output" &
forwarder=$!
while kill -0 "$program" 2>/dev/null; do
  if grep -q '^\*\*\*\*\*\*\*\*\* Finished testing of' "$output"; then
    for _ in $(seq 1 $((grace * 5))); do
      kill -0 "$program" 2>/dev/null || break
      sleep 0.2
    done
    if kill -0 "$program" 2>/dev/null; then
      kill "$program" 2>/dev/null || true
      wait "$program" 2>/dev/null || true
      wait "$forwarder" 2>/dev/null || true
      echo "FAIL: the program had not ended $grace s after its last line: it hangs at its end"
      exit 1
    fi
    break
  fi
  sleep 0.2
done
status=0
wait "$program" || status=$?
wait "$forwarder" 2>/dev/null || true
exit "$status"
