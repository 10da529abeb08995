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

status=0
wine "$@" || status=$?
exit "$status"
