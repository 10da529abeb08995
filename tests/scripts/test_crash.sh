#!/usr/bin/env bash
# Kills morvtoorb-batch with SIGKILL at seeded moments of one conversion: each run is killed
# a little further on than the one before, a last run goes to the end. After every kill the
# database must be sound and hold every export line whole or not at all; at the end it must
# hold exactly the rows of a run that was never interrupted.
#   test_crash.sh BUILD_DIR SOURCE_DIR
# MORV_CRASH_SEED and MORV_CRASH_KILLS choose other moments; the same seed, the same moments.
set -euo pipefail
build="$(cd "$1" && pwd)"
root="$(cd "$2" && pwd)"
work="$(mktemp -d)"
pid=
trap '[ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
source "$root/tests/scripts/workspace.sh"

seed="${MORV_CRASH_SEED:-2003}"
kills="${MORV_CRASH_KILLS:-20}"
exports="$work/exports"
generate_exports 3000 3000 "$seed" "$exports"

# The uninterrupted run.
reference_run "$work/reference" "$exports"
logLines=$(wc -l <"$work/reference/LOG.txt")
# Where the second address pass stands in the log: a run after a kill logs the lines of
# pass 1 again, as imported or as converted before, so it reaches pass 2 at about the same
# line. Two moments fall there, the others anywhere in the first nine tenths of the log
# (a later run logs a little less than the first, having nothing left to re-key).
read -r pass2From pass2To < <(grep -n -e '- Eine Adresse mit der ID' "$work/reference/LOG.txt" |
  awk -F: 'NR == 1 { from = $1 } { to = $1 } END { print from + 0, to + 0 }')
if [ "$pass2To" -le "$pass2From" ]; then
  echo "the export defers no address, so the second pass cannot be hit"
  exit 1
fi
moments=$(awk -v s="$seed" -v n="$kills" -v lines="$logLines" -v from="$pass2From" \
    -v to="$pass2To" '
  function rnd(k) { state = (state * 16807) % 2147483647; return state % k }
  BEGIN {
    state = s % 2147483646 + 1
    for (i = 1; i <= n; i++)
      print i <= 2 ? from + rnd(to - from) : 1 + rnd(int(lines * 9 / 10))
  }' | sort -n)

crash="$work/crash"
new_workspace "$crash" "$exports/handmade.sql"
declare -A hits=([pass1]=0 [pass2]=0 [vehicles]=0)
ended=0
for moment in $moments; do
  # LOG.txt counts the run's lines from its first one on; the last run's file must not count.
  rm -f "$crash/LOG.txt"
  start_convert "$crash" "$exports"
  while kill -0 "$pid" 2>/dev/null; do
    if [ -f "$crash/LOG.txt" ] && [ "$(wc -l <"$crash/LOG.txt")" -ge "$moment" ]; then
      kill -KILL "$pid" 2>/dev/null || true
      break
    fi
    sleep 0.01
  done
  status=0
  wait "$pid" 2>/dev/null || status=$?
  pid=
  if [ "$status" -eq 0 ]; then
    ended=$((ended + 1))
  elif [ "$status" -ne 137 ]; then
    echo "a run ended with status $status before its moment, log line $moment:"
    cat "$crash/err"
    exit 1
  elif grep -q 'Fahrzeuge werden konvertiert' "$crash/LOG.txt"; then
    hits[vehicles]=$((hits[vehicles] + 1))
  elif grep -q -e '- Eine Adresse mit der ID' "$crash/LOG.txt"; then
    hits[pass2]=$((hits[pass2] + 1))
  else
    hits[pass1]=$((hits[pass1] + 1))
  fi
  if ! integrity_ok "$crash/orb.db"; then
    echo "integrity check failed after the kill at log line $moment:"
    [ -n "${server:-}" ] || sqlite3 "$crash/orb.db" 'PRAGMA integrity_check' | head -20
    exit 1
  fi
  dump "$crash/orb.db" >"$work/crash.dump"
  if ! holds_whole_lines "$work/crash.dump" "$work/reference.dump" >"$work/diff"; then
    echo "after the kill at log line $moment the database holds broken lines" \
      "(< as in the uninterrupted run, > as held):"
    head -40 "$work/diff"
    exit 1
  fi
done

if ! convert "$crash" "$exports"; then
  echo "the run after the last kill failed:"
  cat "$crash/err"
  exit 1
fi
dump "$crash/orb.db" >"$work/crash.dump"
if ! diff "$work/reference.dump" "$work/crash.dump" >"$work/diff"; then
  echo "after the kills and a last run the database differs from the uninterrupted run" \
    "(< uninterrupted, > after the kills):"
  head -40 "$work/diff"
  exit 1
fi
# Where the kills landed depends a little on how busy the machine is; it is reported, not
# required.
echo "survived $((kills - ended)) kills (address pass 1: ${hits[pass1]}," \
  "pass 2: ${hits[pass2]}, vehicles: ${hits[vehicles]}; $ended runs ended before their" \
  "moment); the database equals that of an uninterrupted run"
