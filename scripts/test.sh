#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests on the simulated
# DOS, the end-to-end tests of the host programs and of the DOS programs in
# DOSBox; then the host programs and unit tests built with clang; then the
# host tests again under AddressSanitizer and UndefinedBehaviorSanitizer;
# then each fuzz target for a bounded number of runs, starting from the
# inputs kept in tests/fuzz.
#
#   --ctest-only   builds and runs the CTest tests only (no clang,
#                  sanitizer or fuzz runs)
#
# Every stage runs, also after one has failed, so that one red stage does
# not hide the others; the script ends with exit status 1, naming the
# failed stages, when any failed, and 0 otherwise.
set -uo pipefail
cd "$(dirname "$0")/.."
ctest_only=0
case "${1:-}" in
    --ctest-only) ctest_only=1 ;;
    "") ;;
    *) echo "usage: scripts/test.sh [--ctest-only]" >&2; exit 2 ;;
esac

failed=()

# stage NAME COMMAND...: runs the command, noting NAME when it fails.
stage() {
    local name=$1
    shift
    "$@" || { echo "FAILED: $name"; failed+=("$name"); }
}

# The end: the failed stages, and the exit status that says whether any.
finish() {
    if [ ${#failed[@]} -gt 0 ]; then
        echo "failed stages: ${failed[*]}"
        exit 1
    fi
    exit 0
}

# Without the build nothing else can run.
bash scripts/build.sh || { echo "FAILED: build"; exit 1; }
stage "ctest" bash -c 'cd build && ctest --output-on-failure --no-tests=error -j"$(nproc)"'
# A test that skips, or leaves a part out, says why in its output, which
# CTest shows only for failures: show those lines from its log.
awk '/^[0-9]+\/[0-9]+ Test: / { test = $3 }
     /^skipped/ { print "skipped in " test ": " substr($0, index($0, ":") + 2) }' \
    build/Testing/Temporary/LastTest.log
if [ "$ctest_only" = 1 ]; then
    finish
fi

# The host part must build with any C++17 compiler; the .COM programs need
# GNU g++ and are left out.
clang_stage() {
    CXX=clang++ cmake -S . -B build/clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_DOS=OFF >/dev/null &&
        cmake --build build/clang -j"$(nproc)" &&
        (cd build/clang && ctest --output-on-failure --no-tests=error -j"$(nproc)" -E 'host_reliability|shell_function|install_and_manual_pages')
}
echo "== host programs and unit tests built with clang"
stage "clang" clang_stage

sanitize_stage() {
    cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON >/dev/null &&
        cmake --build build/sanitize -j"$(nproc)" &&
        (cd build/sanitize && ctest --output-on-failure --no-tests=error -j"$(nproc)")
}
echo "== again under AddressSanitizer and UndefinedBehaviorSanitizer"
stage "sanitizers" sanitize_stage

echo "== fuzzing, ${FUZZ_RUNS:=50000} runs a target"
fuzz_ready=1
{ CXX=clang++ cmake -S . -B build/fuzz -DFUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
    cmake --build build/fuzz -j"$(nproc)"; } || { echo "FAILED: fuzz build"; failed+=("fuzz build"); fuzz_ready=0; }
for target in pop read_line words streams; do
    [ "$fuzz_ready" = 1 ] || break
    corpus=$(mktemp -d)
    seeds=(tests/fuzz/corpus/$target)
    [ -d tests/fuzz/regressions/$target ] && seeds+=(tests/fuzz/regressions/$target)
    # The fuzzer's own exit status decides, not the filter's: it is taken
    # before anything else can run and replace it.
    status=0
    build/fuzz/fuzz/fuzz_$target -runs="$FUZZ_RUNS" -max_len=2048 -artifact_prefix=build/fuzz/ \
        "$corpus" "${seeds[@]}" > build/fuzz/fuzz_$target.log 2>&1 || status=$?
    grep -E 'DONE|Done|ERROR|SUMMARY' build/fuzz/fuzz_$target.log || true
    rm -rf "$corpus"
    if [ "$status" -ne 0 ]; then
        echo "fuzz_$target found a fault: see build/fuzz/fuzz_$target.log and build/fuzz/crash-*"
        failed+=("fuzz_$target")
    fi
done
finish
