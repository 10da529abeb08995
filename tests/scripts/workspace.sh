# Shared by the whole-program scripts: export files, Orb databases with settings folders of
# their own, a conversion with morvtoorb-batch, and a comparison of databases.
# Source it after setting $build, $root and $work.
# With MORV_TEST_SERVER naming the state folder of a PostgreSQL test bed
# (tests/server/pg-bed.sh), each workspace's Orb database is a database of that server,
# made from its template; DIR/orb.db then holds the database's name, and the functions
# below read it from there.

batch="$build/src/batch/morvtoorb-batch"
server="${MORV_TEST_SERVER:-}"
if [ -n "${server:-}" ]; then
  # shellcheck disable=SC1091
  source "$server/env"
fi

# on_server DB SQL...: psql as the program's role on the database DB names, quiet, stopping
# at the first error; rows unaligned, tab-separated, without headers.
on_server() {
  local db
  db=$(cat "$1")
  shift
  psql -X -q -A -t -F $'\t' -v ON_ERROR_STOP=1 -U orb -d "$db" "$@"
}

# server_connect_string NAME: the program's way to the database NAME of the test bed.
server_connect_string() {
  printf 'Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%s;Database=%s;UID=orb;' \
    "$PGPORT" "$1"
}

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
  if [ -n "${server:-}" ]; then
    local name
    name="ws_$$_${RANDOM}_$(basename "$dir" | tr -c 'a-zA-Z0-9\n' '_' | tr 'A-Z' 'a-z')"
    psql -X -q -v ON_ERROR_STOP=1 -U orb -d postgres \
      -c "CREATE DATABASE $name TEMPLATE orb_template" >/dev/null
    echo "$name" >"$dir/orb.db"
    if [ -n "$handmade" ]; then
      on_server "$dir/orb.db" -f "$handmade" >/dev/null
    fi
    on_server "$dir/orb.db" >/dev/null <<'SQL'
INSERT INTO Company (CompCompId, CompDescription1) VALUES (3, 'Autohaus Nord') ON CONFLICT DO NOTHING;
INSERT INTO Staff (StafStaffID, StafCompId, StafActive, StafName) VALUES (77, 3, 1, 'Meister') ON CONFLICT DO NOTHING;
SQL
    set_connect_string "$dir" "$(server_connect_string "$name")"
    return
  fi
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

