#!/usr/bin/env bash
# The 32-bit Windows build (the editor's dbx32.dll is a 32-bit library):
# installs what is missing, cross-compiles into build-win32/ and leaves the
# statically linked programs in build-win32/dist/.
#   tools/build-windows.sh          build
#   tools/build-windows.sh --test   build, then run the Windows suite under Wine
# TAVREL_WERROR=ON makes every compiler warning an error (CI).
set -euo pipefail
cd "$(dirname "$0")/.."

run_tests=0
case "${1:-}" in
  --test) run_tests=1 ;;
  "") ;;
  *) echo "usage: tools/build-windows.sh [--test]" >&2; exit 2 ;;
esac

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

packages=(cmake ninja-build g++-mingw-w64-i686-posix mingw-w64-i686-dev googletest)
[ "$run_tests" -eq 1 ] && packages+=(wine wine32:i386)
missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "build-windows: installing ${missing[*]}"
  # wine32 is an i386 package: the architecture must be known first.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
  fi
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build-win32 -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake \
  -DCMAKE_BUILD_TYPE=Release \
  -DTAVREL_BUILD_TESTS="$([ "$run_tests" -eq 1 ] && echo ON || echo OFF)" \
  -DTAVREL_WERROR="${TAVREL_WERROR:-OFF}" \
  -DTAVREL_GTEST_SOURCE_DIR=/usr/src/googletest >/dev/null
cmake --build build-win32 -j"${TAVREL_JOBS:-8}"

dist=build-win32/dist
rm -rf "$dist"
mkdir -p "$dist"
cp build-win32/src/cli/tavrel-cli.exe "$dist/"
[ -f build-win32/src/app/tavrel.exe ] && cp build-win32/src/app/tavrel.exe "$dist/"
cat > "$dist/README.txt" <<'TEXT'
Tavrel for Windows
==================

tavrel-cli.exe writes the automatic-insertion file of a PCB design.

  tavrel-cli.exe [--units mil|mm] [--origin centroid|pin1]
                 [--grid relative|absolute] [--output FILE] [--verbose] [DESIGN]

Without DESIGN it reads the design open in the PCB editor through the
editor's dbx32.dll: copy tavrel-cli.exe into the editor's program folder, or
put that folder on PATH. With DESIGN (a KiCad board or a Tavrel JSON design)
it reads that file and needs no editor.

The insertion file is written next to the design: its path up to the first
dot, then INS. The programs are 32-bit and need no other files.
Run tavrel-cli.exe --help for more.
TEXT
sed -i 's/$/\r/' "$dist/README.txt"
echo "build-windows: programs in $dist"

if [ "$run_tests" -eq 1 ]; then
  # Wine keeps its Windows folders in a prefix; root's home may not be
  # writable in CI, and one prefix made once serves every test.
  export WINEPREFIX="${WINEPREFIX:-$PWD/build-win32/wine-prefix}"
  export WINEDEBUG=-all
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "build-windows: making the Wine prefix (once)"
    wineboot --init >/dev/null 2>&1 || true
    wineserver --wait || true
  fi
  start=$(date +%s)
  ctest --test-dir build-win32 -j"${TAVREL_JOBS:-8}" --output-on-failure
  echo "build-windows: Windows suite took $(( $(date +%s) - start )) s under Wine"
fi
