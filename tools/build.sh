#!/usr/bin/env bash
# Configures and builds MorvToOrb into build/ (or $MORV_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MORV_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${MORV_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$build"
