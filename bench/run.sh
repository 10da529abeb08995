#!/usr/bin/env bash
# The conversion benchmark; docs/benchmark.md explains what it prints.
#
#   bench/run.sh [N [M]]                  N addresses, M vehicles (default 100000 100000):
#                                         first run, second run, floor, another writer,
#                                         undo, window
#   bench/run.sh --flatness [SMALL LARGE] first run at two sizes (default 10000 100000),
#                                         best of $MORV_BENCH_REPEAT (default 2) runs each:
#                                         time per line and peak memory compared, and each
#                                         against the floor of its rows
#   bench/run.sh --server [N [M]]         first and second run against a PostgreSQL server
#                                         of its own, directly and through
#                                         morvtoorb-latencyproxy at $MORV_BENCH_DELAY_US
#                                         (default 250) microseconds each way: round trip,
#                                         wall time, statements and time per line, the
#                                         floor (the direct run's rows by COPY) and first
#                                         run / floor
#
# Builds nothing: the programs come from $MORV_BUILD_DIR or build/ of the repository.
# Works in a fresh temporary folder (or $MORV_BENCH_DIR), removed at the end unless
# MORV_BENCH_KEEP=1 or MORV_BENCH_DIR is set. $MORV_BENCH_SEED chooses the generated data;
# MORV_BENCH_WINDOW=0 leaves out the run through the window, MORV_BENCH_WINDOW_LIMIT=SECONDS
# bounds it (see below).
# Exit status: 0 every run completed and every target was met, 1 a run failed or a program
# is missing, 2 a target was missed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MORV_BUILD_DIR:-$root/build}"
seed="${MORV_BENCH_SEED:-1}"
company=3

mode=full
if [ "${1:-}" = --flatness ]; then
  mode=flatness
  small="${2:-10000}"
  large="${3:-100000}"
elif [ "${1:-}" = --server ]; then
  mode=server
  addresses="${2:-100000}"
  vehicles="${3:-$addresses}"
else
  addresses="${1:-100000}"
  vehicles="${2:-$addresses}"
fi

if [ ! -d "$build" ]; then
  echo "No build folder $build; build first (tools/build.sh) or set MORV_BUILD_DIR." >&2
  exit 1
fi
build="$(cd "$build" && pwd)"
batch="$build/src/batch/morvtoorb-batch"
generator="$build/bench/morvtoorb-genexport"
driver="$build/bench/morvtoorb-windowdriver"
for program in "$batch" "$generator" "$driver"; do
  if [ ! -x "$program" ]; then
    echo "Missing $program; build first (tools/build.sh) or set MORV_BUILD_DIR." >&2
    exit 1
  fi
done
if ! command -v sqlite3 >/dev/null; then
  echo "The sqlite3 shell is needed (package sqlite3)." >&2
  exit 1
fi

if [ -n "${MORV_BENCH_DIR:-}" ]; then
  mkdir -p "$MORV_BENCH_DIR"
  work="$(cd "$MORV_BENCH_DIR" && pwd)"
else
  work="$(mktemp -d "${TMPDIR:-/tmp}/morv-bench.XXXXXX")"
  if [ "${MORV_BENCH_KEEP:-}" != 1 ]; then
    trap 'rm -rf "$work"' EXIT
  fi
fi

rm -f "$work/missed"

# The tables the conversion writes.
tables=(Adress Ansprechpartner AddrFreiFelder AddrToComp Banks Fahrzeuge Fahrzeuge_und_Personen
  Kilometerstand Fahr_Freifelder)

failed=0

# calc EXPRESSION: floating-point arithmetic, printed with the precision the expression's
# printf asks for.
calc() { awk "BEGIN { $1 }"; }

# verdict VALUE LIMIT: "ok" when VALUE <= LIMIT, else "MISSED", remembered in a file because
# it is called in a command substitution.
verdict() {
  if awk "BEGIN { exit !($1 <= $2) }"; then
    echo ok
  else
    touch "$work/missed"
    echo MISSED
  fi
}

