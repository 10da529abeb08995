#!/usr/bin/env bash
# Fuzzes line reading and decoding: builds fuzz/morv_fuzz_export_line with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz, writes a small seed corpus
# there and runs the target for the given number of seconds (default 60).
#
#   tools/fuzz.sh [seconds]
#
# Exits non-zero on a crash, a failed check, a hang (an input running longer than 10 s), a
# sanitizer finding or memory beyond the limit; the input that did it is kept in
# build-fuzz/findings. Replay one with: build-fuzz/fuzz/morv_fuzz_export_line FILE
# Installs what is missing, the build's packages and its own tool chain: clang and
# libclang-rt-14-dev (libFuzzer), llvm-14 for symbolized stack traces.
set -euo pipefail
seconds="${1:-60}"
case "$seconds" in
'' | *[!0-9]*)
  echo "usage: $0 [seconds]" >&2
  exit 2
  ;;
esac

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MORV_FUZZ_BUILD_DIR:-$root/build-fuzz}"
target="$build/fuzz/morv_fuzz_export_line"

"$root/tools/install-deps.sh" clang libclang-rt-14-dev llvm-14

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DMORV_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target morv_fuzz_export_line

# Seeds: lines as the old system writes them, with the DOS umlauts, CR LF and bare LF, keys
# and dates at their edges, separators in odd places.
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds" "$build/corpus" "$build/findings"
seed() { printf "$2" >"$seeds/$1"; }
seed address '"4711","","","M\201LLER","Herr","Hans","M\201ller","Zusatz","Hauptstr. 1","12345","K\224ln","","030 1","030 2","030 3"\r\n'
seed address-umlauts '"1","\216\204\231\224\232\201\341","\202\344","","","","","","","","","","","",""\r\n'
seed address-short '"1","2","3"\r\n\r\n"4"'
seed address-extra '"1",",",""",""","a","b","c","d","e","f","g","h","i","j","k","l","m"\r\n'
seed vehicles '"4711","HH-AB 123","VW Golf GTI","rot","WVWZZZ1JZ3W000001","15031998"\r\n"4711","B-X 1","Opel","","VF3","31022001"\n"12a","","","","",""\r'
seed keys ' 007 \r\n-2147483648\r\n+2147483647\r\n2147483648\r\n\t-0\t\r\n12a\r\n\r\n-\r\n'
seed dates '05032001\r\n00000000\r\n3202199\r\n3113 1899\r\n AB12000\r\n 5 51999\r\n'
seed counters '0\r\n 41 \r\n1e3\r\n1,5\r\n-1\r\nnan\r\n'
seed line-ends '\r\r\n\n\r\n\r\r\r\na\rb\nc\r\n'
seed separators '","","","\r\n",",",",",\r\n"""",""""\r\n'
seed dos-end-of-file '"1","2"\r\n"3"\032\032'

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
"$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -dict="$root/fuzz/export.dict" -artifact_prefix="$build/findings/" -print_final_stats=1 \
  "$build/corpus" "$seeds"
