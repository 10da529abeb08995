# new_wine_prefix DIR: a wine prefix made anew, ready before the first program starts in it (a
# prefix made by several programs at once is made badly), without a desktop integration.
new_wine_prefix() {
  local prefix="$1"
  rm -rf "$prefix"
  mkdir -p "$prefix"
  WINEPREFIX="$prefix" WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" \
    wineboot --init >/dev/null 2>&1
  WINEPREFIX="$prefix" wineserver -w
}
