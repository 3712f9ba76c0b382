#!/usr/bin/env bash
# What each use of the tree needs, as lists of Debian packages, and one function that
# installs what is missing from the lists it is given. Source it, then for example:
#   install_deps play          what ./play needs to build and run the game
#   install_deps play test     what ./test and CI need on top: test, benchmark and fuzz tools
#   install_deps web           what ./play --web needs to build the browser version
# Run it instead of sourcing it to see what would be installed, without installing:
#   tools/deps.sh --dry-run play test web
# A new list is one line here: CAVEFLYER_DEPS_<name>=(packages...).
# Elsewhere than on Debian it names what to install and checks only the basic tools.

# The game and its window: the compiler and CMake, SDL2, Xlib for the window's X error
# handlers, libfmt-dev and libfast-float-dev for number text where a standard library
# lacks it, and zlib for the PNG files' deflate.
CAVEFLYER_DEPS_play=(cmake g++ make pkg-config libsdl2-dev libx11-dev libfmt-dev libfast-float-dev zlib1g-dev)
# GoogleTest and Google Benchmark; clang and its runtime libraries for libFuzzer (clang only
# recommends them); time for the peak memory in measure/measure; desktop-file-utils,
# groff-base, dpkg-dev and lintian: the install test checks the menu entry, the man page and
# the Debian package; xvfb, xauth and x11-utils: the window is tested on a bare X server,
# by its real geometry; python3 runs the README's examples.
CAVEFLYER_DEPS_test=(libgtest-dev libbenchmark-dev clang libclang-rt-dev time desktop-file-utils groff-base
                     dpkg-dev lintian xvfb xauth x11-utils python3)
# The Python module and its tests: pybind11 for Debian's python3, numpy, pytest, and venv
# with setuptools and pip for the offline `pip install --no-build-isolation .`.
CAVEFLYER_DEPS_test+=(python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-venv
                      python3-setuptools python3-pip)
# The baseline trainer, its plots and progress bar, and play spread over a cluster: PyTorch,
# matplotlib, tqdm, Dask's distributed scheduler and h5py for the episodes' arrays. Only the
# tests and training use them, never the game.
CAVEFLYER_DEPS_agents=(python3-torch python3-matplotlib python3-tqdm python3-distributed python3-h5py)
# The browser build: Debian's emscripten, the header-only libraries it compiles in, and
# dpkg-dev for `apt-get source` (zlib's source package, built with emcc).
CAVEFLYER_DEPS_web=(cmake make emscripten libfmt-dev libfast-float-dev dpkg-dev)
# What the browser tests run on: Chromium and npm (npm is its own package with some builds
# of nodejs and part of others, so it is added below only where the command is missing).
CAVEFLYER_DEPS_webtest=(chromium)
# measure/annotate-web: perf, to see the machine code the browser made of the program.
CAVEFLYER_DEPS_profile=(linux-perf)
# The Windows build: the MinGW-w64 cross compiler (posix threads), Wine to run its tests
# and measure it, zip for the archive, dpkg-dev for `apt-get source` (SDL2's and zlib's
# source packages), googletest's sources to cross-build the tests, xvfb and xauth for the window
# under Wine.
CAVEFLYER_DEPS_windows=(cmake make g++ g++-mingw-w64-x86-64-posix wine64 zip dpkg-dev googletest
                        libfmt-dev libfast-float-dev xvfb xauth x11-utils xdotool)