# The command that runs the rest of its command line, then writes into the file named first
# the bytes that command caused to be written to disk: a shell's /proc/PID/io counts those of
# the children it has waited for.
with_io=(sh -c 'out="$1"; shift; "$@"; s=$?; sed -n "s/^write_bytes: //p" /proc/$$/io >"$out"
  exit $s' sh)

# measure NAME COMMAND...: runs COMMAND with stdout in NAME.out and stderr in NAME.err; sets
# wall_ms, peak_kb (maximum resident set size), written_bytes (bytes written to disk) and
# status.
measure() {
  local name="$1"
  shift
  local start end
  status=0
  rm -f "$work/$name.io"
  start=$(date +%s%N)
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M -o "$work/$name.rss" "${with_io[@]}" "$work/$name.io" "$@" \
      >"$work/$name.out" 2>"$work/$name.err" || status=$?
    end=$(date +%s%N)
    peak_kb=$(tail -n 1 "$work/$name.rss")
  else
    # Without GNU time: the high-water mark the kernel keeps for the process, read while it
    # runs (it may miss growth in the last 50 ms).
    "${with_io[@]}" "$work/$name.io" "$@" >"$work/$name.out" 2>"$work/$name.err" &
    local pid=$! hwm child
    peak_kb=0
    while kill -0 "$pid" 2>/dev/null; do
      child=$(pgrep -P "$pid" | head -n 1 || true)
      hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/${child:-$pid}/status" 2>/dev/null || true)
      if [ -n "$hwm" ] && [ "$hwm" -gt "$peak_kb" ]; then
        peak_kb=$hwm
      fi
      sleep 0.05
    done
    wait "$pid" || status=$?
    end=$(date +%s%N)
  fi
  wall_ms=$(((end - start) / 1000000))
  written_bytes=$(cat "$work/$name.io" 2>/dev/null || echo 0)
}

# The figures of the last batch summary read, by phase (pass1, pass2, veh) and figure
# (lines, imported, statements, ms): ${stat[pass1_ms]}.
declare -A stat

# phase FILE TITLE PHASE: reads the batch summary line "TITLE: ..." into stat.
phase() {
  local line
  line=$(grep -F "  $2: " "$1" | tail -n 1 || true)
  if [ -z "$line" ]; then
    echo "The summary of $1 has no line \"$2\"." >&2
    exit 1
  fi
  stat[$3_lines]=$(sed -E 's/^[^:]*: ([0-9]+) Zeilen.*/\1/' <<<"$line")
  stat[$3_imported]=$(sed -E 's/.*Zeilen, ([0-9]+) importiert.*/\1/' <<<"$line")
  stat[$3_statements]=$(sed -E 's/.* ([0-9]+) Anweisungen.*/\1/' <<<"$line")
  # The phase's time in seconds with a decimal comma ("0,873 s", "41,6 s"), as milliseconds.
  stat[$3_ms]=$(sed -E 's/.*, ([0-9]+),([0-9]+) s$/\1.\2/' <<<"$line" |
    awk '{ printf "%.0f", $1 * 1000 }')
}

# read_summary FILE: the three phases of a batch run.
read_summary() {
  phase "$1" "Adressen, Durchgang 1" pass1
  phase "$1" "Adressen, Durchgang 2" pass2
  phase "$1" "Fahrzeuge" veh
}

# generate N M DIR: export files and handmade.sql; remembers the generator's facts.
generate() {
  local start end
  mkdir -p "$3"
  start=$(date +%s%N)
  "$generator" --addresses "$1" --vehicles "$2" --seed "$seed" --out "$3" >"$3/facts.txt"
  end=$(date +%s%N)
  generate_ms=$(((end - start) / 1000000))
  ownerless=$(awk -F': ' '$1 == "vehicles without owner" { print $2 }' "$3/facts.txt")
  duplicates=$(awk -F': ' '$1 == "duplicate vehicles" { print $2 }' "$3/facts.txt")
}

# generate_input: the export of $addresses and $vehicles lines in $work/data (as $data), and
# what it holds.
generate_input() {
  echo "Input: $addresses addresses, $vehicles vehicles (seed $seed)"
  data="$work/data"
  generate "$addresses" "$vehicles" "$data"
  echo "  generated in $(seconds "$generate_ms"):" \
    "$(sed -n 's/^keys taken by hand: //p' "$data/facts.txt") keys taken by hand-made addresses," \
    "$ownerless vehicles without owner, $duplicates duplicates"
}

# make_database DB DIR: a fresh Orb database with company 3, its active staff member 77 and
# the hand-made addresses of DIR/handmade.sql.
make_database() {
  rm -f "$1" "$1-wal" "$1-shm"
  sqlite3 "$1" <"$root/schema/orb.sqlite.sql" >/dev/null
  sqlite3 "$1" <<'SQL'
INSERT INTO Company (CompCompId, CompDescription1) VALUES (3, 'Autohaus Nord');
INSERT INTO Staff (StafStaffID, StafCompId, StafActive, StafName)
  VALUES (77, 3, 1, 'Meister Lampe');
SQL
  sqlite3 "$1" <"$2/handmade.sql"
}

# settings DIR DB [CONNECT]: a settings folder of its own whose connect string names DB, or
# is CONNECT.
settings() {
  mkdir -p "$1/Tamsel DBConnect"
  printf '[General]\nConnectStringADO="%s"\n' "${3:-Provider=SQLite;Server=(local);Database=$2;}" \
    >"$1/Tamsel DBConnect/App9000.conf"
}

# run_batch NAME DB DIR [CONNECT]: one batch conversion of DIR's files into DB (or through
# CONNECT); fails the script when the run does not complete.
run_batch() {
  local config="$work/$1.config"
  mkdir -p "$work/$1.work"
  settings "$config" "$2" "${4:-}"
  measure "$1" env XDG_CONFIG_HOME="$config" "$batch" --company "$company" \
    --addresses "$3/DebiAddr" --vehicles "$3/DebiFzg" --work-dir "$work/$1.work"
  if [ "$status" -ne 0 ]; then
    echo "morvtoorb-batch ended with status $status; its messages:" >&2
    tail -n 20 "$work/$1.err" >&2
    exit 1
  fi
  read_summary "$work/$1.err"
}

seconds() { calc "printf \"%.1f s\", $1 / 1000"; }
megabytes() { calc "printf \"%.1f MB\", $1 / 1024"; }
per_second() { calc "printf \"%.0f\", ($2 > 0 ? $1 * 1000 / $2 : 0)"; }

# print_statements [TARGET]: statements per address line (both passes) and per vehicle line
# of the last summary read, each checked against TARGET if given.
print_statements() {
  local address vehicle
  address=$(calc "printf \"%.3f\", (${stat[pass1_statements]} + ${stat[pass2_statements]}) \
    / ${stat[pass1_lines]}")
  vehicle=$(calc "printf \"%.3f\", ${stat[veh_statements]} / ${stat[veh_lines]}")
  if [ -n "${1:-}" ]; then
    echo "  statements:  $address per address line, $vehicle per vehicle line; target <= $1:" \
      "$(verdict "$address" "$1"), $(verdict "$vehicle" "$1")"
  else
    echo "  statements:  $address per address line, $vehicle per vehicle line"
  fi
}

# per_export_line BYTES: bytes per line of both export files of the last summary read, in KB.
per_export_line() {
  calc "printf \"%.2f\", $1 / 1024 / (${stat[pass1_lines]} + ${stat[veh_lines]})"
}

# finish: the exit status from what went wrong and what was missed.
finish() {
  if [ "$failed" -ne 0 ]; then
    exit 1
  fi
  if [ -e "$work/missed" ]; then
    exit 2
  fi
  exit 0
}

# row_floor BASE CONVERTED FLOOR ROUNDS: the rows CONVERTED's run wrote (those with an
# import marker) inserted by the sqlite3 shell into FLOOR, a copy of BASE, the database that
# run started from: one INSERT ... SELECT per table in one transaction, row by row in the
# order the run stored them, with the settings the program's own connection makes
# (src/components/ConnectionFactory.cpp; the schema has put the file in WAL mode, as for the
# program). The best of ROUNDS: the floor is what SQLite can do at most, not an average. FLOOR
# then holds what CONVERTED holds, row for row, with the same indexes filled in the same
# order, which is checked. Sets floor_ms.
row_floor() {
  local round t
  {
    echo "PRAGMA synchronous = EXTRA;"
    echo "PRAGMA temp_store = MEMORY;"
    echo "PRAGMA cache_size = -32768;"
    echo "ATTACH '$2' AS converted;"
    echo "BEGIN;"
    for t in "${tables[@]}"; do
      echo "INSERT INTO main.$t SELECT * FROM converted.$t WHERE CreateBy LIKE '/%';"
    done
    echo "COMMIT;"
  } >"$3.sql"
  floor_ms=0
  for round in $(seq "$4"); do
    rm -f "$3" "$3-wal" "$3-shm"
    cp "$1" "$3"
    measure floor sqlite3 "$3" ".read '$3.sql'"
    if [ "$status" -ne 0 ]; then
      echo "The copy failed:" >&2
      cat "$work/floor.err" >&2
      exit 1
    fi
    if [ "$floor_ms" -eq 0 ] || [ "$wall_ms" -lt "$floor_ms" ]; then
      floor_ms=$wall_ms
    fi
  done
  for t in "${tables[@]}"; do
    if [ "$(sqlite3 "$3" "SELECT COUNT(*) FROM $t")" != "$(sqlite3 "$2" "SELECT COUNT(*) FROM $t")" ]; then
      echo "  UNEXPECTED: the floor's $t holds other rows than the first run's"
      failed=1
    fi
  done
}

build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n 1)
echo "Machine: $(nproc) cores${cpu:+, $cpu}; build type ${build_type:-unknown}"
if [ "$build_type" = Debug ] || [ -z "$build_type" ]; then
  echo "  (an unoptimised build: build with tools/build.sh for comparable figures)"
