#!/usr/bin/env bash
# Makes a fresh demo workspace and converts it with the programs of a build folder.
#   run-demo.sh [--keep] [BUILD_DIR [DEMO_DIR]]     (defaults: build/ and demo/)
# --keep opens the workspace as the last run left it, without making it anew: the window (or
# the batch converter) then finds what it converted before.
# The workspace has its own settings folder, so the user's own connect string is never used
# or changed. The window runs from a copy of its program in the workspace, since it writes
# LOG.txt, addrtemp, ERRORLOG.txt, a folder per run in Berichte and the latest run's
# REJECTS.txt and MIGRATION.csv beside its program; so does the batch converter, through
# --work-dir. Everything the demo writes is in DEMO_DIR.
# A trial run of the batch converter comes first, and the database file is shown unchanged.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
keep=0
folders=()
for argument in "$@"; do
  case "$argument" in
  --keep) keep=1 ;;
  *) folders+=("$argument") ;;
  esac
done
build="${folders[0]:-$root/build}"
demo="${folders[1]:-$root/demo}"
if [ ! -x "$build/src/shell/morvtoorb" ] || [ ! -x "$build/src/batch/morvtoorb-batch" ]; then
  echo "Keine gebauten Programme in $build: erst bauen, zum Beispiel mit bash tools/demo.sh." >&2
  exit 1
fi
build="$(cd "$build" && pwd)"

# new_workspace: the Orb database, the export files and the settings folder, made anew.
new_workspace() {
  rm -rf "$demo"
  mkdir -p "$demo"
  demo="$(cd "$demo" && pwd)"
  db="$demo/orb.db"

  # The Orb database as the batch converter makes one to try things out: company 3 with an
  # active staff member, its connect string stored in the workspace's settings folder.
  config="$demo/config"
  "$build/src/batch/morvtoorb-batch" --create-database "$db" --company 3 \
    --company-name "Autohaus Nord" |
    XDG_CONFIG_HOME="$config" "$build/src/batch/morvtoorb-batch" --store-connect-string >/dev/null
  # What Orb's users entered by hand: a second company with an inactive staff member only,
  # addresses (1002 takes an export key) and a bank connection for export key 1001.
  sqlite3 "$db" <<'SQL'
  INSERT INTO Company (CompCompId, CompDescription1) VALUES (4, 'Autohaus Süd');
  INSERT INTO Staff (StafStaffID, StafCompId, StafActive, StafName) VALUES (78, 4, 0, 'Azubi');
  INSERT INTO Adress (AdreAddrId, AdreSearchField, AdreOrt, CreateBy, RecordID)
    VALUES (1002, 'ORB-KUNDE', 'Kiel', 'ORB', 1), (5000, 'ORB-LIEFERANT', 'Lübeck', 'ORB', 2);
  INSERT INTO Banks (BankAddrID, BankName, BankBLZ, BankAccount, BankDefaultConnection, CreateBy, RecordID)
    VALUES (1001, 'Hamburger Sparkasse', '20050550', '1234567', 1, 'ORB', 1);
SQL

  # The export files as the old system writes them: DOS bytes for the umlauts (0x81 ü, 0x84 ä,
  # 0x94 ö, 0x9A Ü, 0xE1 ß), each line ended by CR alone (read strips the LF).
  printf '%s\r\n' \
    '"1001","","","MUELLER","Herr","Hans","M\x81ller","","Hauptstra\xe1e 5","20095","Hamburg","","040 123","040 456",""' \
    '"1002","","","SCHROEDER","Frau","Erika","Schr\x94der","","Am M\x81hlbach 2","22769","Hamburg","Karl Schr\x94der","040 777","",""' \
    '"1003","","","BAECKER","Firma","","B\x84ckerei Korn GmbH","","Marktplatz 1","24103","Kiel","","0431 55","","0431 56"' \
    '"ABC","","","FEHLER","Herr","","Ohne Nummer","","","","","","","",""' \
    '"01004","","","UEBEL","Herrn","Peter","\x9abel","Dipl.-Ing.","Ringstr. 7","23552","L\x81beck","","","0451 9",""' \
    | while IFS= read -r line; do printf "$line"; done > "$demo/DebiAddr"
  printf '%s\r\n' \
    '"1001","HH-AB 123","VW Golf GTI","rot","WVWZZZ1JZ3W000001","15031998"' \
    '"1002","HH-CD 456","MERCEDES","silber","WDB2030461A000002","01012005"' \
    '"9999","HH-XY 999","OPEL Astra","blau","W0L000051T2000003","01012010"' \
    '"1001","HH-AB 123","VW Golf GTI","schwarz","WVWZZZ1JZ3W000001","15031998"' \
    '"1003","KI-EF 1","FORD Transit","wei\xe1","WF0XXXTTFX4000004"' \
    '"01004","HL-UE 77","BMW 320d","gr\x81n","WBAAL31029PZ00005","31022001"' \
    | while IFS= read -r line; do printf "$line"; done > "$demo/DebiFzg"
}

