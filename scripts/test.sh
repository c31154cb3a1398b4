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
set -euo pipefail
cd "$(dirname "$0")/.."
ctest_only=0
case "${1:-}" in
    --ctest-only) ctest_only=1 ;;
    "") ;;
    *) echo "usage: scripts/test.sh [--ctest-only]" >&2; exit 2 ;;
esac

bash scripts/build.sh
(cd build && ctest --output-on-failure --no-tests=error -j"$(nproc)")
# A test that skips, or leaves a part out, says why in its output, which
# CTest shows only for failures: show those lines from its log.
awk '/^[0-9]+\/[0-9]+ Test: / { test = $3 }
     /^skipped/ { print "skipped in " test ": " substr($0, index($0, ":") + 2) }' \
    build/Testing/Temporary/LastTest.log
if [ "$ctest_only" = 1 ]; then
    exit 0
fi

# The host part must build with any C++17 compiler; the .COM programs need
# GNU g++ and are left out.
echo "== host programs and unit tests built with clang"
CXX=clang++ cmake -S . -B build/clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_DOS=OFF >/dev/null
cmake --build build/clang -j"$(nproc)"
(cd build/clang && ctest --output-on-failure --no-tests=error -j"$(nproc)" -E 'host_reliability|shell_function|install_and_manual_pages')

echo "== again under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON >/dev/null
cmake --build build/sanitize -j"$(nproc)"
(cd build/sanitize && ctest --output-on-failure --no-tests=error -j"$(nproc)")

echo "== fuzzing, ${FUZZ_RUNS:=50000} runs a target"
CXX=clang++ cmake -S . -B build/fuzz -DFUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz -j"$(nproc)"
for target in pop read_line words streams; do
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
        exit 1
    fi
done