fi
if [ ! -x /usr/bin/time ]; then
  echo "  (no /usr/bin/time: peak memory is sampled from /proc while the program runs)"
fi
echo "Work folder: $work"

if [ "$mode" = server ]; then
  # A cluster of its own (tests/server/pg-bed.sh, with fsync on), and the proxy in front of it.
  bed="$root/tests/server/pg-bed.sh"
  proxy="$build/bench/morvtoorb-latencyproxy"
  delay_us="${MORV_BENCH_DELAY_US:-250}"
  if [ ! -x "$proxy" ]; then
    echo "Missing $proxy; build first (tools/build.sh) or set MORV_BUILD_DIR." >&2
    exit 1
  fi
  if ! reason=$(bash "$bed" check); then
    echo "${reason#PostgreSQL server tests skipped: }" >&2
    exit 1
  fi
  proxy_pid=
  server_cleanup() {
    [ -z "$proxy_pid" ] || kill "$proxy_pid" 2>/dev/null || true
    bash "$bed" stop "$work/bed" >/dev/null 2>&1 || true
    if [ -z "${MORV_BENCH_DIR:-}" ] && [ "${MORV_BENCH_KEEP:-}" != 1 ]; then
      rm -rf "$work"
    fi
  }
  trap server_cleanup EXIT
  MORV_PG_DURABLE=1 bash "$bed" start "$work/bed" >/dev/null
  # shellcheck disable=SC1091
  source "$work/bed/env"
  server_port=$PGPORT
  "$proxy" --listen 127.0.0.1:0 --target "127.0.0.1:$server_port" --delay-us "$delay_us" \
    >"$work/proxy.out" 2>"$work/proxy.err" &
  proxy_pid=$!
  proxy_port=
  for _ in $(seq 100); do
    proxy_port=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/proxy.out")
    [ -z "$proxy_port" ] || break
    sleep 0.1
  done
  if [ -z "$proxy_port" ]; then
    echo "The latency proxy did not start:" >&2
    cat "$work/proxy.err" >&2
    exit 1
  fi
  psql_on() { psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -U orb "$@"; }
  # round_trip PORT: the median of 200 round trips of SELECT 1 as psql times them, in ms.
  round_trip() {
    { echo '\timing on'; for _ in $(seq 200); do echo 'SELECT 1;'; done; } |
      psql_on -p "$1" -d postgres 2>&1 | sed -n 's/^Time: \([0-9.]*\) ms.*/\1/p' | sort -n |
      awk '{ t[NR] = $1 } END { printf "%.3f", NR ? t[int((NR + 1) / 2)] : 0 }'
  }

  # bench_database NAME: a fresh Orb database with company 3, its active staff member 77 and
  # the hand-made addresses.
  bench_database() {
    psql_on -p "$server_port" -d postgres -c "CREATE DATABASE $1 TEMPLATE orb_template"
    psql_on -p "$server_port" -d "$1" -f "$data/handmade.sql" >/dev/null
    psql_on -p "$server_port" -d "$1" >/dev/null <<'SQL'
INSERT INTO Company (CompCompId, CompDescription1) VALUES (3, 'Autohaus Nord');
INSERT INTO Staff (StafStaffID, StafCompId, StafActive, StafName) VALUES (77, 3, 1, 'Meister Lampe');
SQL
  }
  # export_converted DATABASE: the rows the run wrote (those with an import marker), in the
  # order it wrote them, as COPY's text in $work/floor, and floor.sql, which loads them in one
  # transaction, as psql's \copy sends them: across the connection, as the program sends its
  # rows.
  export_converted() {
    mkdir -p "$work/floor"
    {
      echo "BEGIN;"
      local t rows
      for t in "${tables[@]}"; do
        rows="SELECT * FROM $t WHERE CreateBy LIKE '/%' ORDER BY RecordID"
        psql_on -p "$server_port" -d "$1" -c "\\copy ($rows) TO '$work/floor/$t.copy'" >&2
        echo "\\copy $t FROM '$work/floor/$t.copy'"
      done
      echo "COMMIT;"
    } >"$work/floor/floor.sql"
  }
  # row_counts DATABASE: the rows per table the conversion writes, on one line.
  row_counts() {
    local t counts=""
    for t in "${tables[@]}"; do
      counts="$counts $(psql_on -p "$server_port" -d "$1" -A -t -c "SELECT COUNT(*) FROM $t")"
    done
    echo "$counts"
  }
  # server_floor PORT: the exported rows loaded through PORT into a fresh database of the same
  # schema and indexes, best of three; sets floor_ms. The databases it made must hold what
  # the direct run's does.
  server_floor() {
    local round expected
    expected=$(row_counts bench_direct)
    floor_ms=0
    for round in 1 2 3; do
      bench_database bench_floor
      measure "floor_$round" psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -U orb -p "$1" \
        -d bench_floor -f "$work/floor/floor.sql"
      if [ "$status" -ne 0 ]; then
        echo "The copy failed:" >&2
        cat "$work/floor_$round.err" >&2
        exit 1
      fi
      if [ "$(row_counts bench_floor)" != "$expected" ]; then
        echo "  UNEXPECTED: the floor's database holds other rows than the direct run's"
        failed=1
      fi
      psql_on -p "$server_port" -d postgres -c "DROP DATABASE bench_floor"
      if [ "$floor_ms" -eq 0 ] || [ "$wall_ms" -lt "$floor_ms" ]; then
        floor_ms=$wall_ms
      fi
    done
  }

  echo "PostgreSQL $(psql_on -p "$server_port" -d postgres -A -t -c 'SHOW server_version')" \
    "on 127.0.0.1:$server_port (fsync on); the proxy on 127.0.0.1:$proxy_port," \
    "$delay_us us each way"
  echo
  generate_input
  expected_vehicles=$((vehicles - ownerless - duplicates))
  declare -A first_wall
  # A first run against what the server can take of its rows at most: closer directly than
  # across the LAN, where every batch waits for its answers.
  declare -A floor_target=([direct]=1.5 [proxy]=2)
  for path in direct proxy; do
    port=$server_port
    title="Direct"
    if [ "$path" = proxy ]; then
      port=$proxy_port
      title="Through the proxy, $delay_us us each way"
    fi
    database="bench_$path"
    bench_database "$database"
    rtt=$(round_trip "$port")
    echo
    echo "$title (first run, nothing converted before)"
    echo "  round trip:  $rtt ms (median of 200 SELECT 1, timed by psql)"
    run_batch "server_$path" "" "$data" "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=$port;Database=$database;UID=orb;"
    address_ms=$((stat[pass1_ms] + stat[pass2_ms]))
    lines=$((stat[pass1_lines] + stat[veh_lines]))
    echo "  wall time:   $(seconds "$wall_ms")"
    print_statements 0.1
    first_wall[$path]=$wall_ms
    statements=$((stat[pass1_statements] + stat[pass2_statements] + stat[veh_statements]))
    echo "  per line:    $(calc "printf \"%.0f\", $wall_ms * 1000 / $lines") us (addresses" \
      "$(calc "printf \"%.0f\", $address_ms * 1000 / ${stat[pass1_lines]}") us, vehicles" \
      "$(calc "printf \"%.0f\", ${stat[veh_ms]} * 1000 / ${stat[veh_lines]}") us); the round" \
      "trips alone $(calc "printf \"%.0f\", $statements * $rtt * 1000 / $lines") us"
    imported=$((stat[pass1_imported] + stat[pass2_imported]))
    if [ "$imported" -ne "$addresses" ] || [ "${stat[veh_imported]}" -ne "$expected_vehicles" ]; then
      echo "  UNEXPECTED: imported $imported addresses and ${stat[veh_imported]} vehicles," \
        "expected $addresses and $expected_vehicles"
      failed=1
    fi
    if [ "$path" = direct ]; then
      export_converted "$database"
    fi
    server_floor "$port"
    ratio=$(calc "printf \"%.2f\", ${first_wall[$path]} / ($floor_ms > 0 ? $floor_ms : 1)")
    echo "  floor:       $(seconds "$floor_ms") (COPY of the direct run's rows, best of three);" \
      "first run / floor: $ratio; target <= ${floor_target[$path]}:" \
      "$(verdict "$ratio" "${floor_target[$path]}")"
    # The same files once more: everything was converted before.
    run_batch "server_${path}_again" "" "$data" "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=$port;Database=$database;UID=orb;"
    ratio=$(calc "printf \"%.2f\", $wall_ms / ${first_wall[$path]}")
    echo "  second run:  $(seconds "$wall_ms"), $ratio of the first run; target <= 0.3:" \
      "$(verdict "$ratio" 0.3)"
  done
  echo
  ratio=$(calc "printf \"%.2f\", ${first_wall[proxy]} / ${first_wall[direct]}")
  echo "Through the proxy: first run $(seconds "${first_wall[proxy]}"); target <= 60 s:" \
    "$(verdict "${first_wall[proxy]}" 60000); $ratio of the direct run; target <= 3:" \
    "$(verdict "$ratio" 3)"
  finish