# install_deps LIST...: installs the packages of the named lists that are not installed.
# With CAVEFLYER_DRY_RUN=1 it only prints them, and what apt-get would pull in with them.
install_deps() {
    local wanted=() name p
    for name in "$@"; do
        if ! [[ $name =~ ^[a-z0-9_]+$ ]] || ! declare -p "CAVEFLYER_DEPS_$name" >/dev/null 2>&1; then
            echo "install_deps: no package list named '$name'" >&2
            return 2
        fi
        local ref="CAVEFLYER_DEPS_$name[@]"
        wanted+=("${!ref}")
        if [ "$name" = webtest ] && ! command -v npm >/dev/null 2>&1; then
            wanted+=(npm)
        fi
    done

    if ! command -v dpkg >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
        local missing=() tool
        for tool in cmake c++ make; do
            command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
        done
        echo "This is not a Debian system: install the equivalents of these yourself: $(printf '%s\n' "${wanted[@]}" | sort -u | tr '\n' ' ')" >&2
        if [ "${#missing[@]}" -ne 0 ]; then
            echo "missing now: ${missing[*]}" >&2
            return 1
        fi
        return 0
    fi

    local missing=()
    for p in $(printf '%s\n' "${wanted[@]}" | sort -u); do
        # dpkg -s also knows removed packages; only "install ok installed" counts.
        dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed' || missing+=("$p")
    done
    if [ "${CAVEFLYER_DRY_RUN:-}" = 1 ]; then
        echo "lists: $*"
        echo "would install: ${missing[*]:-(nothing, all installed)}"
        if [ "${#missing[@]}" -ne 0 ]; then
            # -s only simulates: it needs no root and changes nothing.
            apt-get -s -o Debug::NoLocking=1 install --no-install-recommends "${missing[@]}" 2>&1 |
                sed -n 's/^Inst \([^ ]*\).*/  with \1/p'
        fi
        return 0
    fi
    [ "${#missing[@]}" -ne 0 ] || return 0
    echo "Installing missing packages (for $*): ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    # Others may be installing on the same machine: wait for their lock rather than fail.
    local apt=("${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600)
    "${apt[@]}" update >&2
    DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y --no-install-recommends "${missing[@]}" >&2
}

# Everything ./test and CI build: the game and all its test tools.
ensure_build_deps() {
    install_deps play test agents
}

# Configures `dir` as a Release build unless it is configured already; further
# arguments go to cmake.
configure_once() {
    local dir=$1
    shift
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$CAVEFLYER_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >&2
    fi
}

# Like configure_once, and also reconfigures a build that exists when one of the given
# -DNAME=VALUE settings differs from its cache (./test turning the tests on in a build
# that ./play made).
configure_with() {
    local dir=$1 arg name value
    shift
    if [ -f "$dir/CMakeCache.txt" ]; then
        for arg in "$@"; do
            [[ $arg =~ ^-D([A-Za-z0-9_]+)(:[A-Z]+)?=(.*)$ ]] || continue
            name=${BASH_REMATCH[1]} value=${BASH_REMATCH[3]}
            if ! grep -qx "$name:[A-Z]*=$value" "$dir/CMakeCache.txt"; then
                cmake -S "$CAVEFLYER_ROOT" -B "$dir" "$@" >&2
                return
            fi
        done
        return 0
    fi
    configure_once "$dir" "$@"
}

CAVEFLYER_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# How many jobs a build (and ctest) runs at once: CAVEFLYER_JOBS when it is set, else one
# per core. A machine shared with others sets it lower. A bad value stops the script here,
# before anything is built.
if [ -n "${CAVEFLYER_JOBS:-}" ] && ! [[ $CAVEFLYER_JOBS =~ ^[1-9][0-9]*$ ]]; then
    echo "CAVEFLYER_JOBS must be a whole number above 0, got '$CAVEFLYER_JOBS'" >&2
    exit 2
fi
build_jobs() {
    echo "${CAVEFLYER_JOBS:-$(nproc)}"
}

# The browser build's packages; with "tests", also what the browser tests run on and the
# tests' npm packages (puppeteer-core, which must never fetch a browser of its own).
ensure_web_deps() {
    if [ "${1:-}" = tests ]; then
        install_deps web webtest
    else
        install_deps web
    fi
    # Debian's emcc finds its node modules only through NODE_PATH.
    export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
    if [ "${1:-}" = tests ] && [ "${CAVEFLYER_DRY_RUN:-}" != 1 ]; then
        local web="$CAVEFLYER_ROOT/tests/web"
        if [ ! -d "$web/node_modules/puppeteer-core" ] || [ "$web/package-lock.json" -nt "$web/node_modules" ]; then
            echo "Installing the browser tests' npm packages" >&2
            (cd "$web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund >&2)
            touch "$web/node_modules"
        fi
    fi
}

# Configures the browser build (once) and builds it: the page's files go to build-web/,
# the build system's own to build-emscripten/, so build-web/ can be published as it is.
build_web() {
    local site="$CAVEFLYER_ROOT/build-web" dir="$CAVEFLYER_ROOT/build-emscripten"
    # Debian's emcc finds its node modules only through NODE_PATH.
    case ":${NODE_PATH:-}:" in *:/usr/share/nodejs:*) ;; *) export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}" ;; esac
    # A build-web/ that still holds a build tree of its own comes from before the split.
    if [ -f "$site/CMakeCache.txt" ]; then rm -rf "$site"; fi
    # zlib for the PNG writer, built with emcc from Debian's source package (emscripten's
    # own port would be downloaded).
    local zlib="$dir/zlib"
    build_zlib "$zlib" emcc emar
    if [ ! -f "$dir/CMakeCache.txt" ] || ! grep -q "^ZLIB_LIBRARY:[A-Z]*=$zlib/install/lib/libz.a\$" "$dir/CMakeCache.txt"; then
        emcmake cmake -S "$CAVEFLYER_ROOT" -B "$dir" -DCAVEFLYER_WEB=ON -DCMAKE_BUILD_TYPE=Release \
            -DCAVEFLYER_WEB_SITE="$site" -DZLIB_INCLUDE_DIR="$zlib/install/include" \
            -DZLIB_LIBRARY="$zlib/install/lib/libz.a" >&2
    fi
    cmake --build "$dir" -j"$(build_jobs)" >&2
}

# The Windows build's packages.
ensure_windows_deps() {
    install_deps windows
}

