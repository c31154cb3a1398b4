#!/usr/bin/env bash
# Builds everything: the host programs in build/bin, the DOS programs in
# build/dos (and build/dos386) and the tests.  Where the Open Watcom kit is
# kept beside the repository (../shared/tools/openwatcom), it is unpacked
# into build/ow first, and the DOS programs are built as 8086 code with it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
kit=../shared/tools/openwatcom
if [ -f "$kit/unpack.sh" ] && ! command -v wpp >/dev/null; then
    sh "$kit/unpack.sh" build/ow >/dev/null
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
echo "built: build/bin/batrun build/bin/dirback build/bin/dirpush"
ls build/dos/*.COM build/dos386/*.COM 2>/dev/null | sed 's/^/built: /'
