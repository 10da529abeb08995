#!/usr/bin/env bash
# The person's own connect string setting, before and after the whole test run: no test may
# read or change it (each works on a settings place of its own). ctest runs "record" before
# every test and "compare" after the last.
#   real-setting.sh record|compare STATE_FILE [registry]
# Without "registry" the setting is the file $XDG_CONFIG_HOME/Tamsel DBConnect/App9000.conf
# (its contents and its time of change); with it, the key
# HKEY_CURRENT_USER\Software\Tamsel DBConnect\App9000 of the wine prefix WINEPREFIX, as the
# prefix's user.reg holds it, with the time of its last change.
set -euo pipefail
mode="$1" state="$2" where="${3:-file}"

current() {
  if [ "$where" = registry ]; then
    : "${WINEPREFIX:?}"
    # The registry reaches user.reg once wine has no program left running.
    wineserver -w
    awk 'BEGIN { key = "[Software\\\\Tamsel DBConnect\\\\App9000]" }
      index($0, key) == 1 { found = 1; print; next }
      found && /^\[/ { exit }
      found { print }' "$WINEPREFIX/user.reg"
    # Keys of tests left behind would be theirs, still in the person's registry.
    grep -o '^\[Software\\\\MorvToOrb Test [^]]*\]' "$WINEPREFIX/user.reg" || true
  else
    local file="${XDG_CONFIG_HOME:-$HOME/.config}/Tamsel DBConnect/App9000.conf"
    if [ -e "$file" ]; then
      stat -c '%Y.%y %s' "$file"
      sha256sum <"$file"
    else
      echo "no settings file $file"
    fi
  fi
}

case "$mode" in
record)
  current >"$state"
  echo "The real setting before the tests:"
  cat "$state"
  ;;
compare)
  now="$(current)"
  if [ "$now" != "$(cat "$state")" ]; then
    echo "The tests changed the real setting. Before:"
    cat "$state"
    echo "After:"
    echo "$now"
    exit 1
  fi
  echo "The real setting is as the tests found it:"
  echo "$now"
  ;;
*)
  echo "usage: $0 record|compare STATE_FILE [registry]" >&2
  exit 2
  ;;
esac
