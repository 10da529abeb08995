#!/usr/bin/env bash
# The Windows package as a user gets it: the zip unpacked alone into a folder, run in a fresh
# wine prefix with nothing of the build machine on its path. A generated export of realistic
# make (umlauts in DOS bytes, keys with leading zeros, addresses whose export key Orb holds, so
# that the second pass re-keys them, vehicles without owner and twice, lines to reject) is
# converted there and by the Linux build, and the two Orb databases must hold the same rows.
#   test_package.sh ZIP LINUX_BUILD_DIR
# On the Windows side: the connect string stored in the registry by
# morvtoorb-batch --store-connect-string, a trial run that leaves the database file as it was,
# the run, a second run that converts nothing again; the reject file and the migration report
# as on Linux (the paths in them as Windows writes them); then the window, driven through one
# run on a database of its own, when the Windows build holds morvtoorb-windowdriver.exe.
set -euo pipefail
zip="$(realpath "$1")"
build="$(realpath "$2")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
windows_build="${MORV_WINDOWS_BUILD_DIR:-$root/build-windows}"
work="$(mktemp -d "${TMPDIR:-/tmp}/morvtoorb-package.XXXXXX")"
trap 'WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
# shellcheck source=tests/scripts/workspace.sh
. "$root/tests/scripts/workspace.sh"
# shellcheck source=tools/windows/wine-prefix.sh
. "$root/tools/windows/wine-prefix.sh"

passes=0 failures=0
check() { # check DESCRIPTION COMMAND...
  local what="$1"
  shift
  if "$@"; then
    echo "ok: $what"
    passes=$((passes + 1))
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}
# exact_rows DB: every row of the tables the run writes, as stored, but for the time stamps.
exact_rows() {
  local table columns
  for table in Adress Ansprechpartner AddrFreiFelder AddrToComp Banks Fahrzeuge \
      Fahrzeuge_und_Personen Kilometerstand Fahr_Freifelder; do
    columns=$(sqlite3 "$1" "SELECT group_concat(CASE WHEN lower(name) IN ('createdate',
      'changedate', 'fapevon', 'kmstdatum') THEN name || ' IS NOT NULL' ELSE 'quote(' || name || ')'
      END, ', ') FROM pragma_table_info('$table')")
    sqlite3 -separator $'\t' "$1" "SELECT '$table', $columns FROM $table" | LC_ALL=C sort
  done
}
windows_path() { local p="$1"; printf 'Z:%s' "${p//\//\\}"; }

unset WINEPATH
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
for name in $(compgen -e | grep -E '^(WINE)?QT_' || true); do unset "$name"; done
new_wine_prefix "$WINEPREFIX"
mkdir -p "$work/unpacked"
(cd "$work/unpacked" && unzip -q "$zip")
app="$(find "$work/unpacked" -maxdepth 2 -name morvtoorb-batch.exe -printf '%h\n')"
wbatch() { (cd "$app" && wine ./morvtoorb-batch.exe "$@"); }

echo "== The user's guide beside the programs"
# As Notepad wants it: UTF-8 with the mark, CR LF; the text that of docs/HANDBUCH.md.
check "the package holds the user's guide" test -s "$app/HANDBUCH.md"
check "the guide is docs/HANDBUCH.md, for Notepad" \
  diff <(sed '1s/^\xef\xbb\xbf//' "$app/HANDBUCH.md" | sed 's/\r$//') "$root/docs/HANDBUCH.md"
check "the guide begins with the UTF-8 mark" \
  test "$(head -c 3 "$app/HANDBUCH.md" | od -An -tx1 | tr -d ' \n')" = efbbbf
check "the guide's lines end with CR LF" \
  bash -c "test -s '$app/HANDBUCH.md' && ! grep -qv \$'\\r\$' '$app/HANDBUCH.md'"
check "LIESMICH.txt points to the guide" grep -q "HANDBUCH.md" "$app/LIESMICH.txt"

