#!/usr/bin/env bash
# Kills morvtoorb-batch --undo at seeded moments, each just before a statement of its own
# (MORV_KILL_AT), as a SIGKILL would, in an undo of its own copy of the same imported database.
# After the kill the database must be sound, every address and vehicle of the import there
# whole or gone whole, everything the undo keeps still there, and UNDO.csv must call removed
# exactly what is gone and say that its undo did not end; an undo run then must leave exactly
# the rows an uninterrupted undo leaves. At the end a conversion of the same files must
# give the database the import gave.
#   test_undo_crash.sh BUILD_DIR SOURCE_DIR
# MORV_CRASH_SEED and MORV_CRASH_KILLS choose other moments; the same seed, the same moments.
set -euo pipefail
build="$(cd "$1" && pwd)"
root="$(cd "$2" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$root/tests/scripts/workspace.sh"

seed="${MORV_CRASH_SEED:-2626}"
kills="${MORV_CRASH_KILLS:-20}"
exports="$work/exports"
generate_exports 1000 1000 "$seed" "$exports"
# The first 300 addresses came in before, with an import for company 5: their vehicles,
# imported for company 3, go with the undo, while the addresses stay.
head -n 300 "$exports/DebiAddr" >"$work/DebiAddr.5"
printf '"999999","X-1","VW Golf","rot","X","01012000"\r\n' >"$work/DebiFzg.5"

# sql DB SQL: runs statements on a workspace's database.
sql() {
  if [ -n "${server:-}" ]; then
    on_server "$1" -c "$2" >/dev/null
  else
    sqlite3 "$1" "$2" >/dev/null
  fi
}

# imported DIR: a workspace with both imports, and rows a person changed or added since: a
# contact person edited, an odometer reading entered, an invoice for a customer.
imported() {
  local dir="$1"
  new_workspace "$dir" "$exports/handmade.sql"
  sql "$dir/orb.db" "INSERT INTO Company (CompCompId, CompDescription1) VALUES (5, 'Filiale');
    INSERT INTO Staff (StafStaffID, StafCompId, StafActive, StafName) VALUES (78, 5, 1, 'Geselle')"
  if ! XDG_CONFIG_HOME="$dir/config" "$batch" --company 5 --addresses "$work/DebiAddr.5" \
      --vehicles "$work/DebiFzg.5" --work-dir "$dir" >"$dir/out" 2>"$dir/err" ||
      ! convert "$dir" "$exports"; then
    echo "an import failed:"
    tail -20 "$dir/err"
    exit 1
  fi
  sql "$dir/orb.db" "UPDATE Ansprechpartner SET AnspTelPrivat = '040 1', ChangeBy = 'meier'
      WHERE AnspAddrId IN (900, 950, 999) AND AnspContactID = 1;
    INSERT INTO Kilometerstand (KmstFahrzeugID, KmstStand, CreateBy, RecordID)
      SELECT FaPeFahrzeugID, 64000, 'meier', 900000 + FaPeFahrzeugID FROM Fahrzeuge_und_Personen
      WHERE FAPEADDRID IN (120, 800);
    CREATE TABLE Rechnungen (RechNr int, RechAddrId int);
    INSERT INTO Rechnungen VALUES (1, 500), (2, 700)"
}

# undo DIR: one undo of company 3, stdout and stderr in DIR/out and DIR/err.
undo() {
  XDG_CONFIG_HOME="$1/config" "$batch" --undo --company 3 --work-dir "$1" >"$1/out" 2>"$1/err"
}

# whole IMPORTED UNDONE DUMP: every group of DUMP (the rows of one address or vehicle, or those
# entered in Orb) is the group as imported or, if the uninterrupted undo removed it, missing
# altogether.
whole() {
  awk -F'\t' '
    FILENAME == ARGV[1] { imported[$1] = imported[$1] $0 "\n"; next }
    FILENAME == ARGV[2] { undone[$1] = 1; next }
    { held[$1] = held[$1] $0 "\n" }
    END {
      for (g in imported) {
        if (held[g] == imported[g]) continue
        if (held[g] == "" && !(g in undone)) continue
        print "group " g (held[g] == "" ? " is gone" : " is broken"); bad = 1
      }
      for (g in held) if (!(g in imported)) { print "group " g " is new"; bad = 1 }
      exit bad
    }' "$1" "$2" "$3"
}

base="$work/base"
imported "$base"
dump "$base/orb.db" >"$work/imported.dump"
# The uninterrupted undo.
copy_workspace "$base" "$work/reference"
if ! undo "$work/reference"; then
  echo "the uninterrupted undo failed:"
  tail -20 "$work/reference/err"
  exit 1
