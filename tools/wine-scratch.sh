# Sourced by the scripts that run the Windows programs on a display: a Wine
# prefix made for this run alone and an Xvfb on a display it picks itself (the
# machine is shared), both removed on exit. Sets WINEPREFIX and DISPLAY.
for tool in Xvfb xdotool wine; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (apt-get install xvfb xdotool wine)" >&2; exit 1; }
done
WINEPREFIX=$(mktemp -d /tmp/tavrel-wine-XXXXXX)
export WINEPREFIX WINEDEBUG=-all
tavrel_display_file=$WINEPREFIX.display
Xvfb -displayfd 3 -screen 0 1280x900x24 3>"$tavrel_display_file" >/dev/null 2>&1 &
tavrel_xvfb=$!
tavrel_wine_cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$tavrel_xvfb" 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$tavrel_display_file"
}
trap tavrel_wine_cleanup EXIT
for _ in $(seq 100); do
  [ -s "$tavrel_display_file" ] && break
  sleep 0.1
done
[ -s "$tavrel_display_file" ] || { echo "$0: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -1 "$tavrel_display_file")
wineboot -i >/dev/null 2>&1 || true
