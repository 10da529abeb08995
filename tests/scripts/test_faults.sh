#!/usr/bin/env bash
# Faults of the surroundings of morvtoorb-batch: an Orb database that is missing, holds no
# database, takes no writes, is locked by another writer or fills its disk; a work folder
# that is no folder, holds folders where the program's files belong, or fills up. Each must
# end with a clear message or report and the exit status that says so, keep what was stored
# before, leave no export line half written, and let a later run complete the job.
# Faults the machine cannot make (no mounts, for root no unprivileged user) are skipped with
# the reason, and the script then ends with status 77, which ctest counts as skipped; a case
# that fails still fails the script. The cases that mount file systems of their own run apart
# from the others when asked to ("mounts"; "plain" for the rest; all when not named), so that
# where mounts are not allowed the rest still counts as passed.
#   test_faults.sh BUILD_DIR SOURCE_DIR [plain|mounts]
set -euo pipefail
build="$(cd "$1" && pwd)"
root="$(cd "$2" && pwd)"
only="${3:-}"
work="$(mktemp -d)"
trap 'chattr -i "$work"/*/orb.db 2>/dev/null || true; rm -rf "$work"' EXIT
source "$root/tests/scripts/workspace.sh"

skipStatus=77
writer=
fail() {
  echo "$case: $*"
  for file in out err; do
    if [ -s "$ws/$file" ]; then
      echo "--- $file"
      tail -20 "$ws/$file"
    fi
  done
  [ -z "$writer" ] || kill "$writer" 2>/dev/null || true
  exit 1
}
skip() {
  echo "$case: skipped, $*"
  exit "$skipStatus"
}

# The run's exit status and a text its stderr must hold.
expect_run() {
  local expected="$1" text="$2" status=0
  shift 2
  convert "$ws" "$exports" "$@" || status=$?
  [ "$status" -eq "$expected" ] || fail "exit status $status, expected $expected"
  grep -qF -- "$text" "$ws/err" || fail "stderr does not say \"$text\""
}

# The database against the uninterrupted run: sound, whole lines only, and every row of the
# dump BEFORE (if given) still there.
expect_whole() {
  local before="${1:-}"
  integrity_ok "$ws/orb.db" || fail "integrity check failed"
  dump "$ws/orb.db" >"$ws/now.dump"
  holds_whole_lines "$ws/now.dump" "$refdump" >"$ws/diff" ||
    fail "broken lines (< uninterrupted run, > held): $(head -20 "$ws/diff")"
  if [ -n "$before" ]; then
    LC_ALL=C comm -23 "$before" "$ws/now.dump" >"$ws/lost"
    [ ! -s "$ws/lost" ] || fail "rows stored before are gone: $(head -5 "$ws/lost")"
  fi
}

expect_unchanged() {
  expect_whole
  cmp -s "$ws/initial.dump" "$ws/now.dump" || fail "rows were stored"
}

