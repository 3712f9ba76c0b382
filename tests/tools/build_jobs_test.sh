#!/usr/bin/env bash
# CAVEFLYER_JOBS reaches every build: ./play and ./test run against stand-ins for cmake,
# ctest and the package tools that only note their arguments, and every other script that
# builds asks the one place that reads the variable.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/caveflyer-jobs-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "build_jobs_test: $*" >&2; exit 1; }

mkdir "$work/bin"
for tool in cmake ctest; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$tool" "$work" >"$work/bin/$tool"
done
printf '#!/bin/sh\necho "Status: install ok installed"\n' >"$work/bin/dpkg"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/apt-get"
chmod +x "$work/bin"/*

# A copy of the tree's scripts with a stand-in game, so ./play runs nothing real.
mkdir -p "$work/tree/build" "$work/tree/tools"
cp "$root/play" "$root/test" "$work/tree/"
cp "$root/tools/deps.sh" "$work/tree/tools/"
touch "$work/tree/build/CMakeCache.txt"
printf '#!/bin/sh\nexit 0\n' >"$work/tree/build/caveflyer"
chmod +x "$work/tree/build/caveflyer"

for script in play test; do
    : >"$work/calls"
    (cd "$work/tree" && PATH="$work/bin:$PATH" CAVEFLYER_JOBS=3 "./$script" >/dev/null 2>&1) ||
        fail "./$script failed under the stand-ins"
    grep -q -- '--build' "$work/calls" || fail "./$script built nothing: $(cat "$work/calls")"
    if grep -E -- '--build|^ctest' "$work/calls" | grep -v -- '-j3' >/dev/null; then
        fail "./$script ignores CAVEFLYER_JOBS=3: $(cat "$work/calls")"
    fi
done

# A bad value stops the script before it builds anything.
: >"$work/calls"
if (cd "$work/tree" && PATH="$work/bin:$PATH" CAVEFLYER_JOBS=many ./play >/dev/null 2>"$work/err"); then
    fail "CAVEFLYER_JOBS=many was taken"
fi
grep -q CAVEFLYER_JOBS "$work/err" || fail "CAVEFLYER_JOBS=many refused without naming it"
[ ! -s "$work/calls" ] || fail "CAVEFLYER_JOBS=many still built: $(cat "$work/calls")"

# Every other build in the tree takes its job count from build_jobs.
cd "$root"
for file in tools/* measure/* tests/*/run .ci/run; do
    [ -f "$file" ] || continue
    while IFS= read -r line; do
        fail "$file builds without CAVEFLYER_JOBS: $line"
    done < <(grep -E '^ *(exec )?(cmake --build|ctest) ' "$file" | grep -v 'build_jobs' || true)
done
grep -q 'CAVEFLYER_JOBS' setup.py || fail "setup.py ignores CAVEFLYER_JOBS"
echo "build_jobs_test: ok"
