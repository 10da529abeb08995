#!/usr/bin/env bash
# The Windows package as a user gets it: LIESMICH.txt followed step by step in a fresh wine
# prefix with nothing of the build machine on its path. The setup program installs silently
# into the person's own programs folder, with Start-menu entries and an uninstaller registered
# under HKCU; the trial database is made by morvtoorb-batch --create-database, its connect
# string stored and checked; a trial run, the run, a second run, the reports, the window (its
# process gone within 10 s of Alt+F4, idle and after a run), the undo, the uninstaller. Every
# command taken from LIESMICH.txt runs as it stands there, in a cmd.exe batch file.
#
# Beside it the Linux build takes the same steps on the same export, a generated one of
# realistic make (umlauts in DOS bytes, keys with leading zeros, addresses whose export key Orb
# holds, so that the second pass re-keys them, vehicles without owner and twice, lines to
# reject), and the two Orb databases must hold the same rows after each step.
#   test_package.sh DIST_DIR LINUX_BUILD_DIR
# DIST_DIR holds MorvToOrb-Setup-VERSION.exe and MorvToOrb-windows-x64.zip. The window runs
# on a display of its own (Xvfb); the run through the window needs morvtoorb-windowdriver.exe of
# the Windows build.
set -euo pipefail
dist="$(realpath "$1")"
build="$(realpath "$2")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
windows_build="${MORV_WINDOWS_BUILD_DIR:-$root/build-windows}"
work="$(mktemp -d "${TMPDIR:-/tmp}/morvtoorb-package.XXXXXX")"
display_pid=""
cleanup() {
  WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
  [ -z "$display_pid" ] || kill "$display_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=tests/scripts/workspace.sh
. "$root/tests/scripts/workspace.sh"
# shellcheck source=tools/windows/wine-prefix.sh
. "$root/tools/windows/wine-prefix.sh"

setup="$(find "$dist" -maxdepth 1 -name 'MorvToOrb-Setup-*.exe' | head -n 1)"
zip="$dist/MorvToOrb-windows-x64.zip"
version="$(sed -n 's/^project(MorvToOrb VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
if [ "$(basename "$setup")" != "MorvToOrb-Setup-$version.exe" ] || [ ! -f "$zip" ]; then
  echo "No MorvToOrb-Setup-$version.exe and MorvToOrb-windows-x64.zip in $dist"
  exit 1
fi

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
unix_lines() { tr -d '\r' <"$1"; }
without_stamps() { unix_lines "$1" | sed 's/^[0-9.: ]*> //'; }

echo "== A fresh wine prefix, on a display of its own"
unset WINEPATH
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
for name in $(compgen -e | grep -E '^(WINE)?QT_' || true); do unset "$name"; done
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" >/dev/null 2>&1 &
display_pid=$!
for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
new_wine_prefix "$WINEPREFIX"
drive_c="$WINEPREFIX/drive_c"
user_dir="$(find "$drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)"
app="$user_dir/AppData/Local/Programs/MorvToOrb"
menu="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/MorvToOrb"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\MorvToOrb'

