#!/usr/bin/env bash
# Lists the functions of src/ longer than the limit (default 80 lines), as clang-tidy's
# readability-function-size counts them: the lines of the body, blank lines and comments
# among them. Reads the compile commands of a configured build (build/ or $MORV_BUILD_DIR).
#
#   tools/long-functions.sh [lines]
#
# Exit status: 0 none is longer, 1 some are (listed longest first), 2 it could not look.
set -euo pipefail
limit="${1:-80}"
case "$limit" in
'' | *[!0-9]*)
  echo "usage: $0 [lines]" >&2
  exit 2
  ;;
esac
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MORV_BUILD_DIR:-$root/build}"
if [ ! -f "$build/compile_commands.json" ]; then
  echo "No $build/compile_commands.json; configure first (tools/build.sh) or set MORV_BUILD_DIR." >&2
  exit 2
fi
if ! command -v clang-tidy >/dev/null; then
  echo "clang-tidy is not installed (Debian: apt-get install clang-tidy)." >&2
  exit 2
fi
cd "$root"
found="$(git ls-files 'src/*.cpp' |
  xargs -P "${CMAKE_BUILD_PARALLEL_LEVEL:-4}" -n 8 clang-tidy -p "$build" --quiet \
    --header-filter='^'"$root"'/src/' --checks='-*,readability-function-size' \
    --config="{CheckOptions: [{key: readability-function-size.LineThreshold, value: $limit}]}" \
    2>/dev/null |
  sed -n "s|^$root/\(.*\): note: \([0-9]*\) lines including.*|\2 \1|p" | sort -u | sort -rn)"
if [ -z "$found" ]; then
  echo "No function of src/ is longer than $limit lines."
  exit 0
fi
echo "$found"
exit 1
