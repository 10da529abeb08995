#!/usr/bin/env bash
# Runs the Windows build's tests under wine, after tools/windows-build.sh: every Qt Test
# program through ctest with wine as the emulator (the end-to-end fixtures also against a
# PostgreSQL test bed through ODBC), then the package's own check: in a fresh wine prefix the
# setup program installs it and LIESMICH.txt is followed step by step, converting a generated
# export as the Linux build does, up to the uninstaller.
#   tools/windows-test.sh [CTEST_ARGUMENTS...]
# The suite runs in a wine prefix of its own (build-windows/wine-prefix, made anew), which
# holds a connect string of "the person" that no test may change; it is compared after the
# run. Settings: MORV_WINDOWS_BUILD_DIR (build-windows/), MORV_BUILD_DIR (the Linux build,
# build/, for the comparison), CTEST_PARALLEL_LEVEL (default: all cores).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MORV_WINDOWS_BUILD_DIR:-$root/build-windows}"
"$root/tools/install-deps.sh" wine64 wine fonts-dejavu-core xvfb x11-utils

export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all
# shellcheck source=tools/windows/wine-prefix.sh
. "$root/tools/windows/wine-prefix.sh"
new_wine_prefix "$WINEPREFIX"
# The person's own setting, which every test must leave alone.
wine reg add 'HKCU\Software\Tamsel DBConnect\App9000' /v ConnectStringADO /t REG_SZ \
  /d 'Provider=SQLite;Server=(eigener);Database=C:\Orb\eigene.db;' /f >/dev/null
wineserver -w

status=0
(cd "$build" && ctest --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" "$@") || status=$?
wineserver -k 2>/dev/null || true

echo "== The package, installed alone in a fresh wine prefix, as LIESMICH.txt says"
bash "$root/tests/windows/test_package.sh" "$root/dist" "${MORV_BUILD_DIR:-$root/build}" ||
  status=1
exit "$status"