if [ "$keep" = 1 ] && [ -f "$demo/orb.db" ]; then
  demo="$(cd "$demo" && pwd)"
  db="$demo/orb.db"
  echo "Demo-Arbeitsbereich, wie ihn der letzte Lauf hinterlassen hat: $demo"
else
  new_workspace
fi
export XDG_CONFIG_HOME="$demo/config"

# A trial run first: the whole conversion in one transaction that is rolled back at the end.
echo "Probelauf mit morvtoorb-batch --dry-run: alles wird konvertiert und am Ende zurückgenommen."
echo
status=0
# Whatever an earlier program left in the write-ahead log goes into the file first, so the
# checksum compares what the database holds.
sqlite3 "$db" "PRAGMA wal_checkpoint(TRUNCATE);" >/dev/null
before="$(sha256sum <"$db")"
"$build/src/batch/morvtoorb-batch" --dry-run --company 3 --addresses "$demo/DebiAddr" \
  --vehicles "$demo/DebiFzg" --work-dir "$demo" || status=$?
echo
if [ "$(sha256sum <"$db")" = "$before" ]; then
  echo "Die Datenbankdatei ist nach dem Probelauf Byte für Byte unverändert."
else
  echo "Die Datenbankdatei hat sich beim Probelauf verändert."
  status=1
fi
echo

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${MORV_DEMO_HEADLESS:-}" != 1 ]; then
  # A link where the file system allows one, a copy where not: either way the program's
  # folder, and so its files, are the workspace.
  ln -f "$build/src/shell/morvtoorb" "$demo/morvtoorb" 2>/dev/null ||
    cp -f "$build/src/shell/morvtoorb" "$demo/morvtoorb"
  echo "Demo-Datenbank: $db"
  echo "Mandant 3 (Autohaus Nord) wählen, dann:"
  echo "  Pfad zu DebiAddr: $demo/DebiAddr"
  echo "  Pfad zu DebiFzg:  $demo/DebiFzg"
  echo "LOG.txt, addrtemp, REJECTS.txt und ERRORLOG.txt schreibt das Fenster nach $demo"
  echo "Jeder Lauf behält seine Berichte in einem eigenen Ordner in $demo/Berichte;"
  echo "MIGRATION.csv und REJECTS.txt in $demo sind die Kopien des letzten Laufs."
  echo "Wieder öffnen, ohne den Arbeitsbereich neu anzulegen: bash tools/run-demo.sh --keep"
  exec "$demo/morvtoorb"
fi

echo "Keine Anzeige gefunden: die Demo läuft mit morvtoorb-batch."
echo
real=0
"$build/src/batch/morvtoorb-batch" --company 3 --addresses "$demo/DebiAddr" \
  --vehicles "$demo/DebiFzg" --work-dir "$demo" || real=$?
[ "$real" -eq 0 ] || status=$real
echo
echo "Zeilen je Orb-Tabelle in $db:"
sqlite3 -column -header "$db" <<'SQL'
SELECT 'Adress' AS Tabelle, COUNT(*) AS Zeilen, SUM(CreateBy LIKE '/%') AS Importiert FROM Adress
UNION ALL SELECT 'Ansprechpartner', COUNT(*), SUM(CreateBy LIKE '/%') FROM Ansprechpartner
UNION ALL SELECT 'AddrFreiFelder', COUNT(*), SUM(CreateBy LIKE '/%') FROM AddrFreiFelder
UNION ALL SELECT 'AddrToComp', COUNT(*), SUM(CreateBy LIKE '/%') FROM AddrToComp
UNION ALL SELECT 'Banks', COUNT(*), SUM(CreateBy LIKE '/%') FROM Banks
UNION ALL SELECT 'Fahrzeuge', COUNT(*), SUM(CreateBy LIKE '/%') FROM Fahrzeuge
UNION ALL SELECT 'Fahrzeuge_und_Personen', COUNT(*), SUM(CreateBy LIKE '/%') FROM Fahrzeuge_und_Personen
UNION ALL SELECT 'Kilometerstand', COUNT(*), SUM(CreateBy LIKE '/%') FROM Kilometerstand
UNION ALL SELECT 'Fahr_Freifelder', COUNT(*), SUM(CreateBy LIKE '/%') FROM Fahr_Freifelder;
SQL
echo
echo "Migrationsbericht $demo/MIGRATION.csv (Windows-1252, hier in UTF-8):"
iconv -f WINDOWS-1252 -t UTF-8 "$demo/MIGRATION.csv" | tr -d '\r'
echo
echo "Arbeitsordner mit LOG.txt, addrtemp, REJECTS.txt, ERRORLOG.txt und den Exportdateien: $demo"
echo "Die Berichte jedes Laufs, mit Protokoll und Zusammenfassung.json: $demo/Berichte"
echo "Noch einmal, ohne den Arbeitsbereich neu anzulegen: bash tools/run-demo.sh --keep"
exit "$status"
