#!/usr/bin/env bash
# Builds everything: the host programs in build/bin and the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
echo "built: build/bin/batrun build/bin/dirback"
