#!/usr/bin/env bash
# Both Windows programs from a terminal, under Wine: --help prints the usage on standard
# output, naming Windows' settings place and stop requests, and exits 0, a bad option
# prints its one-line message on standard error and exits 2, byte for byte as on Linux (no
# "\r" before a "\n"). In a console (a pseudo-terminal gives the program one under Wine),
# a name that is not ASCII prints as it is.
#   tests/windows/console_program.sh BUILD_DIR     (WINEPREFIX set by the caller)
set -uo pipefail
build=$1
wine=${CAVEFLYER_WINE:-/usr/lib/wine/wine64}
export WINEDEBUG=-all
work=$(mktemp -d "${TMPDIR:-/tmp}/caveflyer-console-XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
for program in caveflyer.com caveflyer.exe; do
    "$wine" "$build/$program" --help </dev/null >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" = 0 ] || { echo "FAIL  $program --help: status $status"; failed=1; }
    head -n 1 "$work/out" | grep -q '^Usage: caveflyer \[--headless\]' ||
        { echo "FAIL  $program --help: no usage on standard output"; failed=1; }
    if grep -q $'\r' "$work/out"; then echo "FAIL  $program --help: carriage returns in the output"; failed=1; fi
    grep -qF '%APPDATA%\caveflyer\settings' "$work/out" ||
        { echo "FAIL  $program --help: does not name the settings file in %APPDATA%"; failed=1; }
    grep -qF 'Ctrl+C and Ctrl+Break' "$work/out" ||
        { echo "FAIL  $program --help: does not say what Ctrl+C and Ctrl+Break do"; failed=1; }
    if grep -qE 'XDG_CONFIG_HOME|SIGHUP' "$work/out"; then
        echo "FAIL  $program --help: names the POSIX settings place or signals"; failed=1
    fi
    "$wine" "$build/$program" --bogus </dev/null >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" = 2 ] || { echo "FAIL  $program --bogus: status $status"; failed=1; }
    expected="caveflyer: unknown option '--bogus' (see --help)"
    printf '%s\n' "$expected" | cmp -s - "$work/err" ||
        { echo "FAIL  $program --bogus: said $(od -c "$work/err" | head -3 | tr -s ' ')"; failed=1; }
    [ -s "$work/out" ] && { echo "FAIL  $program --bogus: printed on standard output"; failed=1; }
    [ "$failed" = 1 ] || echo "pass  $program"
done
# The console's code page is not UTF-8 (Wine's, as Windows', is an OEM one): what the
# program prints must still read right there. script(1) gives Wine a terminal, which Wine
# shows to the program as a console; its cursor escapes are taken out before comparing.
name=$(printf '\xc3\xa9t\xc3\xa9-\xd0\xb6.txt')  # "été-ж.txt"
shown=$(cd "$work" && LANG=C.UTF-8 script -qec "$wine $build/caveflyer.com --headless --script $name" /dev/null </dev/null |
        sed 's/\x1b\[[?0-9;]*[A-Za-z]//g' | tr -d '\r')
if [[ "$shown" == *"$name"* ]]; then
    echo "pass  a name in UTF-8 on the console"
else
    echo "FAIL  the console showed $(printf '%s' "$shown" | od -c | head -3 | tr -s ' ')"
    failed=1
fi
exit "$failed"
