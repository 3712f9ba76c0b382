#!/usr/bin/env bash
# The Windows program's window under Wine on a private Xvfb: the window must open (seen
# from outside, by its X geometry, in the first replay, which runs at the game's own pace;
# the others run uncapped), play each recording of the corpus back, and end in the same
# state as the headless replay of the same recording (whose hashes the corpus checks), the
# two readings of the real clock aside. (The screen is not compared: its FPS figure comes
# from the real clock.) Then --fullscreen must fill the display.
#   tests/windows/window_under_wine.sh PROGRAM.exe
# WINEPREFIX names a Wine prefix that no other program uses meanwhile.
set -euo pipefail
exe=$1
root="$(cd "$(dirname "$0")/../.." && pwd)"
wine=${CAVEFLYER_WINE:-/usr/lib/wine/wine64}
for tool in Xvfb xwininfo; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed" >&2; exit 77; }
done
export WINEDEBUG=-all

work=$(mktemp -d "${TMPDIR:-/tmp}/caveflyer-wine-window-XXXXXX")
xvfb=
cleanup() {
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A display number of Xvfb's own choosing, so parallel runs never collide.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
display=":$(head -n 1 "$work/display")"
[ "$display" != ":" ] || { echo "Xvfb did not start" >&2; exit 1; }
# Wine's desktop process takes its display from the first program of the prefix: every
# program here sees the same one (and the prefix must be this test's alone).
export DISPLAY=$display

without_clock() { grep -v -e '"framesPerSecond"' -e '"fpsClock"' "$1"; }
failed=0
pace=()
while read -r name scale _; do
    case "$name" in '' | '#'*) continue ;; esac
    run="$work/$name"
    mkdir -p "$run"
    cp "$root/tests/replays/$name.rec" "$run/"
    scaled=()
    [ "$scale" = 1 ] || scaled=(--view-scale "$scale")
    (cd "$run" && "$wine" "$exe" --headless --script "$name.rec" "${scaled[@]}" --dump-state headless.json \
        </dev/null >/dev/null 2>&1) || true
    (cd "$run" && "$wine" "$exe" --replay "$name.rec" --no-settings "${pace[@]}" "${scaled[@]}" \
        --dump-state state.json </dev/null >stdout.txt 2>stderr.txt; echo $? >status) &
    player=$!
    seen=
    while kill -0 "$player" 2>/dev/null; do
        if [ -z "$seen" ] && xwininfo -display "$display" -root -tree 2>/dev/null | grep -q '"caveflyer": ("caveflyer.exe"'; then
            seen=$(xwininfo -display "$display" -root -tree | grep '"caveflyer": ("caveflyer.exe"' | head -n 1)
        fi
        sleep 0.1
    done
    wait "$player" || true
    problems=()
    [ -n "$seen" ] || [ "${#pace[@]}" -ne 0 ] || problems+=("no caveflyer window appeared")
    [ "$(cat "$run/status")" = 0 ] || problems+=("exit status $(cat "$run/status"): $(head -c 300 "$run/stderr.txt")")
    if [ ! -f "$run/state.json" ] || [ ! -f "$run/headless.json" ]; then
        problems+=("no state dump written")
    elif ! diff <(without_clock "$run/headless.json") <(without_clock "$run/state.json") >&2; then
        problems+=("the window's state differs from the headless replay's")
    fi
    pace=(--fps 0)
    if [ "${#problems[@]}" -eq 0 ]; then
        echo "pass  $name${seen:+ (window${seen#*\)})}"
    else
        echo "FAIL  $name: $(printf '%s; ' "${problems[@]}")"
        failed=$((failed + 1))
    fi
done <"$root/tests/replays/expected"

# Full screen: the window fills the display (1280 x 1024 here) while it plays.
run="$work/fullscreen"
mkdir -p "$run"
cp "$root/tests/replays/crash-restart.rec" "$run/"
(cd "$run" && "$wine" "$exe" --replay crash-restart.rec --no-settings --fullscreen </dev/null >/dev/null 2>&1) &
player=$!
filled=
while kill -0 "$player" 2>/dev/null; do
    if xwininfo -display "$display" -root -tree 2>/dev/null | grep '"caveflyer": ("caveflyer.exe"' | grep -q ' 1280x1024+0+0 '; then
        filled=yes
    fi
    sleep 0.1
done
wait "$player" || true
if [ -n "$filled" ]; then
    echo "pass  full screen (1280x1024+0+0)"
else
    echo "FAIL  full screen: the window never filled the 1280x1024 display"
    failed=$((failed + 1))
fi

# A scale too large for the 1280 x 1024 display (1600 x 1200): the window opens whole on
# it, at --scale 4, and says why.
run="$work/scale"
mkdir -p "$run"
cp "$root/tests/replays/crash-restart.rec" "$run/"
(cd "$run" && "$wine" "$exe" --replay crash-restart.rec --no-settings --scale 5 </dev/null >/dev/null 2>"$run/err.txt") &
player=$!
geometry=
while kill -0 "$player" 2>/dev/null; do
    line=$(xwininfo -display "$display" -root -tree 2>/dev/null | grep '"caveflyer": ("caveflyer.exe"' | head -n 1 || true)
    [ -n "$line" ] && geometry=$line
    sleep 0.1
done
wait "$player" || true
# "WxH+x+y  +X+Y": the size, then the place on the screen.
read -r w h x y < <(sed -n 's/.*  \([0-9]*\)x\([0-9]*\)+-\{0,1\}[0-9]*+-\{0,1\}[0-9]*  +\(-\{0,1\}[0-9]*\)+\(-\{0,1\}[0-9]*\).*/\1 \2 \3 \4/p' <<<"$geometry") || true
if [ -z "${w:-}" ]; then
    echo "FAIL  scale 5: no window seen; said $(head -c 300 "$run/err.txt")"
    failed=$((failed + 1))
elif [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ $((x + w)) -gt 1280 ] || [ $((y + h)) -gt 1024 ] || [ "$w" -lt 1280 ]; then
    echo "FAIL  scale 5: the window is at ${w}x${h}+${x}+${y}, not whole on the 1280x1024 display at 1280 wide"
    failed=$((failed + 1))
elif ! grep -q '^caveflyer: a scale of 5 (1600x1200) does not fit the desktop .*; using 4 (1280x960)$' "$run/err.txt"; then
    echo "FAIL  scale 5: said $(head -c 300 "$run/err.txt")"
    failed=$((failed + 1))
else
    echo "pass  scale 5 cut to fit (${w}x${h}+${x}+${y})"
fi
[ "$failed" -eq 0 ]
