#!/usr/bin/env bash
# The corpus checker itself: it must fail a build that plays another game or does not run,
# and accept a command given relative to the caller's folder.
#   tests/replays/checker_test.sh BINARY
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
check="$here/../../tools/check-replays"
binary="${1:?usage: checker_test.sh BINARY}"
listed=$(grep -cv -e '^#' -e '^$' "$here/expected")
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# A prefix that cuts every run short: a different game, every recording fails.
out=$("$check" "$binary" --frames 3)
status=$?
[ "$status" -ne 0 ] || fail "a shortened game passed"
[ "$(grep -c '^FAIL  .*state dump sha256' <<<"$out")" -eq "$listed" ] || fail "not every recording failed on its state: $out"
[ "$(tail -n 1 <<<"$out")" = "0 passed, $listed failed" ] || fail "closing line: $(tail -n 1 <<<"$out")"
# Its outputs are kept for a look, in the folder the line names.
kept=$(grep -o 'outputs kept in [^)]*' <<<"$out" | head -n 1 | cut -d' ' -f4)
[ -f "$kept/state.json" ] || fail "no outputs kept in '$kept'"
grep -o 'outputs kept in [^)]*' <<<"$out" | cut -d' ' -f4 | while read -r dir; do rm -rf "$dir"; done

# A program that is not there is named, and nothing is run.
out=$("$check" "$here/no-such-program" 2>&1)
status=$?
[ "$status" -eq 2 ] || fail "a missing program gave status $status"
grep -q 'no-such-program cannot be run' <<<"$out" || fail "the missing program is not named: $out"

# A program that fails to run fails every recording with its status, and nothing passes.
out=$("$check" /bin/false)
status=$?
[ "$status" -ne 0 ] || fail "a failing program passed"
[ "$(grep -c '^FAIL  .*exit status 1;' <<<"$out")" -eq "$listed" ] || fail "the exit status is not named: $out"
grep -o 'outputs kept in [^)]*' <<<"$out" | cut -d' ' -f4 | while read -r dir; do rm -rf "$dir"; done

# The real build, named relative to the caller's folder, passes everything.
out=$(cd "$(dirname "$binary")" && "$check" "./$(basename "$binary")")
status=$?
[ "$status" -eq 0 ] || fail "the build named as ./$(basename "$binary") failed: $out"
[ "$(tail -n 1 <<<"$out")" = "$listed passed, 0 failed" ] || fail "closing line: $(tail -n 1 <<<"$out")"

[ "$failures" -eq 0 ] && echo "the checker catches what it must"
[ "$failures" -eq 0 ]