echo "== The export: 2,000 addresses and 2,000 vehicles, and lines to reject"
mkdir -p "$work/export"
generate_exports 2000 2000 21 "$work/export"
printf '"12a","","","FEHLER","Herr","","Ohne Nummer","","","","","","","",""\r\n' >>"$work/export/DebiAddr"
printf '"7","KI-EF 1","FORD Transit","wei\xe1","WF0XXXTTFX4000004"\r\n' >>"$work/export/DebiFzg"

echo "== Linux: $build"
new_workspace "$work/linux" "$work/export/handmade.sql"
check "the Linux run completes" convert "$work/linux" "$work/export"

echo "== Windows: $(basename "$zip") in a fresh wine prefix"
new_workspace "$work/windows" "$work/export/handmade.sql"
rm -rf "$work/windows/config"
db="$(windows_path "$work/windows/orb.db")"
printf 'Provider=SQLite;Server=(local);Database=%s;\n' "$db" |
  wbatch --store-connect-string >"$work/store.out" 2>&1 || true
check "the connect string is stored in the registry" \
  grep -q "Connectstring gespeichert: Registry" "$work/store.out"
wine reg query 'HKCU\Software\Tamsel DBConnect\App9000' /v ConnectStringADO >"$work/reg.out" 2>&1 || true
check "the registry holds it" grep -qF "Database=$db;" "$work/reg.out"
check "--show-connection reads it back" \
  bash -c "cd '$app' && wine ./morvtoorb-batch.exe --show-connection 2>&1 | tr -d '\r' |
    grep -qxF 'Verbindung zu Server : (local) auf Datenbank : $db'"

exports="$(windows_path "$work/export")"
wconvert() {
  wbatch --company 3 --addresses "$exports\\DebiAddr" --vehicles "$exports\\DebiFzg" \
    --work-dir "$(windows_path "$work/windows")" "$@" >"$work/windows/out" 2>"$work/windows/err"
}
sqlite3 "$work/windows/orb.db" "PRAGMA wal_checkpoint(TRUNCATE);" >/dev/null
before="$(sha256sum <"$work/windows/orb.db")"
check "the trial run completes" wconvert --dry-run
check "the trial run says it stored nothing" grep -q "Probelauf: nichts wurde gespeichert" "$work/windows/err"
check "the trial run leaves the database file as it was" \
  test "$(sha256sum <"$work/windows/orb.db")" = "$before"
trial_summary="$(grep -E '^Importierte (Adressen|Fahrzeuge)' "$work/windows/err" | tr -d '\r')"

check "the run completes" wconvert
check "the run imports what the trial run said" \
  test "$(grep -E '^Importierte (Adressen|Fahrzeuge)' "$work/windows/err" | tr -d '\r')" = "$trial_summary"
check "the run's counters are those of the Linux run" \
  test "$(grep -E '^Importierte' "$work/windows/err" | tr -d '\r')" = "$(grep -E '^Importierte' "$work/linux/err")"
check "the log on stdout is the Linux one" \
  diff <(tr -d '\r' <"$work/windows/out" | sed 's/^[0-9.: ]*> //') <(sed 's/^[0-9.: ]*> //' "$work/linux/out")
check "the Orb rows are those of the Linux run" \
  diff <(dump "$work/windows/orb.db") <(dump "$work/linux/orb.db")
check "keys and record numbers are those of the Linux run" \
  diff <(exact_rows "$work/windows/orb.db") <(exact_rows "$work/linux/orb.db")
# The copies in the work folder, after their first line, which names each run's own folder.
check "the reject file is the Linux one, with Windows paths" \
  diff <(tail -n +2 "$work/windows/REJECTS.txt" | cut -f2-) <(tail -n +2 "$work/linux/REJECTS.txt" | cut -f2-)
check "the reject file names the export as Windows writes it" \
  grep -qF "$exports\\DebiFzg" "$work/windows/REJECTS.txt"
