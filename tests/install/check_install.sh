#!/usr/bin/env bash
# The install tree as a packager makes it (DESTDIR), and the Debian package from CPack:
# the program, the menu entry, the icon and the man page, each where a desktop finds it,
# and the package in Debian's layout for a game, clean by lintian.
# Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
root=$work/root/usr
for f in bin/caveflyer share/applications/caveflyer.desktop share/icons/hicolor/scalable/apps/caveflyer.svg \
         share/man/man6/caveflyer.6; do
    [ -f "$root/$f" ] || fail "$f is not installed"
done
[ -x "$root/bin/caveflyer" ] || fail "the program is not executable"
# Nothing else: a stray file in the tree would end up in every package.
count=$(find "$work/root" -type f | wc -l)
[ "$count" -eq 4 ] || fail "expected 4 installed files, found $count: $(find "$work/root" -type f)"

desktop=$root/share/applications/caveflyer.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the menu entry"
# The entry starts the installed program by its path and shows the installed icon.
grep -qx 'Exec=/usr/bin/caveflyer' "$desktop" || fail "Exec is not the installed program: $(grep Exec "$desktop")"
grep -qx 'Icon=caveflyer' "$desktop" || fail "Icon is not the installed icon's name"
grep -q '<svg' "$root/share/icons/hicolor/scalable/apps/caveflyer.svg" || fail "the icon is no SVG"

# The man page formats without a warning and names every option --help lists.
page=$root/share/man/man6/caveflyer.6
warnings=$(groff -man -Tascii -ww -z "$page" 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "groff warns: $warnings"
text=$(groff -man -Tascii "$page" 2>/dev/null | sed 's/.\x08//g')
for option in $("$root/bin/caveflyer" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -q -- "$option" <<<"$text" || fail "the man page does not mention $option"
done

# Installed under another prefix, the entry follows it.
DESTDIR="$work/home" cmake --install "$build" --prefix /home/player/.local >/dev/null
grep -qx 'Exec=/home/player/.local/bin/caveflyer' "$work/home/home/player/.local/share/applications/caveflyer.desktop" ||
    fail "the entry does not follow the prefix"

# The Debian package: Debian's layout for a game, the SDL library it links among its
# dependencies, and not one error or warning from lintian.
command -v cpack >/dev/null || fail "cpack is missing"
command -v dpkg-deb >/dev/null || fail "dpkg-deb is missing (package dpkg-dev)"
command -v lintian >/dev/null || fail "lintian is missing (tools/deps.sh installs it)"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1) ||
    fail "cpack -G DEB failed: $(cat "$work/cpack.log")"
deb=$(find "$work/package" -maxdepth 1 -name 'caveflyer_*.deb' | head -n 1)
[ -n "$deb" ] || fail "cpack made no .deb"
contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
expected='./usr/games/caveflyer
./usr/share/applications/caveflyer.desktop
./usr/share/doc/caveflyer/changelog.gz
./usr/share/doc/caveflyer/copyright
./usr/share/icons/hicolor/scalable/apps/caveflyer.svg
./usr/share/man/man6/caveflyer.6.gz'
files=$(dpkg-deb -c "$deb" | grep -v '^d' | awk '{ print $NF }' | sort)
[ "$files" = "$expected" ] || fail "the package holds
$files
and not
$expected"
if readelf -d "$root/bin/caveflyer" 2>/dev/null | grep -q 'libSDL2'; then
    depends=$(dpkg-deb -f "$deb" Depends)
    grep -q 'libsdl2' <<<"$depends" || fail "the package does not depend on SDL: '$depends'"
fi
dpkg-deb -x "$deb" "$work/deb"
readelf -S "$work/deb/usr/games/caveflyer" | grep -q '\.symtab' && fail "the packaged program is not stripped"
grep -qx 'Exec=/usr/games/caveflyer' "$work/deb/usr/share/applications/caveflyer.desktop" ||
    fail "the package's menu entry does not start /usr/games/caveflyer"
cmp -s <(gzip -dc "$work/deb/usr/share/man/man6/caveflyer.6.gz") "$page" ||
    fail "the packaged man page is not the installed one"
grep -q 'Permission is hereby granted' "$work/deb/usr/share/doc/caveflyer/copyright" ||
    fail "the copyright file lacks the licence"
# The code of others the program carries is named there with its own copyright files.
for needed in 'Upstream-Name: fmt' 'Upstream-Name: fast_float' 'Victor Zverovich' 'Daniel Lemire'; do
    grep -q "$needed" "$work/deb/usr/share/doc/caveflyer/copyright" || fail "the copyright file lacks '$needed'"
done
# The packaged program still runs: the stripping took only what it does not need.
"$work/deb/usr/games/caveflyer" --headless --frames 2 --dump-state "$work/state.json" ||
    fail "the packaged program does not run"
grep -q '"exit": "frames"' "$work/state.json" || fail "the packaged program wrote no state"

report=$(lintian --fail-on error,warning "$deb" 2>&1) ||
    fail "lintian does not pass the package:
$report"
if grep -E '^[EW]: ' <<<"$report"; then
    fail "lintian reports on the package"
fi
echo "install tree and package: good"