fi
dump "$work/reference/orb.db" >"$work/undone.dump"
kept=$(grep -a -c ' bleibt: ' "$work/reference/LOG.txt" || true)
if [ "$kept" -lt 5 ]; then
  echo "the uninterrupted undo kept $kept addresses and vehicles, expected some"
  exit 1
fi
# Where the passes stand among its statements, as its summary counts them: the vehicle pass
# from the undo's start on, the address pass to its end.
statements() { sed -n "s/^  $1: .*; \([0-9]*\) Anweisungen.*/\1/p" "$work/reference/err"; }
vehicles=$(statements Fahrzeuge)
addresses=$(statements Adressen)
total=$((vehicles + addresses))
# Two kills in the address pass, after the vehicle pass has committed, the others anywhere.
moments=$(awk -v s="$seed" -v n="$kills" -v total="$total" -v from="$((vehicles + 1))" '
  function rnd(k) { state = (state * 16807) % 2147483647; return state % k }
  BEGIN {
    state = s % 2147483646 + 1
    for (i = 1; i <= n; i++)
      print i <= 2 ? from + rnd(total - from + 1) : 1 + rnd(total)
  }' | sort -n -u)

declare -A hits=([vehicles]=0 [addresses]=0)
ended=0
round=0
for moment in $moments; do
  round=$((round + 1))
  crash="$work/crash$round"
  copy_workspace "$base" "$crash"
  status=0
  # In a shell of its own, which keeps the kill to itself.
  (MORV_KILL_AT="$moment" undo "$crash") 2>/dev/null || status=$?
  if [ "$status" -eq 0 ]; then
    # Batches also end after a time, which adds statements on a slow machine and drops some
    # on a fast one; the undo then ends before its moment.
    ended=$((ended + 1))
  elif [ "$status" -ne 137 ]; then
    echo "an undo ended with status $status before its moment, statement $moment:"
    cat "$crash/err"
    exit 1
  elif [ "$moment" -le "$vehicles" ]; then
    hits[vehicles]=$((hits[vehicles] + 1))
  else
    hits[addresses]=$((hits[addresses] + 1))
  fi
  if ! integrity_ok "$crash/orb.db"; then
    echo "integrity check failed after the kill at statement $moment"
    exit 1
  fi
  dump "$crash/orb.db" >"$work/crash.dump"
  if ! whole "$work/imported.dump" "$work/undone.dump" "$work/crash.dump" >"$work/diff"; then
    echo "after the kill at statement $moment the database holds broken or lost groups:"
    head -20 "$work/diff"
    exit 1
  fi
  report="$crash/UNDO.csv"
  if [ "$status" -eq 137 ] && [ -e "$report" ]; then
    if ! marked_unfinished "$report"; then
      echo "after the kill at statement $moment UNDO.csv does not say that its undo did not end"
      exit 1
    fi
    for kind in Adresse:Adress Fahrzeug:Fahrzeuge; do
      sql="SELECT COUNT(*) FROM ${kind#*:} WHERE CreateBy LIKE '/%'"
      gone=$(($(count_rows "$base/orb.db" "$sql") - $(count_rows "$crash/orb.db" "$sql")))
      reported=$(grep -c "^${kind%%:*};.*;entfernt;" "$report" || true)
      if [ "$reported" -ne "$gone" ]; then
        echo "after the kill at statement $moment UNDO.csv calls $reported of ${kind#*:}" \
          "removed, $gone are gone"
        exit 1
      fi
    done
  fi
  if ! undo "$crash"; then
    echo "the undo after the kill at statement $moment failed:"
    cat "$crash/err"
    exit 1
  fi
  dump "$crash/orb.db" >"$work/crash.dump"
  if ! diff "$work/undone.dump" "$work/crash.dump" >"$work/diff"; then
    echo "after the kill at statement $moment and an undo the database differs from the" \
      "uninterrupted undo (< uninterrupted, > after the kill):"
    head -40 "$work/diff"
    exit 1
  fi
done

# Importing the same files again gives what the import gave.
if ! convert "$crash" "$exports"; then
  echo "the conversion after the undo failed:"
  tail -20 "$crash/err"
  exit 1
fi
dump "$crash/orb.db" >"$work/crash.dump"
if ! diff "$work/imported.dump" "$work/crash.dump" >"$work/diff"; then
  echo "the import after the undo differs from the import (< import, > after the undo):"
  head -40 "$work/diff"
  exit 1
fi
# Where the kills landed depends a little on how busy the machine is; it is reported, not
# required.
echo "survived $(($(wc -w <<<"$moments") - ended)) kills among $total statements (vehicle" \
  "pass: ${hits[vehicles]}, address pass: ${hits[addresses]}; $ended undos ended before their" \
  "moment); after each, an undo left what an uninterrupted undo leaves, $kept addresses and" \
  "vehicles kept"
