#!/usr/bin/env bash
# Stops morvtoorb-batch with Ctrl+C (SIGINT) or SIGTERM at known points of a conversion and of an
# undo, each while the program stands just before a statement of its own (MORV_HOLD_AT). The
# program must stop after the unit in hand with exit status 130, say "Konvertierung abgebrochen"
# (or "Rücknahme abgebrochen"), the summary so far and how to go on, leave no lock file and a
# sound database that holds its committed batches whole, and a run with the same files must then
# leave the rows of a run that was never interrupted. A second Ctrl+C ends it at once.
#   test_interrupt.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
root="$(cd "$2" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$root/tests/scripts/workspace.sh"

exports="$work/exports"
generate_exports 1500 1500 4711 "$exports"
reference_run "$work/reference" "$exports"

fail() {
  echo "$1"
  shift
  for file in "$@"; do
    echo "-- $file:"
    tail -30 "$file"
  done
  exit 1
}

# lock_left DIR: the embedded database's lock file is still there.
lock_left() {
  [ -z "${server:-}" ] && [ -e "$1/orb.db.morvtoorb-lock" ]
}

# held_undo DIR POINTS: an undo of company 3 in the background, stopping at POINTS.
held_undo() {
  rm -f "$1/held"
  MORV_HOLD_AT="$2" MORV_HOLD_FILE="$1/held" XDG_CONFIG_HOME="$1/config" "$batch" --undo \
    --company 3 --work-dir "$1" >"$1/out" 2>"$1/err" &
  pid=$!
  held_dir="$1"
}

# stopped DIR SIGNAL: sends SIGNAL to the held program, lets it go on, and checks how it ended:
# status 130, the texts of WHAT ("Konvertierung" or "Rücknahme"), no lock file, a sound
# database.
stopped() {
  local dir="$1" signal="$2" what="$3" status=0
  if ! wait_held; then
    fail "the program ended before its stop" "$dir/err"
  fi
  kill -s "$signal" "$pid"
  release_held
  wait "$pid" || status=$?
  if [ "$status" -ne 130 ]; then
    fail "stopped with $signal, the program ended with status $status" "$dir/err"
  fi
  if [ "$(tail -n 1 "$dir/out")" != "$what abgebrochen" ]; then
    fail "the log does not end in \"$what abgebrochen\"" "$dir/out"
  fi
  # stdout went to a file: stderr says it too, with the summary and how to go on.
  for line in "$what abgebrochen" "Zusammenfassung:" "$4"; do
    if ! grep -q -x -F -- "$line" "$dir/err"; then
      fail "stderr lacks the line \"$line\"" "$dir/err"
    fi
  done
  if lock_left "$dir"; then
    fail "the lock file stayed behind"
  fi
  if ! integrity_ok "$dir/orb.db"; then
    fail "the database is not sound after the stop"
  fi
}

rerun_hint="Ein neuer Lauf mit denselben Dateien schließt die Konvertierung ab; was gespeichert"\
" ist, erkennt er als bereits konvertiert."

# A conversion stopped at POINT by SIGNAL, then run again: the rows of the uninterrupted run.
conversion_case() {
  local name="$1" point="$2" signal="$3" dir="$work/$1"
  new_workspace "$dir" "$exports/handmade.sql"
  start_held "$dir" "$exports" "$point"
  stopped "$dir" "$signal" Konvertierung "$rerun_hint"
  dump "$dir/orb.db" >"$dir.dump"
  if ! holds_whole_lines "$dir.dump" "$work/reference.dump" >"$dir.diff"; then
    fail "$name: the stopped run left broken lines" "$dir.diff"
  fi
  differs=$(imported_as_reported "$dir/MIGRATION.csv" "$dir/orb.db") || fail "$name: $differs"
  if marked_unfinished "$dir/MIGRATION.csv"; then
    fail "$name: MIGRATION.csv says its run did not end"
  fi
  # The run's own record: its log ends as stdout does, its summary gives the exit status.
  own=$(run_folder "$dir")
  if [ "$(tail -n 1 "$own/LOG.txt" | tr -d '\r' | sed 's/^.* > //')" != "Konvertierung abgebrochen" ]; then
    fail "$name: the run's own log does not end in \"Konvertierung abgebrochen\"" "$own/LOG.txt"
  fi
  if ! grep -q '"exitStatus": 130' "$own/Zusammenfassung.json"; then
    fail "$name: the run's summary does not give exit status 130" "$own/Zusammenfassung.json"
  fi
  if ! convert "$dir" "$exports"; then
    fail "$name: the run after the stop failed" "$dir/err"
  fi
  dump "$dir/orb.db" >"$dir.dump"
  if ! diff "$work/reference.dump" "$dir.dump" >"$dir.diff"; then
    fail "$name: after the stop and a second run the database differs from the uninterrupted run" \
      "$dir.diff"
  fi
  echo "$name: stopped with status 130, a second run completed the job"
}