# The counters a failed run shows, and the lines its migration report calls imported, name
# what it stored since the database BEFORE, not more.
expect_counted() {
  local before="$1" kind counter table file count stored reported
  for kind in Adressen:Adress:DebiAddr Fahrzeuge:Fahrzeuge:DebiFzg; do
    IFS=: read -r counter table file <<<"$kind"
    count=$(sed -n "s/^Importierte $counter: //p" "$ws/err")
    stored=$(($(sqlite3 "$ws/orb.db" "SELECT COUNT(*) FROM $table WHERE CreateBy LIKE '/%'") -
      $(sqlite3 "$before" "SELECT COUNT(*) FROM $table WHERE CreateBy LIKE '/%'")))
    [ "$count" = "$stored" ] ||
      fail "the run says \"Importierte $counter: $count\" but stored $stored"
    reported=$(awk -F';' -v file="/$file" 'NR > 1 && ($4 == "importiert" || $4 == "neue ID") &&
      substr($1, length($1) - length(file) + 1) == file' "$ws/MIGRATION.csv" | wc -l)
    [ "$reported" = "$stored" ] ||
      fail "MIGRATION.csv calls $reported lines of $file imported but $stored were stored"
  done
}

# A later run, the fault gone, completes the job: the rows of the uninterrupted run.
expect_completed_later() {
  convert "$ws" "$exports" "$@" || fail "the later run failed"
  expect_same
}

expect_same() {
  dump "$ws/orb.db" >"$ws/now.dump"
  diff "$refdump" "$ws/now.dump" >"$ws/diff" ||
    fail "the rows differ from the uninterrupted run (< it, > held): $(head -20 "$ws/diff")"
}

# A writer of its own, in the sqlite3 shell, holding the database's write lock. Its commands
# go in through file descriptor 7.
lock_database() {
  rm -f "$ws/lock.in" "$ws/lock.out"
  mkfifo "$ws/lock.in" "$ws/lock.out"
  sqlite3 "$ws/orb.db" <"$ws/lock.in" >"$ws/lock.out" &
  writer=$!
  exec 7>"$ws/lock.in" 8<"$ws/lock.out"
  printf "BEGIN IMMEDIATE;\nSELECT 'locked';\n" >&7
  local answer
  read -r answer <&8
  exec 8<&-
  [ "$answer" = locked ] || fail "the other writer did not get the lock"
}
release_database() {
  printf 'COMMIT;\n' >&7
  exec 7>&-
  wait "$writer"
  writer=
}

# The export of the faults below and the rows of its uninterrupted run.
exports="$work/exports"
generate_exports 400 400 7 "$exports"
reference_run "$work/reference" "$exports"
refdump="$work/reference.dump"

# --- The database

database_missing() {
  set_connect_string "$ws" "Provider=SQLite;Server=(local);Database=$ws/fehlt/orb.db;"
  mkdir "$ws/fehlt"
  expect_run 3 "Fehler beim initialisieren, Konvertierung nicht möglich !"
  grep -qF "Datenbank \"$ws/fehlt/orb.db\"" "$ws/err" || fail "the report does not name the database"
  [ -z "$(ls -A "$ws/fehlt")" ] || fail "files were created: $(ls -A "$ws/fehlt")"
}

database_garbage() {
  set_connect_string "$ws" "Provider=SQLite;Server=(local);Database=$ws/kein.db;"
  head -c 8192 "$exports/DebiAddr" >"$ws/kein.db"
  cp "$ws/kein.db" "$ws/kein.copy"
  # Found while connecting: a start-up failure, before any window or run.
  expect_run 3 "Fehler beim initialisieren, Konvertierung nicht möglich !"
  grep -qF "file is not a database" "$ws/err" || fail "the report does not say why"
  cmp -s "$ws/kein.db" "$ws/kein.copy" || fail "the file was changed"
}

# Without write permission; for root, whom permissions do not bind, immutable, or where the file
# system has no immutable files, the run goes as an unprivileged user.
database_read_only() {
  local as=()
  if [ "$(id -u)" -ne 0 ]; then
    chmod a-w "$ws/orb.db"
  elif ! chattr +i "$ws/orb.db" 2>/dev/null; then
    chmod o+rx "$work"
    chown -R nobody: "$ws" 2>/dev/null || skip "no user nobody to run as"
    chmod a-w "$ws/orb.db"
    as=(runuser -u nobody --)
    "${as[@]}" "$batch" --version >/dev/null 2>&1 ||
      skip "run as root, and user nobody cannot run $batch"
  fi
  if "${as[@]}" bash -c ': >>"$1"' _ "$ws/orb.db" 2>/dev/null; then
    skip "the database file stays writable"
  fi
  local status=0
  XDG_CONFIG_HOME="$ws/config" "${as[@]}" "$batch" --company 3 --addresses "$exports/DebiAddr" \
    --vehicles "$exports/DebiFzg" --work-dir "$ws" >"$ws/out" 2>"$ws/err" || status=$?
  chattr -i "$ws/orb.db" 2>/dev/null || true
  # SQLite gives the -wal and -shm files the mode of the database file.
  chmod u+w "$ws"/orb.db*
  [ "$status" -eq 2 ] || fail "exit status $status, expected 2"
  grep -qF "readonly database" "$ws/err" || fail "stderr does not say \"readonly database\""
  expect_unchanged
  expect_completed_later
}

database_locked_briefly() {
  lock_database
  {
    sleep 1
    printf 'COMMIT;\n' >&7
  } &
  exec 7>&-
  convert "$ws" "$exports" || fail "the run did not wait for the other writer"
  wait "$writer"
  writer=
  expect_same
}

database_locked_long() {
  # What an earlier run stored, the addresses, must outlast the failure. The input check
  # wants a vehicle line: this one has no owner.
  mkdir "$ws/addresses-only"
  cp "$exports/DebiAddr" "$ws/addresses-only/"
  printf '"999999","HH-X 1","VW Polo","rot","WVW1","01012000"\r\n' >"$ws/addresses-only/DebiFzg"
  convert "$ws" "$ws/addresses-only" || fail "the addresses-only run failed"
  dump "$ws/orb.db" >"$ws/before.dump"
  cp "$ws/orb.db" "$ws/before.db"
  lock_database
  expect_run 2 "database is locked"
  release_database
  expect_whole "$ws/before.dump"
  expect_counted "$ws/before.db"
  expect_completed_later
}

disk_full() {
  mkdir "$ws/disk"
  # Room for the database as it is and a little more, far from all that the run writes.
  mount -t tmpfs -o size=$((($(stat -c %s "$ws/orb.db") + 204800) / 1024))k tmpfs "$ws/disk"
  mv "$ws/orb.db" "$ws/disk/"
  ln -s "$ws/disk/orb.db" "$ws/orb.db"
  cp "$ws/disk/orb.db" "$ws/before.db"
  expect_run 2 "database or disk is full"
  expect_whole "$ws/initial.dump"
  cp "$ws/now.dump" "$ws/failed.dump"
  # The figures the failed run showed, checked once the job is done, so that a wrong figure
  # does not hide whether the rest holds.
  local miscounted
  miscounted=$(expect_counted "$ws/before.db") || true
  mount -o remount,size=64m "$ws/disk"
  expect_completed_later
  expect_whole "$ws/failed.dump"
  if [ -n "$miscounted" ]; then
    echo "$miscounted"
    exit 1
  fi
}

# --- The work folder

# Refused before the run begins: nothing is logged, nothing stored.
work_folder_is_a_file() {
  : >"$ws/kein-ordner"
  expect_run 3 "Der Arbeitsordner $ws/kein-ordner ist kein Ordner." --work-dir "$ws/kein-ordner"
  [ ! -s "$ws/out" ] || fail "the run began"
  expect_unchanged
  expect_completed_later
}

log_files_unwritable() {
  mkdir "$ws/LOG.txt" "$ws/REJECTS.txt"
  convert "$ws" "$exports" || fail "the run failed"
  cmp -s "$work/reference/out" "$ws/out" || fail "stdout does not show every log line"
  expect_same
}

deferral_and_error_file_unwritable() {
  mkdir "$ws/addrtemp" "$ws/ERRORLOG.txt"
  expect_run 2 "addrtemp"
  grep -qF "Prozedur: cmdConvert_Click" "$ws/err" || fail "the report is not shown"
  expect_unchanged
  rmdir "$ws/addrtemp" "$ws/ERRORLOG.txt"
  expect_completed_later
}

# Deferred lines of exactly 108 bytes, all of them, under keys that hand-made Orb addresses
# hold: a work folder with room for 4096 bytes ends addrtemp inside the fax number of the
# 38th line. The run must say so, or import every line as exported.
work_folder_full() {
  exports="$ws/exports"
  mkdir -p "$exports"
  local key line pad
  for key in $(seq 101 145); do
    line="\"$key\",\"\",\"\",\"\",\"Herr\",\"Hans\",\"Muster\",\"\",\"Weg 1\",\"12345\",\"Kiel\",\"\",\"\",\"\",\"040 1234567890123456789012345\""
    pad=$(printf 'S%.0s' $(seq $((106 - ${#line}))))
    printf '%s\r\n' "${line/\"\",\"Herr\"/\"$pad\",\"Herr\"}"
    echo "INSERT INTO Adress (AdreAddrId, CreateBy, RecordID) VALUES ($key, 'ORB', $key);" \
      >>"$exports/handmade.sql"
  done >"$exports/DebiAddr"
  [ "$(head -c 108 "$exports/DebiAddr" | tail -c 2 | od -An -tx1 | tr -d ' ')" = 0d0a ] ||
    fail "the crafted lines are not 108 bytes long"
  printf '"999999","HH-X 1","VW Polo","rot","WVW1","01012000"\r\n' >"$exports/DebiFzg"
  new_workspace "$ws/reference" "$exports/handmade.sql"
  convert "$ws/reference" "$exports" || fail "the reference run failed"
  refdump="$ws/reference.dump"
  dump "$ws/reference/orb.db" >"$refdump"

  rm "$ws/orb.db"
  new_workspace "$ws" "$exports/handmade.sql"
  mkdir "$ws/w" "$ws/logs"
  mount -t tmpfs -o size=4k tmpfs "$ws/w"
  local file status=0
  for file in LOG.txt REJECTS.txt ERRORLOG.txt; do
    ln -s "$ws/logs/$file" "$ws/w/$file"
  done
  convert "$ws" "$exports" --work-dir "$ws/w" || status=$?
  if [ "$status" -eq 0 ]; then
    expect_same
  else
    [ "$status" -eq 2 ] || fail "exit status $status, expected 2"
    grep -qF addrtemp "$ws/err" || fail "the report does not name addrtemp"
    expect_whole
  fi
  mount -o remount,size=1m "$ws/w"
  expect_completed_later --work-dir "$ws/w"
}

# run_case NAME TITLE [mounts]: the function NAME in a workspace of its own, in a shell of
# its own so that one failing case does not hide the others; with "mounts", in a mount
# namespace of its own, so that what it mounts vanishes with it.
failed=()
skipped=()
run_case() {
  if [ -n "$only" ] && [ "$only" != "${3:-plain}" ]; then
    return
  fi
  ws="$work/$1"
  case="$2"
  new_workspace "$ws" "$exports/handmade.sql"
  dump "$ws/orb.db" >"$ws/initial.dump"
  local status=0
  set +e
  if [ "${3:-}" != mounts ]; then
    (
      set -e
      "$1"
    )
    status=$?
  elif ! unshare --mount --propagation private mount -t tmpfs -o size=4k tmpfs "$ws" \
    2>/dev/null; then
    echo "$case: skipped, no tmpfs in a mount namespace of its own here (needs mount rights)"
    status=$skipStatus
  else
    export -f "$1" fail skip expect_run expect_whole expect_unchanged expect_counted \
      expect_completed_later expect_same convert dump holds_whole_lines integrity_ok \
      new_workspace set_connect_string
    export build root work batch exports refdump ws case skipStatus writer
    unshare --mount --propagation private bash -euo pipefail -c "$1"
    status=$?
  fi
  set -e
  case "$status" in
    0) echo "$case: handled" ;;
    "$skipStatus") skipped+=("$case") ;;
    *) failed+=("$case") ;;
  esac
}

run_case database_missing "database file missing"
run_case database_garbage "database file holding no database"
run_case database_read_only "database file read-only"
run_case database_locked_briefly "database locked by another writer for a second"
run_case database_locked_long "database locked by another writer beyond the busy timeout"
run_case disk_full "disk of the database full during the run" mounts
run_case work_folder_is_a_file "work folder is a file"
run_case log_files_unwritable "LOG.txt and REJECTS.txt cannot be written"
run_case deferral_and_error_file_unwritable "addrtemp and ERRORLOG.txt cannot be written"
run_case work_folder_full "work folder full while addrtemp is written" mounts

[ "${#skipped[@]}" -eq 0 ] || echo "skipped: ${skipped[*]}"
if [ "${#failed[@]}" -gt 0 ]; then
  echo "failed: ${failed[*]}"
  exit 1
fi
[ "${#skipped[@]}" -eq 0 ] || exit "$skipStatus"