fi

if [ "$mode" = flatness ]; then
  repeat="${MORV_BENCH_REPEAT:-2}"
  # Per size: time per line (line, address, vehicle), peak memory (peak) and bytes written to
  # disk per export line (written).
  declare -A figure
  echo
  echo "Flatness: first run at $small and at $large addresses and vehicles, best of $repeat"
  for size in "$small" "$large"; do
    dir="$work/n$size"
    generate "$size" "$size" "$dir"
    make_database "$dir/base.db" "$dir"
    best_ms=0
    best_peak=0
    for _ in $(seq "$repeat"); do
      rm -f "$dir/orb.db" "$dir/orb.db-wal" "$dir/orb.db-shm"
      cp "$dir/base.db" "$dir/orb.db"
      run_batch "flat$size" "$dir/orb.db" "$dir"
      if [ "$peak_kb" -gt "$best_peak" ]; then
        best_peak=$peak_kb
      fi
      if [ "$best_ms" -eq 0 ] || [ "$wall_ms" -lt "$best_ms" ]; then
        best_ms=$wall_ms
        figure[address_$size]=$(calc "printf \"%.1f\", \
          (${stat[pass1_ms]} + ${stat[pass2_ms]}) * 1000 / ${stat[pass1_lines]}")
        figure[vehicle_$size]=$(calc "printf \"%.1f\", ${stat[veh_ms]} * 1000 / ${stat[veh_lines]}")
        figure[line_$size]=$(calc "printf \"%.1f\", \
          $wall_ms * 1000 / (${stat[pass1_lines]} + ${stat[veh_lines]})")
        figure[written_$size]=$(per_export_line "$written_bytes")
      fi
    done
    figure[peak_$size]=$best_peak
    printf '  %7s: %8s, %6s us per line (addresses %s, vehicles %s), peak memory %s,' \
      "$size" "$(seconds "$best_ms")" "${figure[line_$size]}" "${figure[address_$size]}" \
      "${figure[vehicle_$size]}" "$(megabytes "$best_peak")"
    printf ' %s KB written per export line\n' "${figure[written_$size]}"
    # The floor of the same rows (the last run's: every run writes the same).
    row_floor "$dir/base.db" "$dir/orb.db" "$dir/floor.db" "$repeat"
    figure[floor_$size]=$(calc "printf \"%.1f\", \
      $floor_ms * 1000 / (${stat[pass1_lines]} + ${stat[veh_lines]})")
    ratio=$(calc "printf \"%.2f\", $best_ms / ($floor_ms > 0 ? $floor_ms : 1)")
    # Below 100,000 lines the start and the end of a run weigh too much to judge it by.
    outcome=""
    if [ "$size" -ge 1000000 ]; then
      outcome="; target <= 2.5: $(verdict "$ratio" 2.5)"
    elif [ "$size" -ge 100000 ]; then
      outcome="; target <= 2: $(verdict "$ratio" 2)"
    fi
    echo "           floor (the same rows row by row, best of $repeat): $(seconds "$floor_ms")," \
      "${figure[floor_$size]} us per line; first run / floor: $ratio$outcome"
  done
  # growth NAME: the figure at the large size over the one at the small size.
  growth() { calc "printf \"%.2f\", ${figure[$1_$large]} / ${figure[$1_$small]}"; }
  ratio=$(growth line)
  echo "  time per line, $large / $small: $ratio (addresses $(growth address)," \
    "vehicles $(growth vehicle)); the floor's: $(growth floor)"
  ratio=$(growth peak)
  echo "  peak memory, $large / $small: $ratio; target <= 1.10: $(verdict "$ratio" 1.10)"
  echo "  peak memory at $large: $(megabytes "${figure[peak_$large]}"); target <= 120 MB:" \
    "$(verdict "${figure[peak_$large]}" $((120 * 1024)))"
  ratio=$(growth written)
  echo "  written per export line, $large / $small: $ratio; target <= 1.5:" \
    "$(verdict "$ratio" 1.5)"
  finish
