#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests on the simulated DOS
# and the end-to-end tests of the host programs, then all of them again
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh
(cd build && ctest --output-on-failure -j"$(nproc)")

echo "== again under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON >/dev/null
cmake --build build/sanitize -j"$(nproc)"
(cd build/sanitize && ctest --output-on-failure -j"$(nproc)")
