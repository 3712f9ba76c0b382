#!/usr/bin/env bash
# The window's renderer under Wine on a private Xvfb, where there is no GPU: Wine's
# Direct3D is drawn by Mesa's llvmpipe, so the window takes SDL's software renderer
# instead, unless SDL_RENDER_DRIVER names one, which it keeps. (The renderer taken is
# told by the window's test hook; what each costs is measured by measure/measure-windows.)
#   tests/windows/renderer_pick.sh PROGRAM.exe     (WINEPREFIX: a prefix of this test's own)
set -uo pipefail
exe=$1
source "$(dirname "$0")/wine_display.sh"
wine_on_private_display renderer
printf 'at 0 focus\nat 3 key Escape\n' >"$work/events.txt"
failed=0
for case in ":software" "direct3d:direct3d" "software:software"; do
    asked=${case%%:*} expected=${case#*:}
    rm -f "$work/renderer.txt"
    (cd "$work" && SDL_RENDER_DRIVER=$asked CAVEFLYER_TEST_EVENTS=events.txt CAVEFLYER_TEST_RENDERER=renderer.txt \
        timeout 120 "$wine" "$exe" --no-settings --fps 0 </dev/null >"$work/out.txt" 2>"$work/err.txt")
    status=$?
    took=$(cat "$work/renderer.txt" 2>/dev/null)
    if [ "$status" != 0 ] || [ "$took" != "$expected" ]; then
        echo "FAIL  SDL_RENDER_DRIVER='$asked': took '$took', not '$expected' (status $status: $(head -c 300 "$work/err.txt"))"
        failed=1
    else
        echo "pass  SDL_RENDER_DRIVER='$asked': $took"
    fi
done
exit "$failed"
