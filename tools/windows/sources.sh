# Debian's source packages through apt, with a sources list and package lists of our own:
# deb-src entries made from the machine's Debian entries, so the same mirror serves them and
# apt checks them against the same keys. The machine's apt configuration is not changed.

# fetch_debian_sources DIR PACKAGE...: the newest source of each package into DIR.
fetch_debian_sources() {
  local dir="$1"
  shift
  local apt_dir="$dir/apt"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial"
  debian_source_entries >"$apt_dir/sources.list.d/debian-src.sources"
  if [ ! -s "$apt_dir/sources.list.d/debian-src.sources" ]; then
    echo "No Debian package source in the apt configuration to take the source packages from." >&2
    return 1
  fi
  local options=(-o Dir::Etc::sourcelist=/dev/null -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists" -o APT::Sandbox::User=root)
  apt-get "${options[@]}" update -qq
  (cd "$dir" && apt-get "${options[@]}" source --download-only -qq "$@")
}

# The machine's deb entries for its own release as deb-src entries, in deb822 form.
debian_source_entries() {
  local codename
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  [ -n "$codename" ] || return 0
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    # deb [options] URI SUITE COMPONENT...
    awk -v cn="$codename" '$1 == "deb" {
      i = 2; signed = ""
      if ($2 ~ /^\[/) { while ($i !~ /\]$/) { if ($i ~ /signed-by=/) signed = $i; i++ }
                        if ($i ~ /signed-by=/) signed = $i; i++ }
      if (index($(i + 1), cn) != 1) next
      gsub(/.*signed-by=|\]$/, "", signed)
      printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:", $i, $(i + 1)
      for (j = i + 2; j <= NF; j++) printf " %s", $j
      printf "\n"; if (signed != "") printf "Signed-By: %s\n", signed
      printf "\n" }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v cn="$codename" 'BEGIN { RS = ""; FS = "\n" }
    { deb = 0; suites = 0; out = ""
      for (i = 1; i <= NF; i++) {
        line = $i
        if (line ~ /^#/) continue
        if (line ~ /^Types:/) { if (line ~ /[ \t]deb([ \t]|$)/) deb = 1; line = "Types: deb-src" }
        if (line ~ /^Suites:/) {
          n = split(line, s, /[ \t]+/); line = "Suites:"
          for (j = 2; j <= n; j++) if (index(s[j], cn) == 1) { line = line " " s[j]; suites++ }
        }
        if (line ~ /^Enabled:[ \t]*no/) deb = 0
        out = out line "\n"
      }
      if (deb && suites) printf "%s\n", out }' "$file"
  done
}

# newest_dsc DIR PACKAGE: the .dsc of the newest version of PACKAGE in DIR.
newest_dsc() {
  local newest="" dsc
  for dsc in "$1/$2"_*.dsc; do
    [ -f "$dsc" ] || continue
    if [ -z "$newest" ] || dpkg --compare-versions "$(dsc_version "$dsc")" gt "$(dsc_version "$newest")"; then
      newest="$dsc"
    fi
  done
  [ -n "$newest" ] || { echo "No source of $2 in $1" >&2; return 1; }
  echo "$newest"
}

dsc_version() { sed -n 's/^Version: //p' "$1"; }

# unpack_source DSC DIR: the source package unpacked into DIR (made anew), Debian's patches
# applied. Its files were checked by apt against the signed package lists; dpkg-source
# checks them again, and says so when this machine has no key to check the .dsc's own
# signature with, which is only shown when it fails.
unpack_source() {
  local dsc="$1" dir="$2"
  # dpkg-source leaves copies of the tarballs beside what it unpacks: in a folder of its own.
  local scratch="$dir.unpack"
  rm -rf "$dir" "$scratch"
  mkdir -p "$scratch"
  if ! dpkg-source -x "$dsc" "$scratch/src" >"$scratch/log" 2>&1; then
    cat "$scratch/log" >&2
    return 1
  fi
  mv "$scratch/src" "$dir"
  rm -rf "$scratch"
}
