#!/usr/bin/env bash
# Runs a test program or script against the PostgreSQL test bed whose state folder is given:
#   run-on-server.sh STATE_DIR COMMAND [ARGUMENTS...]
# Exit status 77 (skipped), with the reason, where the packages of the bed are missing.
set -euo pipefail
state="$1"
shift
if [ ! -f "$state/port" ]; then
  bash "$(dirname "${BASH_SOURCE[0]}")/pg-bed.sh" check || exit 77
  echo "the PostgreSQL test bed in $state is not running"
  exit 1
fi
export MORV_TEST_SERVER="$state"
exec "$@"
