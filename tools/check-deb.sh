#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian (no error allowed), installs
# it with apt-get, runs the installed programs on the example board, and
# removes it again, checking that nothing of it stays behind. Needs root (or
# sudo) for apt-get.
#   tools/check-deb.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

"$here/tools/install-deps.sh"
deb="$("$here/tools/build-deb.sh" "$@")"
echo "check-deb: built $deb"
dpkg-deb -c "$deb" | awk '{print $6}'

# Errors fail the check; warnings are shown.
lint="$(lintian --allow-root "$deb" 2>&1 || true)"
echo "$lint"
if grep -q '^E:' <<<"$lint"; then
  echo "check-deb: lintian reports errors" >&2
  exit 1
fi

if dpkg-query -W -f='${Status}' tavrel 2>/dev/null | grep -q "install ok installed"; then
  echo "check-deb: tavrel is installed already; not touching it" >&2
  exit 1
fi
# apt-get wants a path it can tell from a package name.
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "$(realpath "$deb")" >/dev/null
work="$(mktemp -d)"
cleanup() {
  rm -rf "$work"
  if dpkg-query -W -f='${Status}' tavrel 2>/dev/null | grep -q "install ok installed"; then
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get remove -y -qq tavrel >/dev/null || true
  fi
}
trap cleanup EXIT

cp "$here/examples/demo.kicad_pcb" "$work/"
/usr/bin/tavrel-cli --version
/usr/bin/tavrel-cli --preview "$work/demo.svg" --csv "$work/demo.csv" "$work/demo.kicad_pcb"
for file in demo.INS demo.svg demo.csv; do
  [ -s "$work/$file" ] || { echo "check-deb: the installed tavrel-cli wrote no $file" >&2; exit 1; }
done
man -w tavrel tavrel-cli >/dev/null
# The window program starts on the example and keeps running until stopped.
status=0
QT_QPA_PLATFORM=offscreen timeout 3 /usr/bin/tavrel "$work/demo.kicad_pcb" >/dev/null 2>&1 || status=$?
[ "$status" -eq 124 ] || { echo "check-deb: the installed tavrel ended with status $status" >&2; exit 1; }

DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get remove -y -qq tavrel >/dev/null
left=()
for path in /usr/bin/tavrel /usr/bin/tavrel-cli /usr/share/applications/tavrel.desktop \
            /usr/share/man/man1/tavrel.1.gz /usr/share/mime/packages/tavrel.xml; do
  [ ! -e "$path" ] || left+=("$path")
done
[ ${#left[@]} -eq 0 ] || { echo "check-deb: left behind after removal: ${left[*]}" >&2; exit 1; }
echo "check-deb: built, lint-checked, installed, ran and removed $(basename "$deb")"
