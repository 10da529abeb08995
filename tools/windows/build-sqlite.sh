#!/usr/bin/env bash
# sqlite3.dll from Debian's sqlite3 source package, with the compile-time options Debian builds
# its own libsqlite3 with, so that the Windows program meets the SQLite the Linux one does.
#   build-sqlite.sh DSC WORK_DIR PREFIX CROSS_GCC
set -euo pipefail
dsc="$1" work="$2" prefix="$3" cc="$4"

. "$(dirname "${BASH_SOURCE[0]}")/sources.sh"
unpack_source "$dsc" "$work/src"
# The amalgamation, made by the source's own build on this machine (it needs tclsh).
mkdir -p "$work/host"
(cd "$work/host" && "$work/src/configure" --disable-tcl >/dev/null && make sqlite3.c >/dev/null)

# Debian's options: the -DSQLITE_ flags of "export CFLAGS += ..." in debian/rules.
mapfile -t options < <(sed -n '/^export CFLAGS += /,/[^\\]$/p' "$work/src/debian/rules" |
  grep -o -- '-DSQLITE_[A-Za-z0-9_]*\(=[^ \\]*\)\?')
if [ "${#options[@]}" -lt 5 ]; then
  echo "Debian's SQLite options not found in $work/src/debian/rules" >&2
  exit 1
fi

mkdir -p "$prefix/bin" "$prefix/lib" "$prefix/include"
"$cc" -O2 -fno-strict-aliasing "${options[@]}" '-DSQLITE_API=__declspec(dllexport)' \
  -shared -o "$prefix/bin/sqlite3.dll" "$work/host/sqlite3.c" \
  -Wl,--out-implib,"$prefix/lib/libsqlite3.dll.a"
cp "$work/host/sqlite3.h" "$work/src/src/sqlite3ext.h" "$prefix/include/"
printf '%s\n' "${options[@]}" >"$prefix/options.txt"
