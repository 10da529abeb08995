#!/usr/bin/env bash
# The batch converter runs where only Qt Core and Sql are installed: it links no widget,
# GUI or D-Bus library of Qt.
set -euo pipefail
build="$1"
batch="$build/src/batch/morvtoorb-batch"
libraries="$(ldd "$batch")"
if grep -E 'libQt6(Widgets|Gui|DBus)' <<<"$libraries"; then
  echo "morvtoorb-batch links a library of the window"
  exit 1
fi
grep -q 'libQt6Sql' <<<"$libraries"
echo "morvtoorb-batch links Qt Core and Sql only"
