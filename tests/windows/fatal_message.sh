#!/usr/bin/env bash
# The window program started as from the desktop, under Wine on a private Xvfb: with no
# standard error at all, a failure (a bad option) shows a message box saying why, and the
# program ends with the failure's status once the player closes it. A run that succeeds
# shows none. (With a standard error, as a terminal gives, the words go there as before:
# tests/windows/console_program.sh.) A screenshot of the box is left in
# $CAVEFLYER_SHOT_DIR when that is set.
#   tests/windows/fatal_message.sh PROGRAM.exe     (WINEPREFIX: a prefix of this test's own)
set -uo pipefail
exe=$1
source "$(dirname "$0")/wine_display.sh"
wine_on_private_display fatal xwininfo xdotool
failed=0

# The box's window, once it is there (an X window named "caveflyer" of caveflyer.exe).
find_box() { xwininfo -root -tree 2>/dev/null | grep '"caveflyer": ("caveflyer.exe"' | head -n 1 | awk '{print $1}'; }

# Started by the shell's "start", as a double-click starts it: with no standard handles.
# (/wait hands back its exit status.)
desktop() { (cd "$work" && "$wine" start /wait /unix "$exe" "$@" </dev/null >"$work/start.txt" 2>&1; echo $? >"$work/status"); }
desktop --bogus &
player=$!
box=
for _ in $(seq 600); do
    box=$(find_box)
    [ -n "$box" ] && break
    kill -0 "$player" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$box" ]; then
    echo "FAIL  no message box appeared (status $(cat "$work/status" 2>/dev/null))"
    failed=1
else
    sleep 1  # drawn
    if [ -n "${CAVEFLYER_SHOT_DIR:-}" ] && command -v xwd >/dev/null 2>&1; then
        xwd -root -silent | convert xwd:- "$CAVEFLYER_SHOT_DIR/fatal-message.png" 2>/dev/null || true
    fi
    # The player presses Enter on the box's one button.
    xdotool windowfocus --sync "$box" key Return 2>/dev/null || xdotool key Return
    for _ in $(seq 100); do
        kill -0 "$player" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$player" 2>/dev/null; then
        echo "FAIL  the program did not end when its message box was closed"
        failed=1
    elif [ "$(cat "$work/status")" != 2 ]; then
        echo "FAIL  status $(cat "$work/status") after the message box, not the bad option's 2"
        failed=1
    else
        echo "pass  a bad option shows a message box, then exits 2"
    fi
fi
wait "$player" 2>/dev/null

# A run that goes well says nothing: no box, status 0.
desktop --headless --frames 2 &
player=$!
box=
while kill -0 "$player" 2>/dev/null; do
    box=${box:-$(find_box)}
    sleep 0.1
done
if [ -n "$box" ] || [ "$(cat "$work/status")" != 0 ]; then
    echo "FAIL  a good run: status $(cat "$work/status")${box:+, and a box appeared}"
    failed=1
else
    echo "pass  a good run shows no box"
fi
exit "$failed"
