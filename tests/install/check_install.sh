#!/usr/bin/env bash
# The install tree as a packager makes it (DESTDIR), and the Debian package from CPack:
# the program, the menu entry, the icon and the man page, each where a desktop finds it.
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

# The Debian package holds the same files and depends on the SDL library it links.
if command -v cpack >/dev/null && command -v dpkg-deb >/dev/null; then
    (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null) ||
        fail "cpack -G DEB failed"
    deb=$(find "$work/package" -maxdepth 1 -name 'caveflyer_*.deb' | head -n 1)
    [ -n "$deb" ] || fail "cpack made no .deb"
    contents=$(dpkg-deb -c "$deb")
    for f in ./usr/bin/caveflyer ./usr/share/applications/caveflyer.desktop \
             ./usr/share/icons/hicolor/scalable/apps/caveflyer.svg ./usr/share/man/man6/caveflyer.6; do
        grep -q " $f\$" <<<"$contents" || fail "the package lacks $f"
    done
    if readelf -d "$root/bin/caveflyer" 2>/dev/null | grep -q 'libSDL2'; then
        depends=$(dpkg-deb -f "$deb" Depends)
        grep -q 'libsdl2' <<<"$depends" || fail "the package does not depend on SDL: '$depends'"
    fi
fi
echo "install tree and package: good"
