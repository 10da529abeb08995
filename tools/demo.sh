#!/usr/bin/env bash
# Installs what is missing, builds, makes a fresh demo workspace in demo/ and converts it:
# through the window where there is a display, through morvtoorb-batch where there is none.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MORV_BUILD_DIR:-$root/build}"
"$root/tools/install-deps.sh"
MORV_BUILD_DIR="$build" "$root/tools/build.sh"
exec "$root/tools/run-demo.sh" "$build" "${MORV_DEMO_DIR:-$root/demo}"
