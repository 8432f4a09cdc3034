#!/usr/bin/env bash
# The 32-bit Windows build (the editor's dbx32.dll is a 32-bit library):
# installs what is missing, cross-compiles into build-win32/, leaves the
# statically linked programs in build-win32/dist/ and packs them into the
# installer and the portable zip (tools/windows-package.sh).
#   tools/build-windows.sh          build and pack
#   tools/build-windows.sh --test   build and pack, then run the Windows suite
#                                   under Wine and the window tests on a display
#                                   of their own (tools/windows-window-tests.sh)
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

# librsvg2-bin: tools/make-win-pictures.py renders the logo bitmap with it.
packages=(cmake ninja-build g++-mingw-w64-i686-posix mingw-w64-i686-dev googletest nsis zip librsvg2-bin)
[ "$run_tests" -eq 1 ] && packages+=(wine wine32:i386 xvfb xdotool)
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

# RE2 for the corrections, from Debian's source package (built once); where it
# cannot be fetched the programs are built without and refuse --corrections.
re2_root=
if tools/windows-re2.sh build-win32/re2; then
  re2_root=$PWD/build-win32/re2/install
else
  echo "build-windows: no RE2: the programs will refuse --corrections" >&2
fi

cmake -S . -B build-win32 -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake \
  -DTAVREL_RE2_ROOT="$re2_root" \
  -DCMAKE_BUILD_TYPE=Release \
  -DTAVREL_BUILD_TESTS="$([ "$run_tests" -eq 1 ] && echo ON || echo OFF)" \
  -DTAVREL_WERROR="${TAVREL_WERROR:-OFF}" \
  -DTAVREL_GTEST_SOURCE_DIR=/usr/src/googletest >/dev/null
cmake --build build-win32 -j"${TAVREL_JOBS:-8}"

dist=build-win32/dist
rm -rf "$dist"
mkdir -p "$dist"
cp build-win32/src/cli/tavrel-cli.exe "$dist/"
cp build-win32/src/window_win32/tavrel.exe "$dist/"
# What users get carries no debug information (the build's own copies keep it).
i686-w64-mingw32-strip --strip-all "$dist/tavrel-cli.exe" "$dist/tavrel.exe"
cat > "$dist/README.txt" <<'TEXT'
Tavrel for Windows
==================

tavrel.exe is the window program, tavrel-cli.exe the command line; both
write the automatic-insertion file of a PCB design.

  tavrel.exe [DESIGN]

  tavrel-cli.exe [--units mil|mm] [--origin centroid|pin1]
                 [--grid relative|absolute] [--output FILE]
                 [--preview FILE.svg] [--csv FILE] [--export NAME=FILE]...
                 [--format-file FILE]... [--corrections [PREFIX:]FILE]...
                 [--corrections-report FILE] [--panel CxR --panel-pitch DX,DY]
                 [--panel-fiducial X,Y]... [--panel-expand] [--verbose] [DESIGN]
  tavrel-cli.exe --list-formats [--format-file FILE]...

Without DESIGN they read the design open in the PCB editor through the
editor's dbx32.dll: copy them into the editor's program folder, or put that
folder on PATH (tavrel.exe asks for a design file where the library cannot be
loaded, and says why when it is there but cannot be used). With DESIGN (a
KiCad board, an IPC-2581 design or a Tavrel JSON design) they read that file
and need no editor.

The insertion file is written next to the design: its path up to the first
dot, then INS, in the system's code page. --preview also writes a picture
of the placements (SVG), --csv a CSV position file, --export the file an
assembly house or a placement machine reads (--list-formats names them),
--corrections turns and moves parts by a rules file, --panel lists every copy
of a panel (all UTF-8). In the window, File > Export writes the checked
formats, File > Corrections picks a rules file and File > Show Placement
writes the picture next to the insertion file and opens it. tavrel-cli.exe
writes to a console in Unicode and to a pipe or file in UTF-8.

The programs are 32-bit, use up to 4 GB on a 64-bit Windows and need no
other files. Run tavrel-cli.exe --help for more.
TEXT
sed -i 's/$/\r/' "$dist/README.txt"
echo "build-windows: programs in $dist"
tools/windows-package.sh build-win32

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
  # The window tests want a display and a prefix of their own: run apart.
  ctest --test-dir build-win32 -j"${TAVREL_JOBS:-8}" -LE win32-window --output-on-failure
  echo "build-windows: Windows suite took $(( $(date +%s) - start )) s under Wine"
  start=$(date +%s)
  tools/windows-window-tests.sh build-win32
  echo "build-windows: window tests and installer took $(( $(date +%s) - start )) s under Wine"
fi
