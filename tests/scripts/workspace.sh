# Shared by the whole-program scripts: export files, Orb databases with settings folders of
# their own, a conversion with morvtoorb-batch, and a comparison of databases.
# Source it after setting $build, $root and $work.

batch="$build/src/batch/morvtoorb-batch"

# generate_exports ADDRESSES VEHICLES SEED DIR: DebiAddr, DebiFzg and handmade.sql (rows
# entered by hand in Orb) in DIR, from the bench generator.
generate_exports() {
  local addresses="$1" vehicles="$2" seed="$3" dir="$4"
  local generator="$build/bench/morvtoorb-genexport"
  if [ ! -x "$generator" ]; then
    echo "$generator is not built"
    return 1
  fi
  "$generator" --addresses "$addresses" --vehicles "$vehicles" --seed "$seed" --out "$dir" \
    >/dev/null
  # Besides the hand-made addresses that hold export keys: a bank connection, a company link
  # and a free-field row entered by hand for some export keys, which the run must keep and
  # not add a second time.
  awk -v n="$addresses" 'BEGIN {
    for (k = 13; k <= n; k += 80)
      printf "INSERT INTO Banks (BankAddrID, BankName, BankBLZ, BankAccount, BankDefaultConnection, CreateBy, RecordID) VALUES (%d, \x27Haspa\x27, \x2720050550\x27, \x27%d\x27, 1, \x27ORB\x27, %d);\n", k, k, k
    for (k = 7; k <= n; k += 120)
      printf "INSERT INTO AddrToComp (AdtCCompId, AdtCAdreAddrId, CreateBy, RecordID) VALUES (3, %d, \x27ORB\x27, %d);\n", k, k
    for (k = 11; k <= n; k += 150)
      printf "INSERT INTO AddrFreiFelder (AdffAddrId, AdffContactId, AdffFeld1, CreateBy, RecordID) VALUES (%d, 1, \x27Stammkunde\x27, \x27ORB\x27, %d);\n", k, k
  }' >>"$dir/handmade.sql"
}

# new_workspace DIR [HANDMADE_SQL]: DIR/orb.db from the schema with company 3 and its active
# staff member 77 (and the hand-made rows), DIR/config as the settings folder naming it.
new_workspace() {
  local dir="$1" handmade="${2:-}"
  mkdir -p "$dir/config/Tamsel DBConnect"
  sqlite3 "$dir/orb.db" <"$root/schema/orb.sqlite.sql" >/dev/null
  if [ -n "$handmade" ]; then
    sqlite3 "$dir/orb.db" <"$handmade" >/dev/null
  fi
  sqlite3 "$dir/orb.db" >/dev/null <<'SQL'
INSERT OR IGNORE INTO Company (CompCompId, CompDescription1) VALUES (3, 'Autohaus Nord');
INSERT OR IGNORE INTO Staff (StafStaffID, StafCompId, StafActive, StafName) VALUES (77, 3, 1, 'Meister');
SQL
  set_connect_string "$dir" "Provider=SQLite;Server=(local);Database=$dir/orb.db;"
}

set_connect_string() {
  printf '[General]\nConnectStringADO="%s"\n' "$2" >"$1/config/Tamsel DBConnect/App9000.conf"
}

# convert DIR EXPORTS [OPTIONS...]: one run of morvtoorb-batch for the workspace, stdout and
# stderr in DIR/out and DIR/err; its exit status is returned.
convert() {
  local dir="$1" exports="$2"
  shift 2
  XDG_CONFIG_HOME="$dir/config" "$batch" --company 3 --addresses "$exports/DebiAddr" \
    --vehicles "$exports/DebiFzg" --work-dir "$dir" "$@" >"$dir/out" 2>"$dir/err"
}

# start_convert DIR EXPORTS: the same run in the background, its process id in $pid (the
# converter's own, so that a signal reaches it and not a shell around it).
start_convert() {
  local dir="$1" exports="$2"
  XDG_CONFIG_HOME="$dir/config" "$batch" --company 3 --addresses "$exports/DebiAddr" \
    --vehicles "$exports/DebiFzg" --work-dir "$dir" >"$dir/out" 2>"$dir/err" &
  pid=$!
}

# dump DB: every row of the Orb tables the program touches, one line each, sorted. A line
# starts with its group: the address or vehicle marker of the export line that wrote the row,
# or "orb" for rows entered by hand. The keys of converted rows are shown as the marker of the
# row they point to, since a re-keyed address and a new vehicle get whatever key is free; of
# the stamps and the run's date only whether they are set counts.
dump() {
  local db="$1" table col expr group select sql=""
  local -A groupColumn=([Adress]=AdreAddrId [Ansprechpartner]=AnspAddrId
    [AddrFreiFelder]=AdffAddrId [AddrToComp]=AdtCAdreAddrId [Banks]=BankAddrID
    [Fahrzeuge]=FahrFahrzeugID [Fahrzeuge_und_Personen]=FaPeFahrzeugID
    [Kilometerstand]=KmstFahrzeugID [Fahr_Freifelder]=FaffFahrzeugID)
  for table in Company Staff Adress Ansprechpartner AddrFreiFelder AddrToComp Banks Fahrzeuge \
      Fahrzeuge_und_Personen Kilometerstand Fahr_Freifelder; do
    select="'$table'"
    group="'orb'"
    for col in $(sqlite3 "$db" "SELECT name FROM pragma_table_info('$table')"); do
      case "$col" in
        CreateDate | ChangeDate | RecordID | FaPeVon | KmstDatum) expr="t.$col IS NOT NULL" ;;
        AdreAddrId | AnspAddrId | AdffAddrId | AdtCAdreAddrId | BankAddrID | FAPEADDRID)
          expr="CASE WHEN t.CreateBy LIKE '/%' THEN coalesce((SELECT coalesce(p.CreateBy, '?') FROM Adress p WHERE p.AdreAddrId = t.$col), 'lost') ELSE quote(t.$col) END" ;;
        FahrFahrzeugID | FaPeFahrzeugID | KmstFahrzeugID | FaffFahrzeugID)
          expr="CASE WHEN t.CreateBy LIKE '/%' THEN coalesce((SELECT coalesce(p.CreateBy, '?') FROM Fahrzeuge p WHERE p.FahrFahrzeugID = t.$col), 'lost') ELSE quote(t.$col) END" ;;
        *) expr="quote(t.$col)" ;;
      esac
      if [ "$col" = "${groupColumn[$table]:-}" ]; then
        group="CASE WHEN t.CreateBy LIKE '/%' THEN $expr ELSE 'orb' END"
      fi
      select="$select, $expr"
    done
    sql="$sql SELECT $group, $select FROM $table t;"
  done
  sqlite3 -separator $'\t' "$db" "$sql" | LC_ALL=C sort
}

# holds_whole_lines DUMP REFERENCE_DUMP: every group of DUMP is exactly as in the reference:
# an export line's rows all there or none, nothing extra, every hand-made row kept.
holds_whole_lines() {
  awk -F'\t' 'NR == FNR { held[$1]; next } $1 in held' "$1" "$2" | diff - "$1"
}

integrity_ok() {
  [ "$(sqlite3 "$1" 'PRAGMA integrity_check')" = ok ]
}
