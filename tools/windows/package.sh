#!/usr/bin/env bash
# Packs the Windows build: a folder with both programs, every DLL and plugin they load, Qt's
# German translation, the schemas, LIESMICH.txt and the user's guide HANDBUCH.md, and the same
# as a zip beside it.
#   package.sh BUILD_DIR QT_PREFIX SQLITE_PREFIX DEST    (makes DEST/ and DEST.zip)
# Fails when a program or DLL of the folder imports a DLL that is neither in the folder nor
# part of Windows, so that the folder runs on its own.
set -euo pipefail
build="$1" qt="$2" sqlite="$3" dest="$4"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
triplet=x86_64-w64-mingw32
version="$(sed -n 's/^project(MorvToOrb VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"

rm -rf "$dest" "$dest.zip"
mkdir -p "$dest"/{platforms,sqldrivers,styles,translations,schema}
cp "$build/src/shell/morvtoorb.exe" "$build/src/batch/morvtoorb-batch.exe" "$dest/"
for dll in Qt6Core Qt6Gui Qt6Widgets Qt6Sql; do cp "$qt/bin/$dll.dll" "$dest/"; done
cp "$qt/plugins/platforms/qwindows.dll" "$dest/platforms/"
cp "$qt/plugins/sqldrivers/qsqlite.dll" "$qt/plugins/sqldrivers/qsqlodbc.dll" "$dest/sqldrivers/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$dest/styles/"
cp "$sqlite/bin/sqlite3.dll" "$dest/"
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  cp "$("$triplet-g++-posix" -print-file-name="$dll")" "$dest/"
done
cp /usr/share/qt6/translations/qtbase_de.qm "$dest/translations/"
cp "$root"/schema/*.sql "$dest/schema/"
# Notepad reads them as UTF-8 with the mark, and wants CR LF.
for_notepad() { printf '\xef\xbb\xbf'; sed 's/$/\r/'; }
sed "s/@VERSION@/$version/" "$root/tools/windows/LIESMICH.txt" | for_notepad >"$dest/LIESMICH.txt"
for_notepad <"$root/docs/HANDBUCH.md" >"$dest/HANDBUCH.md"
find "$dest" -name '*.exe' -o -name '*.dll' | xargs "$triplet-strip" --strip-unneeded

# Every imported DLL is in the folder or one of Windows' own (those wine brings as well).
system="/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"
missing=0
while IFS= read -r file; do
  while IFS= read -r dll; do
    # API sets name parts of Windows itself, which its loader resolves.
    case "${dll,,}" in api-ms-win-* | ext-ms-win-*) continue ;; esac
    if [ -z "$(find "$dest" -maxdepth 1 -iname "$dll" -print -quit)" ] &&
      [ -z "$(find "$system" -maxdepth 1 -iname "$dll" -print -quit)" ]; then
      echo "${file#"$dest/"} needs $dll, which is not in the package" >&2
      missing=1
    fi
  done < <("$triplet-objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p')
done < <(find "$dest" -name '*.exe' -o -name '*.dll')
[ "$missing" = 0 ] || exit 1

(cd "$(dirname "$dest")" && zip -qr9 "$(basename "$dest").zip" "$(basename "$dest")")
