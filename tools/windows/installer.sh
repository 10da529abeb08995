#!/usr/bin/env bash
# Makes the setup program from the package folder with NSIS (installer.nsi beside this script).
#   installer.sh PACKAGE_DIR VERSION OUTFILE
# The uninstaller removes exactly the package's files and folders, listed here from the folder.
set -euo pipefail
package="$(cd "$1" && pwd)" version="$2" outfile="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Windows paths below $INSTDIR: the files, then the folders, deepest first.
{
  (cd "$package" && find . -type f | LC_ALL=C sort) |
    sed -e 's|^\./||' -e 's|/|\\|g' -e 's|.*|  Delete "$INSTDIR\\&"|'
  (cd "$package" && find . -mindepth 1 -type d | awk '{ print gsub("/", "/"), $0 }' |
    LC_ALL=C sort -rn | cut -d' ' -f2-) |
    sed -e 's|^\./||' -e 's|/|\\|g' -e 's|.*|  RMDir "$INSTDIR\\&"|'
} >"$work/files.nsh"

mkdir -p "$(dirname "$outfile")"
makensis -V2 -INPUTCHARSET UTF8 \
  -DVERSION="$version" -DPACKAGE="$package" -DFILES="$work/files.nsh" \
  -DICON="$root/src/shell/resources/morvtoorb.ico" -DOUTFILE="$(realpath -m "$outfile")" \
  "$here/installer.nsi"
