#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the server tests and the server benchmark.
#
#   pg-bed.sh start STATE_DIR   makes a cluster in a temporary folder, listening on 127.0.0.1
#                               and a free port, with role "orb" and the database
#                               "orb_template" made from schema/orb.postgres.sql
#   pg-bed.sh stop STATE_DIR    stops the cluster and removes it
#   pg-bed.sh halt STATE_DIR    stops the server and keeps the cluster (for a restart)
#   pg-bed.sh resume STATE_DIR  starts a halted server again on the same port
#   pg-bed.sh check             exit 0 when the packages are there, else 77 with the reason
#
# STATE_DIR receives "port", "data" (the cluster's folder) and "env" (PGHOST, PGPORT,
# PGUSER for psql, to source). The server refuses to run as root, so as root the cluster
# belongs to the unprivileged user "postgres". MORV_PG_DURABLE=1 keeps fsync on (the
# benchmark); the tests do without it. Exit status 77: the packages are missing; the line
# printed says which.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
skip=77

bindir() {
  local dir
  for dir in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    if [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ]; then
      echo "$dir"
      return 0
    fi
  done
  return 1
}

check() {
  if ! bindir >/dev/null; then
    echo "PostgreSQL server tests skipped: no initdb (package postgresql-15 is not installed)"
    return $skip
  fi
  if ! command -v psql >/dev/null; then
    echo "PostgreSQL server tests skipped: no psql (package postgresql-client-15)"
    return $skip
  fi
  if ! odbcinst -q -d -n "PostgreSQL Unicode" >/dev/null 2>&1; then
    echo "PostgreSQL server tests skipped: no ODBC driver \"PostgreSQL Unicode\"" \
      "(package odbc-postgresql is not installed)"
    return $skip
  fi
  if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
    echo "PostgreSQL server tests skipped: running as root and no user \"postgres\" to own" \
      "the cluster"
    return $skip
  fi
}

# as_owner COMMAND...: the command as the cluster's owner.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

port_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

server_options() {
  local port="$1" options="-c listen_addresses=127.0.0.1 -c port=$port"
  options="$options -c unix_socket_directories= -c max_connections=200"
  if [ "${MORV_PG_DURABLE:-0}" != 1 ]; then
    options="$options -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  fi
  echo "$options"
}

start_server() {
  local data="$1" port="$2"
  as_owner "$(bindir)/pg_ctl" -D "$data" -l "$data/server.log" -w -t 60 \
    -o "$(server_options "$port")" start >/dev/null
}

start() {
  local state="$1" data port tries=0
  check
  # A cluster an interrupted run left behind goes first.
  stop "$state"
  mkdir -p "$state"
  state="$(cd "$state" && pwd)"
  # A temporary folder the owner can reach: a build folder may lie under a home folder only
  # root may enter.
  data="$(mktemp -d "${TMPDIR:-/tmp}/morv-pg.XXXXXX")"
  chmod 755 "$data"
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$data"
  fi
  echo "$data" >"$state/data"
  as_owner "$(bindir)/initdb" -D "$data/cluster" -U postgres --auth=trust -E UTF8 \
    --locale=C.UTF-8 --no-sync >"$state/initdb.log" 2>&1 ||
    { cat "$state/initdb.log"; return 1; }
  data="$data/cluster"
  while :; do
    port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
    if port_free "$port" && start_server "$data" "$port" 2>>"$state/start.log"; then
      break
    fi
    tries=$((tries + 1))
    if [ "$tries" -ge 20 ]; then
      echo "the PostgreSQL test server did not start:"
      tail -20 "$state/start.log" "$data/server.log" 2>/dev/null
      return 1
    fi
  done
  echo "$port" >"$state/port"
  printf 'export PGHOST=127.0.0.1 PGPORT=%s PGUSER=postgres PGDATABASE=postgres\n' "$port" \
    >"$state/env"
  local psql=(psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U postgres)
  "${psql[@]}" -d postgres -c "CREATE ROLE orb LOGIN CREATEDB" \
    -c "CREATE DATABASE orb_template OWNER orb"
  "${psql[@]}" -U orb -d orb_template -f "$root/schema/orb.postgres.sql" >/dev/null
  # The tests check the indexes of a database after a client was killed.
  "${psql[@]}" -d orb_template -c "CREATE EXTENSION amcheck"
  echo "PostgreSQL test server on 127.0.0.1:$port (cluster in $data)"
}

stop() {
  local state="$1" data
  [ -f "$state/data" ] || return 0
  data="$(cat "$state/data")"
  if [ -f "$data/cluster/postmaster.pid" ]; then
    as_owner "$(bindir)/pg_ctl" -D "$data/cluster" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$data"
  rm -f "$state/data" "$state/port" "$state/env"
}

halt() {
  local data
  data="$(cat "$1/data")/cluster"
  as_owner "$(bindir)/pg_ctl" -D "$data" -m "${2:-fast}" -w stop >/dev/null
}

resume() {
  local data
  data="$(cat "$1/data")/cluster"
  start_server "$data" "$(cat "$1/port")"
}

case "${1:-}" in
  start) start "$2" ;;
  stop) stop "$2" ;;
  halt) halt "$2" "${3:-fast}" ;;
  resume) resume "$2" ;;
  check) check ;;
  *)
    echo "usage: $0 start|stop|halt|resume STATE_DIR, or $0 check" >&2
    exit 2
    ;;
esac
