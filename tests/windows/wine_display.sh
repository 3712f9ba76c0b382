# Sourced by the Windows tests that start the programs under Wine on a display of their
# own: `wine_on_private_display NAME TOOL...` skips (77) where a tool is missing, makes
# $work (removed at the end), makes this test's Wine prefix before any display is named
# (so that Wine asks nothing on screen), starts a private Xvfb and exports its DISPLAY. At
# the end it stops whatever is left of the prefix's programs and the server.
wine=${CAVEFLYER_WINE:-/usr/lib/wine/wine64}
export WINEDEBUG=-all
xvfb=

wine_display_cleanup() {
    # This test's own prefix: no one else's programs.
    "$(dirname "$wine")/wineserver64" -k 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}

wine_on_private_display() {
    local name=$1 tool
    shift
    for tool in Xvfb "$@"; do
        command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed" >&2; exit 77; }
    done
    work=$(mktemp -d "${TMPDIR:-/tmp}/caveflyer-$name-XXXXXX")
    trap wine_display_cleanup EXIT
    # The prefix's desktop takes the display of the first program that starts once it has ended.
    env -u DISPLAY "$wine" wineboot --init >/dev/null 2>&1 </dev/null
    "$(dirname "$wine")/wineserver64" -w
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(head -n 1 "$work/display")"
}
