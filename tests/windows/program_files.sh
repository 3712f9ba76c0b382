#!/usr/bin/env bash
# The Windows programs and the players' archive, checked from outside: each program is one
# 64-bit file that loads only Windows' own DLLs, caveflyer.exe a window program and
# caveflyer.com a console one, both carrying the icon, the version and the manifest (per-
# monitor DPI awareness); the archive holds the two, the read-me and the licence, in a
# folder of its own name, with the notices of the libraries linked in.
#   tests/windows/program_files.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
objdump=x86_64-w64-mingw32-objdump
failed=0
fail() {
    echo "FAIL  $*"
    failed=1
}

# What a Windows installation has without anything of ours beside the program.
system_dlls='^(advapi32|gdi32|imm32|kernel32|msvcrt|ole32|oleaut32|setupapi|shell32|user32|version|winmm|dinput8|dxgi|d3d9|d3d11|hid|cfgmgr32|ws2_32|bcrypt|shlwapi|uxtheme|dwmapi)\.dll$'
for program in caveflyer.exe caveflyer.com; do
    path="$build/$program"
    [ -f "$path" ] || { fail "$program was not built"; continue; }
    headers=$("$objdump" -p "$path")
    grep -q '^Magic[[:space:]]*020b' <<<"$headers" || fail "$program is not a 64-bit program"
    while read -r dll; do
        grep -Eqi "$system_dlls" <<<"$dll" || fail "$program needs $dll, which Windows does not have"
    done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
    want=$([ "$program" = caveflyer.exe ] && echo "Windows GUI" || echo "Windows CUI")
    grep -q "^Subsystem.*($want)" <<<"$headers" || fail "$program is not a $want program"
    # The resource types at the top of the table: 3 icon, 14 icon group, 16 version, 24 manifest.
    types=$(sed -n '/The .rsrc Resource Directory section/,/^$/p' <<<"$headers" |
            sed -n 's/^0[0-9a-f][0-9a-f]   Entry: ID: 0x0*\([0-9a-f]*\),.*/\1/p' | tr '\n' ' ')
    for type in 3 e 10 18; do
        [[ " $types" == *" $type "* ]] || fail "$program lacks resource type 0x$type (has: $types)"
    done
    grep -aq '<dpiAwareness[^>]*>PerMonitorV2</dpiAwareness>' "$path" || fail "$program's manifest is not per-monitor DPI-aware"
done

archive="$build/caveflyer-$version-windows-x64.zip"
if [ ! -f "$archive" ]; then
    fail "$archive was not made"
else
    listing=$(unzip -Z1 "$archive" | sort | tr '\n' ' ')
    folder="caveflyer-$version-windows-x64"
    expected="$folder/ $folder/LICENSE.txt $folder/README.txt $folder/THIRD-PARTY-NOTICES.txt $folder/caveflyer.com $folder/caveflyer.exe "
    [ "$listing" = "$expected" ] || fail "the archive holds: $listing; expected: $expected"
    readme=$(unzip -p "$archive" "$folder/README.txt")
    grep -q $'\r$' <<<"$readme" || fail "the read-me has no Windows line endings"
    grep -q 'APPDATA%\\caveflyer\\settings' <<<"$readme" || fail "the read-me does not say where the settings go"
    # The notices of every library linked in, each licence quoted from the source built.
    notices=$(unzip -p "$archive" "$folder/THIRD-PARTY-NOTICES.txt")
    grep -q $'\r$' <<<"$notices" || fail "the notices have no Windows line endings"
    for needed in 'Sam Lantinga' 'SDL2 (.*libsdl2 [0-9]' 'zlib (.*source package zlib [0-9]' 'Jean-loup Gailly' \
                  'winpthreads' 'GCC RUNTIME LIBRARY EXCEPTION' 'libstdc++' 'fmt (' 'fast_float ('; do
        grep -q "$needed" <<<"$notices" || fail "the notices lack '$needed'"
    done
    cmp -s <(unzip -p "$archive" "$folder/caveflyer.exe") "$build/caveflyer.exe" || fail "the archive's caveflyer.exe is not the one built"
fi
[ "$failed" -eq 0 ] && echo "pass  programs and archive"
[ "$failed" -eq 0 ]
