#!/usr/bin/env bash
# Kills morvtoorb-batch --undo with SIGKILL at seeded moments: for each moment an undo of the
# same imported database is killed when its log reaches the moment's line. After the kill the
# database must be sound, every address and vehicle of the import there whole or gone whole,
# and everything the undo keeps still there; an undo run then must leave exactly the rows an
# uninterrupted undo leaves. At the end a conversion of the same files must give the database
# the import gave.
#   test_undo_crash.sh BUILD_DIR SOURCE_DIR
# MORV_CRASH_SEED and MORV_CRASH_KILLS choose other moments; the same seed, the same moments.
set -euo pipefail
build="$(cd "$1" && pwd)"
root="$(cd "$2" && pwd)"
work="$(mktemp -d)"
pid=
trap '[ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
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

# copy_of SOURCE DIR: DIR as a workspace of its own holding SOURCE's database as it stands.
copy_of() {
  mkdir -p "$2/config/Tamsel DBConnect"
  if [ -n "${server:-}" ]; then
    local name
    name="ws_$$_${RANDOM}_$(basename "$2" | tr -c 'a-zA-Z0-9\n' '_')"
    psql -X -q -v ON_ERROR_STOP=1 -U orb -d postgres \
      -c "CREATE DATABASE $name TEMPLATE $(cat "$1/orb.db")" >/dev/null
    echo "$name" >"$2/orb.db"
    set_connect_string "$2" "$(server_connect_string "$name")"
  else
    sqlite3 "$1/orb.db" 'PRAGMA wal_checkpoint(TRUNCATE)' >/dev/null
    cp "$1/orb.db" "$2/orb.db"
    set_connect_string "$2" "Provider=SQLite;Server=(local);Database=$2/orb.db;"
  fi
}

base="$work/base"
imported "$base"
dump "$base/orb.db" >"$work/imported.dump"
# The uninterrupted undo.
copy_of "$base" "$work/reference"
if ! undo "$work/reference"; then
  echo "the uninterrupted undo failed:"
  tail -20 "$work/reference/err"
  exit 1
fi
dump "$work/reference/orb.db" >"$work/undone.dump"
logLines=$(wc -l <"$work/reference/LOG.txt")
kept=$(grep -a -c ' bleibt: ' "$work/reference/LOG.txt" || true)
if [ "$kept" -lt 5 ]; then
  echo "the uninterrupted undo kept $kept addresses and vehicles, expected some"
  exit 1
fi
# Where the address pass stands in the log, after the vehicle pass has committed: two moments
# fall there, the others anywhere in the first nine tenths of the log. LOG.txt is
# Windows-1252: it is searched as bytes, for ASCII text.
phase2=$(grep -a -n '\*\*\* Adressen werden zur' "$work/reference/LOG.txt" | cut -d: -f1)
moments=$(awk -v s="$seed" -v n="$kills" -v lines="$logLines" -v from="$phase2" '
  function rnd(k) { state = (state * 16807) % 2147483647; return state % k }
  BEGIN {
    state = s % 2147483646 + 1
    for (i = 1; i <= n; i++)
      print i <= 2 ? from + 1 + rnd(int((lines - from) * 9 / 10)) : 1 + rnd(int(lines * 9 / 10))
  }' | sort -n)

declare -A hits=([vehicles]=0 [addresses]=0)
ended=0
round=0
for moment in $moments; do
  round=$((round + 1))
  crash="$work/crash$round"
  copy_of "$base" "$crash"
  XDG_CONFIG_HOME="$crash/config" "$batch" --undo --company 3 --work-dir "$crash" \
    >"$crash/out" 2>"$crash/err" &
  pid=$!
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
    echo "an undo ended with status $status before its moment, log line $moment:"
    cat "$crash/err"
    exit 1
  elif grep -a -q '\*\*\* Adressen werden zur' "$crash/LOG.txt"; then
    hits[addresses]=$((hits[addresses] + 1))
  else
    hits[vehicles]=$((hits[vehicles] + 1))
  fi
  if ! integrity_ok "$crash/orb.db"; then
    echo "integrity check failed after the kill at log line $moment"
    exit 1
  fi
  dump "$crash/orb.db" >"$work/crash.dump"
  if ! whole "$work/imported.dump" "$work/undone.dump" "$work/crash.dump" >"$work/diff"; then
    echo "after the kill at log line $moment the database holds broken or lost groups:"
    head -20 "$work/diff"
    exit 1
  fi
  if ! undo "$crash"; then
    echo "the undo after the kill at log line $moment failed:"
    cat "$crash/err"
    exit 1
  fi
  dump "$crash/orb.db" >"$work/crash.dump"
  if ! diff "$work/undone.dump" "$work/crash.dump" >"$work/diff"; then
    echo "after the kill at log line $moment and an undo the database differs from the" \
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
echo "survived $((kills - ended)) kills (vehicle pass: ${hits[vehicles]}, address pass:" \
  "${hits[addresses]}; $ended undos ended before their moment); each time" \
  "an undo then left what an uninterrupted undo leaves, $kept addresses and vehicles kept"
