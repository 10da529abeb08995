#!/usr/bin/env bash
# Builds MorvToOrb for 64-bit Windows on this Debian machine and packs it:
# dist/MorvToOrb-windows-x64.zip with morvtoorb.exe, morvtoorb-batch.exe, every DLL and plugin
# they load, the schemas, LIESMICH.txt and the user's guide HANDBUCH.md, and the same as a setup
# program, dist/MorvToOrb-Setup-VERSION.exe (NSIS). The test programs are built as well
# (build-windows/), for tools/windows-test.sh, which runs them under wine.
#
#   tools/windows-build.sh
#   tools/windows-build.sh --toolkit   only Qt and SQLite for Windows, into the cache
#
# The tool chain is Debian's MinGW-w64. Qt and SQLite for Windows are built from Debian's own
# source packages, fetched by apt through a sources list of this script's own (the machine's
# apt configuration stays as it is). They are built once and kept outside the clone, keyed on
# their versions, the compiler and the configure line, so that the next build takes minutes.
#
# Settings, all optional:
#   MORV_WINDOWS_CACHE      where the Windows SQLite and Qt are kept
#                           (default ${XDG_CACHE_HOME:-~/.cache}/morvtoorb-windows)
#   MORV_WINDOWS_BUILD_DIR  the project's build folder (default build-windows/)
#   MORV_WINDOWS_JOBS       parallel jobs (default: every core)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
here="$root/tools/windows"
cache="${MORV_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/morvtoorb-windows}"
build="${MORV_WINDOWS_BUILD_DIR:-$root/build-windows}"
jobs="${MORV_WINDOWS_JOBS:-$(nproc)}"
dist="$root/dist"
package_name=MorvToOrb-windows-x64
toolchain="$here/mingw-w64-x86_64.cmake"
triplet=x86_64-w64-mingw32

"$root/tools/install-deps.sh" g++-mingw-w64-x86-64-posix mingw-w64-tools dpkg-dev tcl zip \
  qt6-base-dev-tools qt6-translations-l10n nsis
# shellcheck source=tools/windows/sources.sh
. "$here/sources.sh"

mkdir -p "$cache"
started=$SECONDS
stamp() { printf '== %s (%d s)\n' "$1" $((SECONDS - started)); }

stamp "Debian's sources of Qt and SQLite"
fetch_debian_sources "$cache/sources" qt6-base sqlite3
qt_dsc="$(newest_dsc "$cache/sources" qt6-base)"
sqlite_dsc="$(newest_dsc "$cache/sources" sqlite3)"

# What Qt is configured with. Debian's qtbase source has neither wintab (the tablet
# events) nor Qt's copy of SQLite: the sqlite plugin uses the sqlite3.dll built below, the same
# DLL the program's own SQLite calls go to. Direct2D stays on: without it qwindows does not link.
# Regular expressions without PCRE2's JIT: its stack holder is a thread_local with a destructor
# on every thread that runs a compiled match, and MinGW's emulated thread storage frees it
# before that destructor runs. At the end of the database thread the destructor then read
# freed memory, crashed inside winpthreads' key destructors with a lock of theirs held, and at
# exit libstdc++'s unload waited for that lock for good: the window's process never ended.
qt_features=(
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_C_FLAGS=-DPCRE2_DISABLE_JIT
  -DFEATURE_tabletevent=OFF -DFEATURE_system_sqlite=ON
  -DFEATURE_sql_sqlite=ON -DFEATURE_sql_odbc=ON -DFEATURE_sql_psql=OFF -DFEATURE_sql_mysql=OFF
  -DFEATURE_sql_ibase=OFF -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF
  -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF
  -DFEATURE_xml=OFF -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF
  -DFEATURE_jpeg=OFF -DFEATURE_icu=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF -DFEATURE_system_doubleconversion=OFF
)
key="$( {
  basename "$qt_dsc"
  basename "$sqlite_dsc"
  "$triplet-g++-posix" --version | head -n 1
  cat "$toolchain" "$here/build-sqlite.sh"
  printf '%s\n' "${qt_features[@]}"
} | sha256sum | cut -c1-16)"
prefix="$cache/$key"
sqlite_prefix="$prefix/sqlite"
qt_prefix="$prefix/qt"

if [ ! -f "$sqlite_prefix/.complete" ]; then
  stamp "sqlite3.dll from $(basename "$sqlite_dsc")"
  rm -rf "$sqlite_prefix" "$prefix/sqlite-src"
  bash "$here/build-sqlite.sh" "$sqlite_dsc" "$prefix/sqlite-src" "$sqlite_prefix" "$triplet-gcc-posix"
  rm -rf "$prefix/sqlite-src"
  touch "$sqlite_prefix/.complete"
fi

if [ ! -f "$qt_prefix/.complete" ]; then
  stamp "Qt for Windows from $(basename "$qt_dsc"), $jobs jobs"
  rm -rf "$qt_prefix" "$prefix/qt-src" "$prefix/qt-build"
  unpack_source "$qt_dsc" "$prefix/qt-src"
  cmake -S "$prefix/qt-src" -B "$prefix/qt-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$sqlite_prefix" \
    -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    "${qt_features[@]}" >"$prefix/qt-configure.log"
  cmake --build "$prefix/qt-build" --parallel "$jobs" >"$prefix/qt-build.log"
  cmake --install "$prefix/qt-build" >/dev/null
  rm -rf "$prefix/qt-src" "$prefix/qt-build"
  touch "$qt_prefix/.complete"
fi

# Qt's German texts, which Debian ships apart from its Qt: where the Windows Qt of the tests
# looks for them, as the package has them beside its programs.
mkdir -p "$qt_prefix/translations"
cp /usr/share/qt6/translations/qtbase_de.qm "$qt_prefix/translations/"

if [ "${1:-}" = --toolkit ]; then
  stamp "Qt and SQLite for Windows ready in $prefix"
  exit 0
fi

stamp "MorvToOrb for Windows in $build"
# A build folder made with another Qt for Windows is configured afresh: CMake would keep the
# Qt it found first.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qF "$qt_prefix/" "$build/CMakeCache.txt"; then
  rm -f "$build/CMakeCache.txt"
fi
# The package is given away: its programs never stop at statements the environment names.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORV_STATEMENT_STOPS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$qt_prefix;$sqlite_prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$here/wine-run.sh" \
  -DMORV_WINDOWS_RUNTIME="$qt_prefix/bin:$sqlite_prefix/bin:$(dirname "$("$triplet-g++-posix" -print-file-name=libstdc++-6.dll)"):/usr/$triplet/lib" \
  >/dev/null
cmake --build "$build" --parallel "$jobs"

stamp "Package"
bash "$here/package.sh" "$build" "$qt_prefix" "$sqlite_prefix" "$dist/$package_name"
version="$(sed -n 's/^project(MorvToOrb VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
setup="$dist/MorvToOrb-Setup-$version.exe"
stamp "Setup program"
rm -f "$dist"/MorvToOrb-Setup-*.exe
bash "$here/installer.sh" "$dist/$package_name" "$version" "$setup"
stamp "Done: $dist/$package_name.zip, $(du -k "$dist/$package_name.zip" | cut -f1) KB; $setup, $(du -k "$setup" | cut -f1) KB"
