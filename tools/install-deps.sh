#!/usr/bin/env bash
# Installs the Debian packages MorvToOrb needs to build, test and run, where they are missing;
# with package names as arguments, those as well (tools/fuzz.sh adds its tool chain so).
#   install-deps.sh [PACKAGE...]
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-odbc
  qt6-translations-l10n
  unixodbc unixodbc-dev libsqliteodbc tdsodbc sqlite3 libsqlite3-dev time
  postgresql-15 odbc-postgresql
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
