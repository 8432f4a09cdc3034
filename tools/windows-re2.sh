#!/usr/bin/env bash
# RE2, the corrections' pattern engine, for the 32-bit Windows build: Debian
# packages none for MinGW, so its own source package is fetched from the
# archive the machine already uses and built once as a static library.
#   tools/windows-re2.sh FOLDER
# leaves FOLDER/install (headers, lib/libre2.a, its CMake package) and exits 0;
# a later call finds it there and builds nothing. Exits non-zero when the
# source cannot be had (the Windows build then goes without corrections).
#
# apt gets the source with its own checks: the suite's index is signed by the
# archive key, the index holds the .dsc's hashes, and dpkg-source checks the
# tarballs against the .dsc. The machine's apt configuration is left as it is:
# the deb-src entries, the index and apt's cache live in FOLDER/apt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: tools/windows-re2.sh FOLDER" >&2; exit 2; }
mkdir -p "$1"
folder=$(cd "$1" && pwd)
toolchain=$root/cmake/toolchain-i686-mingw.cmake
say() { echo "windows-re2: $*" >&2; }

# The library is rebuilt only when the toolchain changes.
stamp_text="toolchain $(sha256sum "$toolchain" | cut -d' ' -f1)"
if [ -f "$folder/install/lib/libre2.a" ] && [ "$(cat "$folder/stamp" 2>/dev/null)" = "$stamp_text" ]; then
  exit 0
fi

as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
# dpkg-dev: dpkg-source. The source package leaves out the generated Unicode
# and Perl tables; its own scripts make them from Debian's Unicode data.
missing=()
for package in dpkg-dev xz-utils python3 python3-six perl unicode-data; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# deb-src entries for the release the machine runs (its own suite, -updates
# and -security), with the URIs and keys of its own deb entries.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || { say "cannot tell the Debian release from /etc/os-release"; exit 1; }
apt_dir=$folder/apt
rm -rf "$apt_dir"
mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/source"
: > "$apt_dir/none.list"
wanted="^($codename|$codename-updates|$codename-security)\$"
for sources in /etc/apt/sources.list.d/*.sources; do
  [ -f "$sources" ] || continue
  # One stanza a paragraph; only the fields apt needs, only the wanted suites.
  awk -v wanted="$wanted" 'BEGIN { RS = ""; FS = "\n" }
    {
      types = ""; uris = ""; suites = ""; components = ""; key = ""
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^Types:/) types = $i
        else if ($i ~ /^URIs:/) uris = $i
        else if ($i ~ /^Suites:/) suites = $i
        else if ($i ~ /^Components:/) components = $i
        else if ($i ~ /^Signed-By:/) key = $i
      }
      if (types !~ /[ \t]deb([ \t]|$)/ || uris == "") next
      n = split(suites, words, /[ \t]+/); kept = ""
      for (j = 2; j <= n; j++) if (words[j] ~ wanted) kept = kept " " words[j]
      if (kept == "") next
      print "Types: deb-src"; print uris; print "Suites:" kept; print components
      if (key != "") print key
      print ""
    }' "$sources" >> "$apt_dir/parts/source.sources"
done
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$list" ] || continue
  # deb [options] URI SUITE COMPONENTS...
  awk -v wanted="$wanted" '$1 == "deb" {
      suite = $3; if ($2 ~ /^\[/) { for (i = 2; i <= NF && $i !~ /\]$/; i++); suite = $(i + 2) }
      if (suite ~ wanted) { $1 = "deb-src"; print }
    }' "$list" >> "$apt_dir/parts/source.list"
done
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/none.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
             -o "Acquire::Languages=none" -o "APT::Sandbox::User=$(id -un)")
if ! apt-get "${apt_options[@]}" -qq update >"$apt_dir/update.log" 2>&1 ||
   ! (cd "$apt_dir/source" && apt-get "${apt_options[@]}" -qq source --download-only re2) >"$apt_dir/source.log" 2>&1; then
  say "cannot fetch Debian's re2 source package:"
  cat "$apt_dir/update.log" "$apt_dir/source.log" 2>/dev/null | grep -E '^(E|W):' >&2 || true
  exit 1
fi
dsc=$(ls "$apt_dir"/source/re2_*.dsc)
say "building $(basename "$dsc" .dsc) for 32-bit Windows (once)"

source_dir=$folder/source
rm -rf "$source_dir" "$folder/build" "$folder/install"
# Its maintainer's own signature is not checked (the keyring is no build
# dependency): the archive's signature above vouches for the .dsc.
dpkg-source --no-copy -x "$dsc" "$source_dir" >"$apt_dir/extract.log" 2>&1 || { cat "$apt_dir/extract.log" >&2; exit 1; }
if grep -q "find_package(absl" "$source_dir/CMakeLists.txt"; then
  say "this re2 needs abseil, which the Windows build does not have"
  exit 1
fi
(
  cd "$source_dir"
  perl re2/make_perl_groups.pl > re2/perl_groups.cc
  python3 re2/make_unicode_casefold.py > re2/unicode_casefold.cc
  python3 re2/make_unicode_groups.py > re2/unicode_groups.cc
)
cmake -S "$source_dir" -B "$folder/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_SHARED_LIBS=OFF -DRE2_BUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX="$folder/install" >/dev/null
cmake --build "$folder/build" -j"${TAVREL_JOBS:-8}" >/dev/null
cmake --install "$folder/build" >/dev/null
echo "$stamp_text" > "$folder/stamp"
say "RE2 in $folder/install"
