#!/usr/bin/env bash
# Builds everything: the host programs in build/bin, the DOS programs in
# build/dos (and build/dos386, see platform/dos/CMakeLists.txt) and the
# tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
# Every option it needs is set, so that a build/ configured otherwise
# before (host only, say) still gets the DOS programs and the tests.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_DOS=ON -DBUILD_TESTING=ON \
      -DSANITIZE=OFF -DFUZZ=OFF -DBUILD_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"
echo "built: build/bin/batrun build/bin/dirback build/bin/dirpush"
ls build/dos/*.COM build/dos386/*.COM 2>/dev/null | sed 's/^/built: /'
