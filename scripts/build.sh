#!/usr/bin/env bash
# Builds everything: the host programs in build/bin, the DOS programs in
# build/dos (and build/dos386, see platform/dos/CMakeLists.txt) and the
# tests, and says which DOS build it made.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
# Every option it needs is set, so that a build/ configured otherwise
# before (host only, say) still gets the DOS programs and the tests.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_DOS=ON -DBUILD_TESTING=ON \
      -DSANITIZE=OFF -DFUZZ=OFF -DBUILD_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"
echo "built: build/bin/batrun build/bin/dirback build/bin/dirpush"
# Which DOS build was made: the 8086 build needs Open Watcom, the 386
# build only g++; GNU ld leaves an ELF image beside each .COM it links.
if [ -f build/dos/BATRUN.COM ] && [ ! -f build/dos/BATRUN.elf ]; then
    echo "built: build/dos/{BATRUN,DIRBACK,DIRPUSH}.COM, the 8086 build (Open Watcom), packed in build/dos/BATUTILS.ZIP and .IMA"
    if [ -f build/dos386/BATRUN.COM ]; then
        echo "built: build/dos386/{BATRUN,DIRBACK,DIRPUSH}.COM, the 386 build (g++)"
    fi
elif [ -f build/dos/BATRUN.COM ]; then
    echo "built: build/dos/{BATRUN,DIRBACK,DIRPUSH}.COM, the 386 build (g++), packed in build/dos/BATUTILS.ZIP and .IMA"
    echo "note: these DOS programs need an 80386 or later. The 8086 build needs Open Watcom v2's wpp and"
    echo "      wlink: from the kit in ../shared/tools/openwatcom beside this checkout, which the build"
    echo "      unpacks itself, or from an Open Watcom v2 install (https://github.com/open-watcom/open-watcom-v2),"
    echo "      its binl64 folder on PATH, e.g. PATH=/opt/watcom/binl64:\$PATH bash scripts/build.sh"
else
    echo "built: no DOS programs (they need GNU g++ as CMake's C++ compiler)"
fi