# liesmich_of FILE TEXT: the command line of that LIESMICH.txt that is TEXT, or else the one
# that begins with TEXT, as it stands there (indented by two blanks).
liesmich_of() {
  local lines
  lines="$(sed -e '1s/^\xef\xbb\xbf//' -e 's/\r$//' "$1" |
    awk -v p="$2" 'substr($0, 1, 2) == "  " { l = substr($0, 3); if (index(l, p) == 1) print l }')"
  if grep -qxF -- "$2" <<<"$lines"; then
    printf '%s\n' "$2"
  elif [ "$(grep -c . <<<"$lines")" = 1 ]; then
    printf '%s\n' "$lines"
  else
    echo "LIESMICH.txt has not one command line beginning with \"$2\": $lines" >&2
    return 1
  fi
}
liesmich() { liesmich_of "$app/LIESMICH.txt" "$1"; }
# typed FOLDER LINE NAME: LINE typed into a prompt in FOLDER (a Windows path); stdout and
# stderr in $work/NAME.out and $work/NAME.err, its exit status returned.
typed() {
  printf '@echo off\r\ncd /d %s\r\n%s\r\nexit /b %%errorlevel%%\r\n' "$1" "$2" >"$drive_c/typed.cmd"
  wine cmd /c 'C:\typed.cmd' >"$work/$3.out" 2>"$work/$3.err"
}
# step NAME TEXT: the command of LIESMICH.txt that begins with TEXT, typed into a prompt in the
# program's folder, where LIESMICH's own "cd /d" puts it.
step() {
  local cd line
  cd="$(liesmich 'cd /d ')" && line="$(liesmich "$2")" || return 1
  typed "${cd#cd /d }" "$line" "$1"
}
# registry KEY [VALUE]: what reg query says, without CRs.
registry() {
  wine reg query "$1" ${2:+/v "$2"} 2>&1 | tr -d '\r'
}

echo "== Install: $(basename "$setup") /S, typed where it was downloaded"
mkdir -p "$drive_c/Download"
cp "$setup" "$drive_c/Download/"
installed() {
  local line
  line="$(liesmich_of "$work/LIESMICH.txt" "$(basename "$setup") /S")" || return 1
  typed 'C:\Download' "$line" install && wineserver -w
}
unzip -p "$zip" MorvToOrb-windows-x64/LIESMICH.txt >"$work/LIESMICH.txt"
check "the setup program runs silently as LIESMICH says" installed
check "the setup program installs into the person's own programs folder" \
  test -f "$app/morvtoorb.exe" -a -f "$app/morvtoorb-batch.exe" -a -f "$app/LIESMICH.txt"
links_right() {
  grep -aqF 'MorvToOrb\morvtoorb.exe' "$menu/MorvToOrb.lnk" &&
    grep -aqF 'MorvToOrb\LIESMICH.txt' "$menu/LIESMICH.lnk" &&
    grep -aqF 'notepad.exe' "$menu/Handbuch.lnk" &&
    grep -aqF 'cmd.exe' "$menu/MorvToOrb-Eingabeaufforderung.lnk"
}
check "the Start menu has the window, LIESMICH, the guide and the prompt" links_right
registered() {
  local key
  key="$(registry "$uninstall_key")"
  grep -qE '^ +DisplayName +REG_SZ +MorvToOrb$' <<<"$key" &&
    grep -qE "^ +DisplayVersion +REG_SZ +$version\$" <<<"$key" &&
    grep -qF 'MorvToOrb\Deinstallieren.exe" /S' <<<"$key"
}
check "the uninstaller is registered under HKCU with name, version and a silent form" registered
check "the zip holds the programs the setup installed" \
  diff <(cd "$app" && find . -type f ! -name Deinstallieren.exe | LC_ALL=C sort) \
  <(unzip -Z1 "$zip" | grep -v '/$' | sed 's|^MorvToOrb-windows-x64/|./|' | LC_ALL=C sort)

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

echo "== The export: 2,000 addresses and 2,000 vehicles, and lines to reject, in C:\\Export"
mkdir -p "$work/export"
generate_exports 2000 2000 21 "$work/export"
printf '"12a","","","FEHLER","Herr","","Ohne Nummer","","","","","","","",""\r\n' >>"$work/export/DebiAddr"
printf '"7","KI-EF 1","FORD Transit","wei\xe1","WF0XXXTTFX4000004"\r\n' >>"$work/export/DebiFzg"
mkdir -p "$drive_c/Export"
cp "$work/export/DebiAddr" "$work/export/DebiFzg" "$drive_c/Export/"

echo "== The trial database"
work_folder_made() { step mkdir 'mkdir ' && test -d "$drive_c/Migration"; }
check "the work folder is made as LIESMICH says" work_folder_made
db="$drive_c/Migration/orb.db"
check "--create-database makes the trial database and stores its connect string" \
  step create 'morvtoorb-batch --create-database'