# In the first address pass, where nothing is committed yet; in the vehicle pass, once the
# addresses are.
conversion_case "ctrl-c in the first address pass" "2:INTO Adress (" INT
conversion_case "sigterm in the vehicle pass" "2:INTO Fahrzeuge (" TERM

# A second Ctrl+C while the run still stands at its statement: it ends at once, and the next
# run completes the job all the same.
dir="$work/twice"
new_workspace "$dir" "$exports/handmade.sql"
start_held "$dir" "$exports" "2:INTO Adress ("
wait_held || fail "the program ended before its stop" "$dir/err"
kill -s INT "$pid"
sleep 0.2
kill -s INT "$pid"
status=0
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$pid" 2>/dev/null; then
  release_held
  fail "a second Ctrl+C did not end the program at once"
fi
wait "$pid" || status=$?
[ "$status" -eq 130 ] || fail "the second Ctrl+C ended the program with status $status"
release_held
convert "$dir" "$exports" || fail "the run after two Ctrl+C failed" "$dir/err"
dump "$dir/orb.db" >"$dir.dump"
diff "$work/reference.dump" "$dir.dump" >"$dir.diff" ||
  fail "after two Ctrl+C and a second run the database differs" "$dir.diff"
echo "a second Ctrl+C ended the program at once; a second run completed the job"

# The undo, stopped in its address pass once its vehicle pass is committed, then run again:
# the rows of an undo that was never interrupted.
copy_workspace "$work/reference" "$work/undone"
XDG_CONFIG_HOME="$work/undone/config" "$batch" --undo --company 3 --work-dir "$work/undone" \
  >"$work/undone/out" 2>"$work/undone/err" || fail "the uninterrupted undo failed" \
  "$work/undone/err"
dump "$work/undone/orb.db" >"$work/undone.dump"
vehicles=$(sed -n 's/^  Fahrzeuge: .*; \([0-9]*\) Anweisungen.*/\1/p' "$work/undone/err")
dir="$work/undo"
copy_workspace "$work/reference" "$dir"
held_undo "$dir" "$((vehicles + 3))"
stopped "$dir" INT Rücknahme "Eine neue Rücknahme für denselben Mandanten schließt sie ab."
if ! grep -q -x -F "  Fahrzeuge: $(grep -c '^Fahrzeug;' "$dir/UNDO.csv") betrachtet" \
    <(sed 's/, .*//' "$dir/err"); then
  fail "the stopped undo's summary does not count what UNDO.csv holds" "$dir/err" "$dir/UNDO.csv"
fi
XDG_CONFIG_HOME="$dir/config" "$batch" --undo --company 3 --work-dir "$dir" >"$dir/out" \
  2>"$dir/err" || fail "the undo after the stop failed" "$dir/err"
dump "$dir/orb.db" >"$dir.dump"
diff "$work/undone.dump" "$dir.dump" >"$dir.diff" ||
  fail "after the stop and a second undo the database differs from the uninterrupted undo" \
    "$dir.diff"
echo "undo: stopped with status 130, a second undo completed it"