check "the migration report is the Linux one" \
  diff <(tail -n +2 "$work/windows/MIGRATION.csv" | cut -d';' -f2-) <(tail -n +2 "$work/linux/MIGRATION.csv" | cut -d';' -f2-)
check "the trial run and the run each keep their reports in a folder of their own" \
  test "$(find "$work/windows/Berichte" -mindepth 1 -maxdepth 1 -type d | wc -l)" -eq 2
check "the run names its folder with Windows separators" \
  grep -q '^Berichte: .*\\Berichte\\' "$work/windows/err"
check "LOG.txt has CR LF line ends" \
  bash -c "head -1 '$work/windows/LOG.txt' | grep -q \$'\\r\$'"

convert "$work/linux" "$work/export" || true
check "a second run completes" wconvert
check "a second run imports nothing" \
  test "$(grep -E '^Importierte' "$work/windows/err" | tr -d '\r' | tr '\n' ' ')" = \
  "Importierte Adressen: 0 Importierte Fahrzeuge: 0 "
check "after a second run the rows are still those of the Linux run" \
  diff <(exact_rows "$work/windows/orb.db") <(exact_rows "$work/linux/orb.db")

driver="$windows_build/bench/morvtoorb-windowdriver.exe"
if [ -f "$driver" ]; then
  echo "== The window, in a workspace of its own"
  new_workspace "$work/window" "$work/export/handmade.sql"
  printf 'Provider=SQLite;Server=(local);Database=%s;\n' "$(windows_path "$work/window/orb.db")" |
    wbatch --store-connect-string >/dev/null 2>&1
  # The driver uses the package's DLLs and plugins: it runs from the unpacked folder.
  cp "$driver" "$app/"
  mkdir -p "$app/platforms"
  # and from Qt's offscreen platform, as there is no display here.
  qt_bin="$(sed -n 's/^MORV_WINDOWS_RUNTIME:[A-Z]*=\([^:]*\):.*/\1/p' "$windows_build/CMakeCache.txt")"
  cp "$qt_bin/../plugins/platforms/qoffscreen.dll" "$app/platforms/"
  # The driver's last line is the event loop's longest gap. A program that has used a second
  # thread may then stay in wine's unloading of libstdc++-6.dll (see tools/windows/wine-run.sh):
  # 10 s after that line it is ended here, and its status is that of the run.
  window_run() {
    (cd "$app" && WINEQT_QPA_PLATFORM=offscreen WINEQT_QPA_FONTDIR="$(windows_path /usr/share/fonts/truetype/dejavu)" \
      exec wine ./morvtoorb-windowdriver.exe --company 3 --addresses "$exports\\DebiAddr" \
      --vehicles "$exports\\DebiFzg" --work-dir "$(windows_path "$work/window")") \
      >"$work/window/out" 2>"$work/window/err" &
    local driver=$! waited=0
    while kill -0 "$driver" 2>/dev/null && ! grep -q "Ereignisschleife" "$work/window/err"; do
      sleep 0.5
    done
    while kill -0 "$driver" 2>/dev/null && [ "$waited" -lt 20 ]; do
      sleep 0.5
      waited=$((waited + 1))
    done
    if kill -0 "$driver" 2>/dev/null; then
      echo "(wine had not ended the window's program 10 s after its last line: ended here)"
      kill "$driver" 2>/dev/null || true
      wait "$driver" 2>/dev/null || true
      grep -q "Daten erfogreich importiert !" "$work/window/err"
    else
      wait "$driver"
    fi
  }
  check "the window runs a conversion to its end" window_run
  check "the window's rows are those of the batch converter" \
    diff <(dump "$work/window/orb.db") <(dump "$work/linux/orb.db")
  rm -f "$app/morvtoorb-windowdriver.exe" "$app/platforms/qoffscreen.dll"
else
  echo "skipped: the window (no morvtoorb-windowdriver.exe in $windows_build)"
fi

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