stored() {
  registry 'HKCU\Software\Tamsel DBConnect\App9000' ConnectStringADO |
    grep -qE 'REG_SZ +Provider=SQLite;Server=\(local\);Database=C:\\Migration\\orb\.db;$'
}
check "the registry holds the trial database's connect string" stored
shown() {
  step show 'morvtoorb-batch --show-connection' &&
    unix_lines "$work/show.out" |
    grep -qxF 'Verbindung zu Server : (local) auf Datenbank : C:\Migration\orb.db'
}
check "--show-connection reads it back" shown
listed() {
  step companies 'morvtoorb-batch --list-companies' &&
    unix_lines "$work/companies.out" | grep -qE '^ *3  Autohaus Nord +ja$'
}
check "--list-companies shows the company with its active staff member" listed
check "the trial database has the company and an active staff member" \
  test "$(sqlite3 "$db" "SELECT count(*) FROM Company c JOIN Staff s ON s.StafCompId =
    c.CompCompId AND s.StafActive = 1 WHERE c.CompCompId = 3")" = 1
# Rows entered by hand in Orb, some under keys the export holds.
sqlite3 "$db" <"$work/export/handmade.sql" >/dev/null

echo "== Linux: $build, the same steps"
linux="$work/linux"
mkdir -p "$linux/config/Tamsel DBConnect"
"$batch" --create-database "$linux/orb.db" --company 3 \
  --company-name "$(sqlite3 "$db" "SELECT CompDescription1 FROM Company")" >/dev/null 2>&1
sqlite3 "$linux/orb.db" <"$work/export/handmade.sql" >/dev/null
set_connect_string "$linux" "Provider=SQLite;Server=(local);Database=$linux/orb.db;"
check "the Linux run completes" convert "$linux" "$work/export"
cp "$linux/out" "$linux/run.out" && cp "$linux/err" "$linux/run.err"
dump "$linux/orb.db" >"$linux/run.dump"
exact_rows "$linux/orb.db" >"$linux/run.rows"
cp "$linux/REJECTS.txt" "$linux/run.rejects" && cp "$linux/MIGRATION.csv" "$linux/run.csv"
convert "$linux" "$work/export" || true
XDG_CONFIG_HOME="$linux/config" "$batch" --undo --company 3 --work-dir "$linux" >/dev/null 2>&1 || true
dump "$linux/orb.db" >"$linux/undo.dump"
cp "$linux/UNDO.csv" "$linux/undo.csv"
convert "$linux" "$work/export" || true
dump "$linux/orb.db" >"$linux/again.dump"

echo "== Windows: the trial run and the run"
sqlite3 "$db" "PRAGMA wal_checkpoint(TRUNCATE);" >/dev/null
before="$(sha256sum <"$db")"
check "the check finds the database ready" step check 'morvtoorb-batch --check'
check "the check says so" grep -q "Bereit für die Konvertierung." "$work/check.out"
check "the check leaves the database file as it was" test "$(sha256sum <"$db")" = "$before"
check "the trial run completes" step trial 'morvtoorb-batch --dry-run --company'
check "the trial run says it stored nothing" grep -q "Probelauf: nichts wurde gespeichert" "$work/trial.err"
check "the trial run leaves the database file as it was" test "$(sha256sum <"$db")" = "$before"
summary() { grep -E '^Importierte (Adressen|Fahrzeuge)' "$1" | tr -d '\r'; }
check "the run completes" step run 'morvtoorb-batch --company'
check "the run imports what the trial run said" test "$(summary "$work/run.err")" = "$(summary "$work/trial.err")"
check "the run's counters are those of the Linux run" \
  test "$(summary "$work/run.err")" = "$(summary "$linux/run.err")"
