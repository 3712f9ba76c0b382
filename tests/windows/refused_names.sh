#!/usr/bin/env bash
# Names a Windows run must refuse, under Wine: neither program of the install is ever an
# output of the other (by any spelling), and a name Windows keeps for a device (AUX,
# COM1, LPT1, PRN, with or without an extension) is refused at once with one line, as an
# input and as an output, instead of hanging or writing nowhere.
#   tests/windows/refused_names.sh BUILD_DIR     (WINEPREFIX set by the caller)
set -uo pipefail
build=$1
wine=${CAVEFLYER_WINE:-/usr/lib/wine/wine64}
export WINEDEBUG=-all
work=$(mktemp -d "${TMPDIR:-/tmp}/caveflyer-refused-XXXXXX")
trap 'rm -rf "$work"' EXIT
# A copy of the install, so a failure here cannot spoil the build's own programs.
cp "$build/caveflyer.exe" "$build/caveflyer.com" "$work/"
failed=0
fail() {
    echo "FAIL  $*"
    failed=1
}
one_line() { [ "$(wc -l <"$1")" = 1 ] && grep -q "$2" "$1"; }

# PROGRAM ARGS...: run in the install's folder, at most 20 s (a device can hang a read).
run() {
    (cd "$work" && timeout 20 "$wine" "$@" </dev/null >"$work/out.txt" 2>"$work/err.txt")
    echo $?
}

for case in "caveflyer.com --headless --frames 5 --screenshot caveflyer.exe" \
            "caveflyer.com --headless --frames 5 --dump-state CAVEFLYER.EXE" \
            "caveflyer.com --headless --frames 5 --dump-world .\\caveflyer.exe" \
            "caveflyer.exe --frames 5 --record caveflyer.com" \
            "caveflyer.exe --headless --frames 5 --dump-world Caveflyer.Com"; do
    read -r -a args <<<"$case"
    target=${args[${#args[@]} - 1]}
    before_exe=$(sha256sum <"$work/caveflyer.exe") before_com=$(sha256sum <"$work/caveflyer.com")
    status=$(run "${args[@]}")
    [ "$status" = 1 ] || fail "$case: status $status"
    one_line "$work/err.txt" "^caveflyer: .*: is a program of the game" || fail "$case: said $(head -c 300 "$work/err.txt")"
    [ "$(sha256sum <"$work/caveflyer.exe")" = "$before_exe" ] || fail "$case: caveflyer.exe was replaced"
    [ "$(sha256sum <"$work/caveflyer.com")" = "$before_com" ] || fail "$case: caveflyer.com was replaced"
    cp "$build/caveflyer.exe" "$build/caveflyer.com" "$work/"
    [ "$failed" = 1 ] || echo "pass  $case"
done

printf 'at 1 key a\n' >"$work/script.txt"
for name in aux AUX.txt COM1 com9.json LPT1 prn lpt2.rec 'aux .txt'; do
    status=$(run caveflyer.com --headless --frames 2 --dump-state "$name")
    [ "$status" = 1 ] || fail "--dump-state '$name': status $status"
    one_line "$work/err.txt" "^caveflyer: $name: cannot write: a name Windows keeps for a device$" ||
        fail "--dump-state '$name': said $(head -c 300 "$work/err.txt")"
    status=$(run caveflyer.com --headless --script "$name")
    [ "$status" = 2 ] || fail "--script '$name': status $status"
    one_line "$work/err.txt" "^caveflyer: $name: cannot read: a name Windows keeps for a device$" ||
        fail "--script '$name': said $(head -c 300 "$work/err.txt")"
    [ "$failed" = 1 ] || echo "pass  $name"
done
# Names that only look alike are files as any other.
for name in auxiliary.json com10.json lpt.json con1.json; do
    status=$(run caveflyer.com --headless --frames 2 --dump-state "$name")
    [ "$status" = 0 ] && [ -s "$work/$name" ] || fail "--dump-state '$name': status $status, $(head -c 300 "$work/err.txt")"
done
[ "$failed" = 1 ] || echo "pass  names that only look like devices"
exit "$failed"
