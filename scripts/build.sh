#!/usr/bin/env bash
# Builds everything: the host programs in build/bin, the DOS programs in
# build/dos (and build/dos386, see platform/dos/CMakeLists.txt) and the
# tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
echo "built: build/bin/batrun build/bin/dirback build/bin/dirpush"
ls build/dos/*.COM build/dos386/*.COM 2>/dev/null | sed 's/^/built: /'