fi

echo
generate_input
base="$work/base.db"
make_database "$base" "$data"
cp "$base" "$work/batch.db"
cp "$base" "$work/window.db"

echo
echo "First run (nothing converted before)"
run_batch first "$work/batch.db" "$data"
first_ms=$wall_ms
address_ms=$((stat[pass1_ms] + stat[pass2_ms]))
imported=$((stat[pass1_imported] + stat[pass2_imported]))
echo "  wall time:   $(seconds "$wall_ms")"
echo "  addresses:   $(per_second "${stat[pass1_lines]}" "$address_ms") lines/s" \
  "(${stat[pass1_lines]} lines, ${stat[pass2_lines]} of them again in the second pass," \
  "$(seconds "$address_ms"))"
echo "  vehicles:    $(per_second "${stat[veh_lines]}" "${stat[veh_ms]}") lines/s" \
  "(${stat[veh_lines]} lines, $(seconds "${stat[veh_ms]}"))"
print_statements 0.1
echo "  written:     $(megabytes $((written_bytes / 1024))) to disk," \
  "$(per_export_line "$written_bytes") KB per export line"
echo "  peak memory: $(megabytes "$peak_kb"); target <= 120 MB:" \
  "$(verdict "$peak_kb" $((120 * 1024)))"
expected_vehicles=$((vehicles - ownerless - duplicates))
if [ "$imported" -ne "$addresses" ] || [ "${stat[veh_imported]}" -ne "$expected_vehicles" ]; then
  echo "  UNEXPECTED: imported $imported addresses and ${stat[veh_imported]} vehicles," \
    "expected $addresses and $expected_vehicles"
  failed=1
