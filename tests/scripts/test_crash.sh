#!/usr/bin/env bash
# Kills morvtoorb-batch at seeded moments of a conversion, each just before a statement of its
# own (MORV_KILL_AT), as a SIGKILL would. After every kill the database must be sound and hold
# every export line whole or not at all, and MIGRATION.csv must call imported exactly the lines
# the database holds and say that its run did not end; a later run must then leave exactly the
# rows of a run that was never interrupted.
#   test_crash.sh BUILD_DIR SOURCE_DIR
# MORV_CRASH_SEED and MORV_CRASH_KILLS choose other moments; the same seed, the same moments.
set -euo pipefail
build="$(cd "$1" && pwd)"
root="$(cd "$2" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$root/tests/scripts/workspace.sh"

seed="${MORV_CRASH_SEED:-2003}"
kills="${MORV_CRASH_KILLS:-20}"
exports="$work/exports"
generate_exports 1500 1500 "$seed" "$exports"

# The uninterrupted run, and where its passes stand among its statements: the staff lookup
# comes first, then the statements of each pass as its summary counts them.
reference_run "$work/reference" "$exports"
statements() { sed -n "s/^  $1: .*; \([0-9]*\) Anweisungen.*/\1/p" "$work/reference/err"; }
pass1=$(statements "Adressen, Durchgang 1")
pass2=$(statements "Adressen, Durchgang 2")
vehicles=$(statements "Fahrzeuge")
pass2From=$((1 + pass1 + 1))
pass2To=$((1 + pass1 + pass2))
total=$((pass2To + vehicles))
if [ "$pass2" -lt 2 ]; then
  echo "the export defers no address, so the second pass cannot be hit"
  exit 1
fi
# Each kill ends a run just before one of its statements is sent, in a workspace of its own as
# the uninterrupted run began: two in the second address pass, the others anywhere.
moments=$(awk -v s="$seed" -v n="$kills" -v total="$total" -v from="$pass2From" \
    -v to="$pass2To" '
  function rnd(k) { state = (state * 16807) % 2147483647; return state % k }
  BEGIN {
    state = s % 2147483646 + 1
    for (i = 1; i <= n; i++)
      print i <= 2 ? from + rnd(to - from + 1) : 2 + rnd(total - 1)
  }' | sort -n -u)

initial="$work/initial"
new_workspace "$initial" "$exports/handmade.sql"
declare -A hits=([pass1]=0 [pass2]=0 [vehicles]=0)
ended=0
for moment in $moments; do
  crash="$work/crash-$moment"
  copy_workspace "$initial" "$crash"
  status=0
  # In a shell of its own, which keeps the kill to itself.
  (MORV_KILL_AT="$moment" convert "$crash" "$exports") 2>/dev/null || status=$?
  if [ "$status" -eq 0 ]; then
    # Batches also end after a time, which adds statements on a slow machine and drops some
    # on a fast one; the run then ends before its moment.
    ended=$((ended + 1))
  elif [ "$status" -ne 137 ]; then
    echo "a run ended with status $status before its moment, statement $moment:"
    cat "$crash/err"
    exit 1
  elif [ "$moment" -lt "$pass2From" ]; then
    hits[pass1]=$((hits[pass1] + 1))
  elif [ "$moment" -le "$pass2To" ]; then
    hits[pass2]=$((hits[pass2] + 1))
  else
    hits[vehicles]=$((hits[vehicles] + 1))
  fi
  if ! integrity_ok "$crash/orb.db"; then
    echo "integrity check failed after the kill at statement $moment:"
    [ -n "${server:-}" ] || sqlite3 "$crash/orb.db" 'PRAGMA integrity_check' | head -20
    exit 1
  fi
  dump "$crash/orb.db" >"$work/crash.dump"
  if ! holds_whole_lines "$work/crash.dump" "$work/reference.dump" >"$work/diff"; then
    echo "after the kill at statement $moment the database holds broken lines" \
      "(< as in the uninterrupted run, > as held):"
    head -40 "$work/diff"
    exit 1
  fi
  report="$crash/MIGRATION.csv"
  if [ "$status" -eq 137 ] && [ -e "$report" ]; then
    if ! marked_unfinished "$report"; then
      echo "after the kill at statement $moment MIGRATION.csv does not say that its run did not end"
      exit 1
    fi
    # The run's own report in its folder holds what the copy holds, and its summary says that
    # the run did not end.
    own=$(run_folder "$crash")
    if ! tail -n +2 "$report" | cmp -s - "$own/MIGRATION.csv"; then
      echo "after the kill at statement $moment the run's own MIGRATION.csv differs from its copy"
      exit 1
    fi
    if ! grep -q '"state": "nicht beendet"' "$own/Zusammenfassung.json"; then
      echo "after the kill at statement $moment the run's summary does not say that it did not end"
      exit 1
    fi
    if ! differs=$(imported_as_reported "$report" "$crash/orb.db"); then
      echo "after the kill at statement $moment $differs"
      exit 1
    fi
  fi
  if ! convert "$crash" "$exports"; then
    echo "the run after the kill at statement $moment failed:"
    cat "$crash/err"
    exit 1
  fi
  dump "$crash/orb.db" >"$work/crash.dump"
  if ! diff "$work/reference.dump" "$work/crash.dump" >"$work/diff"; then
    echo "after the kill at statement $moment and a later run the database differs from" \
      "the uninterrupted run (< uninterrupted, > after the kill):"
    head -40 "$work/diff"
    exit 1
  fi
  rm -rf "$crash"
done
echo "survived $(($(wc -w <<<"$moments") - ended)) kills among $total statements (address" \
  "pass 1: ${hits[pass1]}, pass 2: ${hits[pass2]}, vehicles: ${hits[vehicles]}; $ended runs" \
  "ended before their moment); after each, a later run gave the database of an" \
  "uninterrupted run"
