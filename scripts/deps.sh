# Build dependencies, shared by ./test, ./play and CI. Source it, then call ensure_build_deps.
# Installs what is missing on Debian-like systems; elsewhere names what is missing and stops.

# libclang-rt-dev: clang's runtime libraries, which libFuzzer needs (clang only recommends them);
# time: peak memory for scripts/measure; desktop-file-utils, groff-base and dpkg-dev: the
# install test checks the menu entry and the man page and builds the Debian package;
# xvfb and xauth: full screen and a lost display are tested on a bare X server;
# libx11-dev: the window's X error handlers.
CAVEFLYER_DEB_PACKAGES=(cmake g++ clang libclang-rt-dev make libgtest-dev libbenchmark-dev libsdl2-dev pkg-config time
                        desktop-file-utils groff-base dpkg-dev xvfb xauth libx11-dev)
# libfmt-dev and libfast-float-dev: number text where a standard library lacks it.
CAVEFLYER_DEB_PACKAGES+=(libfmt-dev libfast-float-dev)
# The Python module, its tests and its offline install: pybind11 for Debian's python3, numpy,
# pytest, and venv with setuptools for `pip install --no-build-isolation .`.
CAVEFLYER_DEB_PACKAGES+=(python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-venv
                         python3-setuptools python3-pip)

ensure_build_deps() {
    if command -v dpkg >/dev/null 2>&1 && command -v apt-get >/dev/null 2>&1; then
        local missing=() p
        for p in "${CAVEFLYER_DEB_PACKAGES[@]}"; do
            # dpkg -s also knows removed packages; only "install ok installed" counts.
            if ! dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed'; then
                missing+=("$p")
            fi
        done
        if [ "${#missing[@]}" -eq 0 ]; then
            return 0
        fi
        echo "Installing missing build dependencies: ${missing[*]}" >&2
        local sudo=()
        if [ "$(id -u)" -ne 0 ]; then
            sudo=(sudo)
        fi
        "${sudo[@]}" apt-get update >&2
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" >&2
        return 0
    fi

    # Not Debian: check what can be checked without a package manager.
    local missing=() tool lib
    for tool in cmake g++ clang++ make pkg-config; do
        command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
    done
    if command -v pkg-config >/dev/null 2>&1; then
        for lib in gtest benchmark sdl2; do
            pkg-config --exists "$lib" || missing+=("$lib (development files)")
        done
    fi
    if [ "${#missing[@]}" -ne 0 ]; then
        echo "This is not a Debian system; install these yourself, then retry:" >&2
        printf '  %s\n' "${missing[@]}" >&2
        return 1
    fi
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

CAVEFLYER_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The browser build: Debian's emscripten, and the header-only libraries it compiles in.
# With "tests", also what the browser tests run on: Chromium, npm and the tests' npm
# packages (puppeteer-core, which must never fetch a browser of its own).
CAVEFLYER_WEB_PACKAGES=(cmake make emscripten libfmt-dev libfast-float-dev)
CAVEFLYER_WEB_TEST_PACKAGES=(chromium)

ensure_web_deps() {
    local wanted=("${CAVEFLYER_WEB_PACKAGES[@]}")
    if [ "${1:-}" = tests ]; then
        wanted+=("${CAVEFLYER_WEB_TEST_PACKAGES[@]}")
        # npm comes with some builds of nodejs and as a package of its own with others.
        command -v npm >/dev/null 2>&1 || wanted+=(npm)
    fi
    if command -v dpkg >/dev/null 2>&1 && command -v apt-get >/dev/null 2>&1; then
        local missing=() p
        for p in "${wanted[@]}"; do
            dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed' || missing+=("$p")
        done
        if [ "${#missing[@]}" -ne 0 ]; then
            echo "Installing missing web build dependencies: ${missing[*]}" >&2
            local sudo=()
            [ "$(id -u)" -eq 0 ] || sudo=(sudo)
            "${sudo[@]}" apt-get update >&2
            DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" >&2
        fi
    else
        local tool
        for tool in cmake emcc emcmake; do
            command -v "$tool" >/dev/null 2>&1 || { echo "install $tool (emscripten) first" >&2; return 1; }
        done
    fi
    # Debian's emcc finds its node modules only through NODE_PATH.
    export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
    if [ "${1:-}" = tests ]; then
        local web="$CAVEFLYER_ROOT/tests/web"
        if [ ! -d "$web/node_modules/puppeteer-core" ] || [ "$web/package-lock.json" -nt "$web/node_modules" ]; then
            echo "Installing the browser tests' npm packages" >&2
            (cd "$web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund >&2)
            touch "$web/node_modules"
        fi
    fi
}

# Configures build-web/ for the browser (once) and builds it.
build_web() {
    local dir="$CAVEFLYER_ROOT/build-web"
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        emcmake cmake -S "$CAVEFLYER_ROOT" -B "$dir" -DCAVEFLYER_WEB=ON -DCMAKE_BUILD_TYPE=Release >&2
    fi
    cmake --build "$dir" -j"$(nproc)" >&2
}