fi

echo
echo "Second run (the same files, everything converted before)"
run_batch second "$work/batch.db" "$data"
if [ "$((stat[pass1_imported] + stat[pass2_imported] + stat[veh_imported]))" -ne 0 ]; then
  echo "  UNEXPECTED: the second run imported rows"
  failed=1
fi
ratio=$(calc "printf \"%.2f\", $wall_ms / $first_ms")
echo "  wall time:   $(seconds "$wall_ms"), $ratio of the first run; target <= 0.15:" \
  "$(verdict "$ratio" 0.15)"
print_statements
echo "  peak memory: $(megabytes "$peak_kb")"

echo
echo "Floor (the first run's rows inserted row by row into its starting database, one transaction)"
row_floor "$base" "$work/batch.db" "$work/floor.db" 3
ratio=$(calc "printf \"%.2f\", $first_ms / ($floor_ms > 0 ? $floor_ms : 1)")
echo "  wall time:   $(seconds "$floor_ms") (best of three); first run / floor: $ratio;" \
  "target <= 2: $(verdict "$ratio" 2)"

echo
echo "Beside another writer (the same input into a fresh database)"
# Orb itself writes while the run goes on: a small transaction every 50 ms, waiting up to 5 s
# for the lock. None may fail, and none may wait longer than one batch of the run (two
# seconds) and half a second.
writer_target_ms=2500
cp "$base" "$work/writer.db"
sqlite3 "$work/writer.db" "CREATE TABLE Notiz (Nr INTEGER PRIMARY KEY, Text TEXT)"
rm -f "$work/writer.stop" "$work/writer.log"
(
  n=0
  while [ ! -e "$work/writer.stop" ]; do
    n=$((n + 1))
    result=ok
    start=$(date +%s%N)
    out=$(printf '.timeout 5000\n.timer on\nBEGIN IMMEDIATE;\nINSERT INTO Notiz (Text) VALUES (%s);\nCOMMIT;\n' \
      "'Notiz $n'" | sqlite3 -bail "$work/writer.db" 2>&1) || result=failed
    end=$(date +%s%N)
    total=$(((end - start) / 1000000))
    lock=$(printf '%s\n' "$out" | awk '/^Run Time: real/ { printf "%d", $4 * 1000; exit }')
    [ "$result" = ok ] || lock=$total
    echo "$result ${lock:-$total}" >>"$work/writer.log"
    sleep 0.05
  done
) &
writer=$!
run_batch writer "$work/writer.db" "$data"
: >"$work/writer.stop"
wait "$writer"
attempts=$(grep -c . "$work/writer.log" || true)
failures=$(grep -c '^failed ' "$work/writer.log" || true)
longest=$(awk 'BEGIN { m = 0 } $2 > m { m = $2 } END { print m }' "$work/writer.log")
echo "  other writer: $attempts transactions, $failures failed; target 0: $(verdict "$failures" 0)"
echo "  longest wait for the lock: $longest ms; target <= $writer_target_ms ms:" \
  "$(verdict "$longest" "$writer_target_ms")"