# copy_workspace FROM DIR: a workspace DIR whose database holds what that of FROM holds, for a
# run that must begin where FROM stands, without making the database anew.
copy_workspace() {
  local from="$1" dir="$2"
  mkdir -p "$dir/config/Tamsel DBConnect"
  if [ -n "${server:-}" ]; then
    local name
    name="ws_$$_${RANDOM}_$(basename "$dir" | tr -c 'a-zA-Z0-9\n' '_' | tr 'A-Z' 'a-z')"
    psql -X -q -v ON_ERROR_STOP=1 -U orb -d postgres \
      -c "CREATE DATABASE $name TEMPLATE $(cat "$from/orb.db")" >/dev/null
    echo "$name" >"$dir/orb.db"
    set_connect_string "$dir" "$(server_connect_string "$name")"
    return
  fi
  sqlite3 "$from/orb.db" ".backup '$dir/orb.db'"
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

# reference_run DIR EXPORTS: an uninterrupted run of EXPORTS in a fresh workspace DIR, and the
# rows it leaves in DIR.dump; ends the script when the run fails.
reference_run() {
  new_workspace "$1" "$2/handmade.sql"
  if ! convert "$1" "$2"; then
    echo "the uninterrupted run failed:"
    tail -20 "$1/err"
    exit 1
  fi
  dump "$1/orb.db" >"$1.dump"
}

# start_convert DIR EXPORTS: the same run in the background, its process id in $pid (the
# converter's own, so that a signal reaches it and not a shell around it).
start_convert() {
  local dir="$1" exports="$2"
  XDG_CONFIG_HOME="$dir/config" "$batch" --company 3 --addresses "$exports/DebiAddr" \
    --vehicles "$exports/DebiFzg" --work-dir "$dir" >"$dir/out" 2>"$dir/err" &
  pid=$!
}

# start_held DIR EXPORTS POINTS: start_convert with the run stopping at POINTS (statement
# points as MORV_HOLD_AT takes them, ";" between them): at each it makes DIR/held and waits
# until that file is gone. wait_held waits for the next stop, false when the run ended first;
# release_held lets the run go on.
start_held() {
  rm -f "$1/held"
  MORV_HOLD_AT="$3" MORV_HOLD_FILE="$1/held" start_convert "$1" "$2"
  held_dir="$1"
}
wait_held() {
  while [ ! -e "$held_dir/held" ]; do
    kill -0 "$pid" 2>/dev/null || [ -e "$held_dir/held" ] || return 1
    sleep 0.01
  done
}
release_held() {
  rm -f "$held_dir/held"
}

# reported_imported REPORT FILE: how many lines of the export file FILE (DebiAddr, DebiFzg) the
# migration report REPORT calls imported.
reported_imported() {
  awk -F';' -v file="/$2" 'NR > 1 && ($4 == "importiert" || $4 == "neue ID") &&
    substr($1, length($1) - length(file) + 1) == file' "$1" | wc -l
}

# imported_as_reported REPORT DB: the migration report REPORT calls imported exactly as many lines
# of each export file as DB holds rows of it; where not, says so on stdout and returns false.
imported_as_reported() {
  local kind stored reported
  for kind in DebiAddr:Adress DebiFzg:Fahrzeuge; do
    stored=$(count_rows "$2" "SELECT COUNT(*) FROM ${kind#*:} WHERE CreateBy LIKE '/%'")
    reported=$(reported_imported "$1" "${kind%%:*}")
    if [ "$reported" -ne "$stored" ]; then
      echo "MIGRATION.csv calls $reported lines of ${kind%%:*} imported, the database holds $stored"
      return 1
    fi
  done
}

# run_folder DIR: the last folder in Berichte of the work folder DIR by name, which begins with
# the run's start: the latest run's where only one began in a second.
run_folder() {
  find "$1/Berichte" -mindepth 1 -maxdepth 1 -type d | sort | tail -n 1
}

# marked_unfinished REPORT: the report (MIGRATION.csv, UNDO.csv) says that its run did not end.
marked_unfinished() {
  [ "$(tail -n 1 "$1")" = $'Lauf nicht beendet\r' ]
}

# dump DB: every row of the Orb tables the program touches, one line each, sorted. A line
# starts with its group: the address or vehicle marker of the export line that wrote the row,
# or "orb" for rows entered by hand. The keys of converted rows are shown as the marker of the
# row they point to, since a re-keyed address and a new vehicle get whatever key is free; of
# the stamps and the run's date only whether they are set counts.
dump() {
  local db="$1" table columns col expr group select sql="" quote=quote
  local -A groupColumn=([adress]=adreaddrid [ansprechpartner]=anspaddrid
    [addrfreifelder]=adffaddrid [addrtocomp]=adtcadreaddrid [banks]=bankaddrid
    [fahrzeuge]=fahrfahrzeugid [fahrzeuge_und_personen]=fapefahrzeugid
    [kilometerstand]=kmstfahrzeugid [fahr_freifelder]=fafffahrzeugid)
  local tables=(Company Staff Adress Ansprechpartner AddrFreiFelder AddrToComp Banks Fahrzeuge
    Fahrzeuge_und_Personen Kilometerstand Fahr_Freifelder)
  # Every table's columns in one question: "table column" a line.
  local all
  if [ -n "${server:-}" ]; then
    quote=quote_nullable
    all=$(on_server "$db" -F ' ' -c "SELECT table_name, column_name FROM information_schema.columns
      WHERE table_schema = 'public' ORDER BY table_name, ordinal_position")
  else
    all=$(sqlite3 -separator ' ' "$db" "$(for table in "${tables[@]}"; do
      echo "SELECT '$table', name FROM pragma_table_info('$table');"; done)")
  fi
  for table in "${tables[@]}"; do
    select="'$table'"
    group="'orb'"
    columns=$(awk -v t="${table,,}" 'tolower($1) == t { print $2 }' <<<"$all")
    for col in $columns; do
      case "${col,,}" in
        createdate | changedate | recordid | fapevon | kmstdatum) expr="t.$col IS NOT NULL" ;;
        adreaddrid | anspaddrid | adffaddrid | adtcadreaddrid | bankaddrid | fapeaddrid)
          expr="CASE WHEN t.CreateBy LIKE '/%' THEN coalesce((SELECT coalesce(p.CreateBy, '?') FROM Adress p WHERE p.AdreAddrId = t.$col), 'lost') ELSE $quote(t.$col) END" ;;
        fahrfahrzeugid | fapefahrzeugid | kmstfahrzeugid | fafffahrzeugid)
          expr="CASE WHEN t.CreateBy LIKE '/%' THEN coalesce((SELECT coalesce(p.CreateBy, '?') FROM Fahrzeuge p WHERE p.FahrFahrzeugID = t.$col), 'lost') ELSE $quote(t.$col) END" ;;
        *) expr="$quote(t.$col)" ;;
      esac
      if [ "${col,,}" = "${groupColumn[${table,,}]:-}" ]; then
        group="CASE WHEN t.CreateBy LIKE '/%' THEN $expr ELSE 'orb' END"
      fi
      select="$select, $expr"
    done
    sql="$sql SELECT $group, $select FROM $table t;"
  done
  if [ -n "${server:-}" ]; then
    on_server "$db" <<<"$sql" | LC_ALL=C sort
  else
    sqlite3 -separator $'\t' "$db" "$sql" | LC_ALL=C sort
  fi
}

# count_rows DB SQL: the one number a query over DB gives.
count_rows() {
  if [ -n "${server:-}" ]; then
    on_server "$1" -c "$2"
  else
    sqlite3 "$1" "$2"
  fi
}

# holds_whole_lines DUMP REFERENCE_DUMP: every group of DUMP is exactly as in the reference:
# an export line's rows all there or none, nothing extra, every hand-made row kept.
holds_whole_lines() {
  awk -F'\t' 'NR == FNR { held[$1]; next } $1 in held' "$1" "$2" | diff - "$1"
}

# On the server: every index of the Orb tables agrees with its table (amcheck).
integrity_ok() {
  if [ -n "${server:-}" ]; then
    local checked
    checked=$(psql -X -A -t -v ON_ERROR_STOP=1 -U postgres -d "$(cat "$1")" -c "SELECT count(*)
      FROM (SELECT bt_index_check(i.indexrelid) FROM pg_index i JOIN pg_class c ON
      c.oid = i.indrelid JOIN pg_namespace n ON n.oid = c.relnamespace
      WHERE n.nspname = 'public') AS checks") || return 1
    [ "$checked" -gt 0 ]
  else
    [ "$(sqlite3 "$1" 'PRAGMA integrity_check')" = ok ]
  fi
}
