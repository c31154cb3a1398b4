#!/usr/bin/env bash
# Installs what the build and the tests need, where it is missing.
set -euo pipefail

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v ld >/dev/null || need+=(binutils)
command -v python3 >/dev/null || need+=(python3)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
if [ "${NEED_DOSBOX:-1}" = 1 ]; then
    command -v dosbox >/dev/null || need+=(dosbox)
    command -v nasm >/dev/null || need+=(nasm)
fi

if [ ${#need[@]} -gt 0 ]; then
    echo "installing: ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${need[@]}" >/dev/null
fi