check "the log on stdout is the Linux one" \
  diff <(without_stamps "$work/run.out") <(without_stamps "$linux/run.out")
check "the Orb rows are those of the Linux run" diff <(dump "$db") "$linux/run.dump"
check "keys and record numbers are those of the Linux run" diff <(exact_rows "$db") "$linux/run.rows"

echo "== The reports in C:\\Migration"
reports="$drive_c/Migration"
# The copies in the work folder, after their first line, which names each run's own folder.
check "the reject file is the Linux one, with Windows paths" \
  diff <(tail -n +2 "$reports/REJECTS.txt" | cut -f2-) <(tail -n +2 "$linux/run.rejects" | cut -f2-)
check "the reject file names the export as Windows writes it" \
  grep -qF 'C:\Export\DebiFzg' "$reports/REJECTS.txt"
check "the migration report is the Linux one" \
  diff <(tail -n +2 "$reports/MIGRATION.csv" | cut -d';' -f2-) <(tail -n +2 "$linux/run.csv" | cut -d';' -f2-)
check "the trial run and the run each keep their reports in a folder of their own" \
  test "$(find "$reports/Berichte" -mindepth 1 -maxdepth 1 -type d | wc -l)" -eq 2
check "the run names its folder with Windows separators" \
  grep -q '^Berichte: .*\\Berichte\\' "$work/run.err"
check "LOG.txt has CR LF line ends" bash -c "head -1 '$reports/LOG.txt' | grep -q \$'\\r\$'"
check "a second run completes" step again 'morvtoorb-batch --company'
check "a second run imports nothing" \
  test "$(summary "$work/again.err" | tr '\n' ' ')" = "Importierte Adressen: 0 Importierte Fahrzeuge: 0 "

echo "== Advice in Windows terms for an export with LF line ends or in UTF-8"
mkdir -p "$drive_c/Export/lf" "$drive_c/Export/utf8"
tr -d '\r' <"$work/export/DebiAddr" >"$drive_c/Export/lf/DebiAddr"
printf '"%s","","","MUELLER","Herr","","M%sller","","","","","","","",""\r\n' 99001 u 99002 $'\xc3\xbc' \
  >"$drive_c/Export/utf8/DebiAddr"
# advised FOLDER TEXT...: a trial run on C:\Export\FOLDER\DebiAddr is refused with a reason
# that holds every TEXT and names no tool of Linux.
advised() {
  local folder="$1" err="$work/$1.err" text
  shift
  typed '"%LOCALAPPDATA%\Programs\MorvToOrb"' "morvtoorb-batch --dry-run --company 3 \
--addresses C:\\Export\\$folder\\DebiAddr --vehicles C:\\Export\\DebiFzg --work-dir C:\\Migration" "$folder"
  unix_lines "$err" | grep -q '^Nicht möglich: Falsches Dateiformat von DebiAddr !' || return 1
  for text in "$@"; do grep -qF -- "$text" "$err" || return 1; done
  ! grep -qE 'unix2dos|iconv' "$err"
}
check "for LF line ends the advice is a PowerShell line, not unix2dos" \
  advised lf "powershell -NoProfile -Command" "\$f = 'C:\Export\lf\DebiAddr'"
check "for UTF-8 the advice is Notepad's ANSI, not iconv" advised utf8 "Editor (Notepad)" "Codierung: ANSI"