# Whether this machine can make and run the Windows build without installing anything.
have_windows_tools() {
    command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 && [ -x /usr/lib/wine/wine64 ] &&
        [ -d /usr/src/googletest ] && command -v zip >/dev/null 2>&1 && command -v dpkg-source >/dev/null 2>&1
}

# The deb-src twin of every deb entry this machine uses, one-line and deb822 alike, so
# the source comes from wherever the machine's packages come from, without touching its
# own apt configuration.
derive_source_entries() {
    local apt=$1 file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] && sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "$file"
    done >"$apt/sources.list"
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        # Paragraph by paragraph: a stanza whose types include deb comes out as deb-src.
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             {
                 n = split($0, lines, "\n"); binary = 0
                 for (i = 1; i <= n; ++i)
                     if (lines[i] ~ /^Types:/) {
                         m = split(substr(lines[i], 7), types, /[[:space:]]+/)
                         for (j = 1; j <= m; ++j) if (types[j] == "deb") binary = 1
                         lines[i] = "Types: deb-src"
                     }
                 if (!binary) next
                 for (i = 1; i <= n; ++i) printf "%s\n", lines[i]
                 printf "\n"
             }' "$file"
    done >"$apt/sources.list.d/derived.sources"
    grep -q '^deb-src\|^Types: deb-src' "$apt/sources.list" "$apt/sources.list.d/derived.sources"
}

# fetch_debian_source DIR PACKAGE[=VERSION]: Debian's source package, unpacked into DIR/src,
# with `apt-get source` under a private apt configuration in DIR/apt (the machine's own
# is not touched). Needs dpkg-dev.
fetch_debian_source() {
    local dir=$1 package=$2 apt="$1/apt"
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$dir/src"
    if ! derive_source_entries "$apt"; then
        echo "caveflyer: no deb entries in this machine's apt sources to fetch ${package%%=*}'s source from" >&2
        return 1
    fi
    local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
                   -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
                   -o "APT::Sandbox::User=$(id -un)")
    apt-get "${options[@]}" update >&2
    (cd "$dir/src" && apt-get "${options[@]}" source --only-source "$package" >&2)
}

# build_zlib DIR CC AR: zlib as a static library for the compiler CC (the web's emcc, the
# Windows cross compiler), from Debian's source package at the release's own version (as
# SDL2's, pinned: the security archive need not carry sources), made once: DIR/install/include
# holds zlib.h and zconf.h, DIR/install/lib/libz.a the library, and
# DIR/install/share/licenses/zlib its copyright file and the source's name. Only its core is built:
# the compression and decompression code, not the gz file functions.
CAVEFLYER_ZLIB_SOURCE=1:1.2.13.dfsg-1
build_zlib() {
    local dir=$1 cc=$2 ar=$3 tree="" candidate file objects=()
    if [ -f "$dir/install/lib/libz.a" ]; then
        return 0
    fi
    for candidate in "$dir"/src/zlib-*/; do [ -f "$candidate/zlib.h" ] && tree=$candidate; done
    if [ -z "$tree" ]; then
        echo "caveflyer: fetching zlib's Debian source package" >&2
        fetch_debian_source "$dir" "zlib=$CAVEFLYER_ZLIB_SOURCE"
        for candidate in "$dir"/src/zlib-*/; do [ -f "$candidate/zlib.h" ] && tree=$candidate; done
        [ -n "$tree" ] || { echo "caveflyer: zlib's source package holds no zlib.h" >&2; return 1; }
    fi
    echo "caveflyer: building zlib with $cc" >&2
    mkdir -p "$dir/objects" "$dir/install/include" "$dir/install/lib"
    for file in adler32 compress crc32 deflate infback inffast inflate inftrees trees uncompr zutil; do
        "$cc" -O2 -c "$tree/$file.c" -I"$tree" -o "$dir/objects/$file.o"
        objects+=("$dir/objects/$file.o")
    done
    "$ar" rcs "$dir/install/lib/libz.a.part" "${objects[@]}"
    cp "$tree/zlib.h" "$tree/zconf.h" "$dir/install/include/"
    # Its licence for the notices of a build that links it in, with the source's name.
    mkdir -p "$dir/install/share/licenses/zlib"
    cp "$tree/debian/copyright" "$dir/install/share/licenses/zlib/copyright"
    echo "Debian's source package zlib $CAVEFLYER_ZLIB_SOURCE" >"$dir/install/share/licenses/zlib/source"
    mv "$dir/install/lib/libz.a.part" "$dir/install/lib/libz.a"
}

# Run, not sourced: tools/deps.sh [--dry-run] LIST...
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    if [ "${1:-}" = --dry-run ]; then
        export CAVEFLYER_DRY_RUN=1
        shift
    fi
    if [ "$#" -eq 0 ]; then
        echo "usage: tools/deps.sh [--dry-run] LIST...   (lists: $(compgen -v CAVEFLYER_DEPS_ | sed 's/CAVEFLYER_DEPS_//' | tr '\n' ' '))" >&2
        exit 2
    fi
    install_deps "$@"
fi