echo
echo "Undo (the first run's import taken back, on a copy of its database)"
sqlite3 "$work/batch.db" 'PRAGMA wal_checkpoint(TRUNCATE)' >/dev/null
rm -f "$work/undo.db" "$work/undo.db-wal" "$work/undo.db-shm"
cp "$work/batch.db" "$work/undo.db"
settings "$work/undo.config" "$work/undo.db"
mkdir -p "$work/undo.work"
measure undo env XDG_CONFIG_HOME="$work/undo.config" "$batch" --undo --company "$company" \
  --work-dir "$work/undo.work"
if [ "$status" -ne 0 ]; then
  echo "morvtoorb-batch --undo ended with status $status; its messages:" >&2
  tail -n 20 "$work/undo.err" >&2
  exit 1
fi
removed_addresses=$(sed -n 's/^Entfernte Adressen: //p' "$work/undo.err")
removed_vehicles=$(sed -n 's/^Entfernte Fahrzeuge: //p' "$work/undo.err")
undo_statements=$(sed -n 's/^  \(Fahrzeuge\|Adressen\): .*; \([0-9]*\) Anweisungen.*/\2/p' \
  "$work/undo.err" | awk '{ n += $1 } END { print n + 0 }')
left=0
for t in "${tables[@]}"; do
  left=$((left + $(sqlite3 "$work/undo.db" "SELECT COUNT(*) FROM $t WHERE CreateBy LIKE '/%'")))