echo "== The window, closed as Alt+F4 closes it"
# start_window PROGRAM [ARGUMENTS...]: started from the program's folder, as the Start menu
# starts it; its process in $window.
start_window() {
  (cd "$app" && exec wine "./$1" "${@:2}") >"$work/window.out" 2>"$work/window.err" &
  window=$!
}
# until_window SECONDS COMMAND...: true once COMMAND holds, false when the window's program
# ends first or the time is up.
until_window() {
  local tenths="$(($1 * 5))"
  shift
  for _ in $(seq 1 "$tenths"); do
    "$@" && return 0
    kill -0 "$window" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
window_shown() { xwininfo -root -tree 2>/dev/null | grep -qF '"Morvelan 2 Orb"'; }
run_shown() { grep -q '^Fenster offen' "$work/window.err"; }
# closed_in_time PROGRAM: the close that Alt+F4 asks for (WM_CLOSE: taskkill without /F sends
# it to the program's windows); the process must be gone within 10 s, with status 0.
closed_in_time() {
  wine taskkill /im "$1" >/dev/null 2>&1 || return 1
  for _ in $(seq 1 50); do
    if ! kill -0 "$window" 2>/dev/null; then
      wait "$window"
      return
    fi
    sleep 0.2
  done
  echo "($1 still runs 10 s after its window was closed)"
  kill "$window" 2>/dev/null || true
  wait "$window" 2>/dev/null || true
  return 1
}
start_window morvtoorb.exe
check "the window opens on the trial database" until_window 60 window_shown
check "the window's process is gone within 10 s of Alt+F4" closed_in_time morvtoorb.exe

echo "== Undo"
sqlite3 "$db" "PRAGMA wal_checkpoint(TRUNCATE);" >/dev/null
before="$(sha256sum <"$db")"
check "the trial undo completes" step undo-trial 'morvtoorb-batch --undo --company 3 --work-dir C:\Migration --dry-run'
check "the trial undo leaves the database file as it was" test "$(sha256sum <"$db")" = "$before"
check "the undo completes" step undo 'morvtoorb-batch --undo --company 3 --work-dir C:\Migration'
check "the undo leaves the rows the Linux undo leaves" diff <(dump "$db") "$linux/undo.dump"
check "the undo report is the Linux one" \
  diff <(tail -n +2 "$reports/UNDO.csv" | unix_lines /dev/stdin) <(tail -n +2 "$linux/undo.csv" | unix_lines /dev/stdin)

driver="$windows_build/bench/morvtoorb-windowdriver.exe"
if [ -f "$driver" ]; then
  echo "== A run through the window, on the trial database"
  # The window's own program, but driven: the company and the files filled in, the start
  # button pressed, every message box answered; then it stays open, as for a person.
  cp "$driver" "$app/"
  start_window morvtoorb-windowdriver.exe --company 3 --addresses 'C:\Export\DebiAddr' \
    --vehicles 'C:\Export\DebiFzg' --stay-open
  check "the window runs a conversion to its end" until_window 600 run_shown
  check "after a run the window's process is gone within 10 s of Alt+F4" \
    closed_in_time morvtoorb-windowdriver.exe
  check "the window's rows are those of the batch converter" diff <(dump "$db") "$linux/again.dump"
  check "the window writes its reports beside itself" \
    test -f "$app/LOG.txt" -a -f "$app/MIGRATION.csv" -a -f "$app/REJECTS.txt"
  rm -f "$app/morvtoorb-windowdriver.exe"
else
  echo "skipped: the run through the window (no morvtoorb-windowdriver.exe in $windows_build)"
  echo "kept" >"$app/LOG.txt"
fi

echo "== Uninstall"
step uninstall '"%LOCALAPPDATA%\Programs\MorvToOrb\Deinstallieren.exe" /S' || true
# The uninstaller runs on from a copy of itself.
for _ in $(seq 1 150); do
  [ -e "$app/morvtoorb.exe" ] || [ -e "$app/Deinstallieren.exe" ] || break
  sleep 0.2
done
wineserver -w
no_programs() { ! find "$app" -name '*.exe' -o -name '*.dll' | grep -q .; }
check "the uninstaller removes the programs" no_programs
check "the uninstaller removes the Start-menu entries" test ! -e "$menu"
unregistered() { ! wine reg query "$uninstall_key" >/dev/null 2>&1; }
check "the uninstaller removes its registration" unregistered
kept() { test -f "$app/LOG.txt" && stored; }
check "the person's reports and connect string stay" kept

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
