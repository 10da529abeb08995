#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MORV_BUILD_DIR:-$root/build}"
"$root/tools/install-deps.sh"
MORV_BUILD_DIR="$build" "$root/tools/build.sh"
cd "$build"
ctest --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}"