done
ratio=$(calc "printf \"%.2f\", $wall_ms / $first_ms")
echo "  wall time:   $(seconds "$wall_ms"), $ratio of the first run; target <= 1:" \
  "$(verdict "$ratio" 1)"
echo "  removed:     $removed_addresses addresses, $removed_vehicles vehicles;" \
  "$(calc "printf \"%.3f\", $undo_statements / ($removed_addresses + $removed_vehicles)")" \
  "statements per address and vehicle"
echo "  peak memory: $(megabytes "$peak_kb"); target <= 120 MB:" \
  "$(verdict "$peak_kb" $((120 * 1024)))"
if [ "$removed_addresses" -ne "$imported" ] || [ "$removed_vehicles" -ne "$expected_vehicles" ] ||
  [ "$left" -ne 0 ]; then
  echo "  UNEXPECTED: removed $removed_addresses addresses and $removed_vehicles vehicles," \
    "expected $imported and $expected_vehicles; $left imported rows left"
  failed=1
fi

if [ "${MORV_BENCH_WINDOW:-1}" = 0 ]; then
  finish
fi

echo
echo "Window (offscreen, the same input into a fresh database)"
# Window / batch, and how long the window's event loop may leave the person unanswered.
window_target=1.1
gap_target=100
config="$work/window.config"
mkdir -p "$work/window.work"
settings "$config" "$work/window.db"
# A window far slower than the batch has missed its target long before it ends; it is
# stopped after MORV_BENCH_WINDOW_LIMIT seconds (default four times the first run and at
# least a minute; 0: no limit).
limit="${MORV_BENCH_WINDOW_LIMIT:-$(((first_ms * 4 + 999) / 1000))}"
if [ -z "${MORV_BENCH_WINDOW_LIMIT:-}" ] && [ "$limit" -lt 60 ]; then
  limit=60
fi
stopper=()
if [ "$limit" -gt 0 ]; then
  stopper=(timeout "$limit")
fi
measure window "${stopper[@]}" env XDG_CONFIG_HOME="$config" QT_QPA_PLATFORM=offscreen \
  QT_LOGGING_RULES="qt.qpa.*=false" "$driver" --company "$company" \
  --addresses "$data/DebiAddr" --vehicles "$data/DebiFzg" --work-dir "$work/window.work"
if [ "$status" -eq 124 ] && [ "$limit" -gt 0 ]; then
  logged=$(grep -c . "$work/window.work/LOG.txt" 2>/dev/null || true)
  ratio=$(calc "printf \"%.1f\", $wall_ms / $first_ms")
  if awk "BEGIN { exit !($ratio > $window_target) }"; then
    outcome="target <= $window_target: $(verdict "$ratio" "$window_target")"
  else
    outcome="too early to tell; raise MORV_BENCH_WINDOW_LIMIT"
  fi
  echo "  stopped after $(seconds "$wall_ms") with ${logged:-0} of about" \
    "$((addresses + vehicles + 2)) log lines written; window / batch > $ratio; $outcome"
  finish
fi
if [ "$status" -ne 0 ]; then
  echo "morvtoorb-windowdriver ended with status $status; its messages:" >&2
  tail -n 20 "$work/window.err" >&2
  exit 1
fi
ratio=$(calc "printf \"%.2f\", $wall_ms / $first_ms")
echo "  wall time:   $(seconds "$wall_ms"), $ratio of the batch; target <= $window_target:" \
  "$(verdict "$ratio" "$window_target")"
echo "  peak memory: $(megabytes "$peak_kb")"
# The driver's 10 ms timer on the window's thread: its greatest lateness during the run.
gap=$(sed -n 's/^Ereignisschleife: längste Lücke \([0-9]*\) ms$/\1/p' "$work/window.err")
if [ -z "$gap" ]; then
  echo "The window driver printed no event-loop gap." >&2
  exit 1
fi
echo "  event loop:  longest gap $gap ms during the run; target <= $gap_target ms:" \
  "$(verdict "$gap" "$gap_target")"

echo
echo "Rows per table (batch, window):"
for t in "${tables[@]}"; do
  b=$(sqlite3 "$work/batch.db" "SELECT COUNT(*) FROM $t")
  w=$(sqlite3 "$work/window.db" "SELECT COUNT(*) FROM $t")
  mark=""
  if [ "$b" != "$w" ]; then
    mark="  DIFFERENT"
    failed=1
  fi
  printf '  %-24s %8s %8s%s\n' "$t" "$b" "$w" "$mark"
done
finish
