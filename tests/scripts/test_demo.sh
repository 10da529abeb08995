#!/usr/bin/env bash
# The README's first command, headless: a fresh demo workspace converts, twice in a row,
# each time after a trial run that leaves the database file as it was.
set -euo pipefail
build="$1"
root="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for attempt in 1 2; do
  out="$(MORV_DEMO_HEADLESS=1 "$root/tools/run-demo.sh" "$build" "$work/demo" 2>&1)"
  for expected in "Importierte Adressen: 4" "Importierte Fahrzeuge: 3" \
      "Info: Daten erfogreich importiert !" \
      "- Es wurde für diese Adresse die neue ID 5001 vergeben" \
      "Fahrzeuge_und_Personen  3       3" \
      "Probelauf: nichts wurde gespeichert" \
      "Die Datenbankdatei ist nach dem Probelauf Byte für Byte unverändert." \
      "/DebiAddr;2;1002;neue ID;5001;Erika Schröder" \
      "/DebiFzg;3;9999;ohne Besitzer;;HH-XY 999"; do
    if ! grep -qF -- "$expected" <<<"$out"; then
      echo "run $attempt: missing \"$expected\" in:"
      echo "$out"
      exit 1
    fi
  done
done
echo "demo converted twice from a fresh workspace"
