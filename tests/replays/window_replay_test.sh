#!/usr/bin/env bash
# The window replays the whole corpus too: each recording, played with --replay on SDL's
# dummy video driver, must end in the state the headless runner reaches, the two clock
# readings aside (the window's clock is real). Status 77 (a skip) for a build without
# the window.
#   tests/replays/window_replay_test.sh BINARY
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
binary="$(realpath "${1:?usage: window_replay_test.sh BINARY}")"
work=$(mktemp -d "${TMPDIR:-/tmp}/caveflyer-window-replay-XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/config" SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy

if "$binary" --frames 0 2>&1 </dev/null | grep -q "no window frontend"; then
    echo "this build has no window frontend"
    exit 77
fi

without_clock() { grep -v -e '"framesPerSecond"' -e '"fpsClock"' "$1"; }
failures=0
while read -r name scale _; do
    case "$name" in '' | '#'*) continue ;; esac
    cp "$here/$name.rec" "$work/$name.rec"
    (cd "$work" && "$binary" --no-settings --fps 0 --scale 1 --view-scale "$scale" --replay "$name.rec" \
        --dump-state window.json </dev/null >/dev/null 2>window.err) || {
        echo "FAILED: $name: the window replay failed: $(cat "$work/window.err")"
        failures=$((failures + 1))
        continue
    }
    (cd "$work" && "$binary" --headless --script "$name.rec" --dump-state headless.json </dev/null >/dev/null)
    if ! diff <(without_clock "$work/window.json") <(without_clock "$work/headless.json") >"$work/diff"; then
        echo "FAILED: $name: the window ends elsewhere than the headless replay:"
        cat "$work/diff"
        failures=$((failures + 1))
    fi
done <"$here/expected"
[ "$failures" -eq 0 ] && echo "the window replays every recording to the headless state"
[ "$failures" -eq 0 ]
