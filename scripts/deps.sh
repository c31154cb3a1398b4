#!/usr/bin/env bash
# Installs what the build and the tests need, where it is missing.
set -euo pipefail

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v ld >/dev/null || need+=(binutils)
command -v python3 >/dev/null || need+=(python3)
# The Open Watcom kit beside the repository is an xz-compressed tarball.
command -v xz >/dev/null || need+=(xz-utils)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -x /usr/bin/time ] || need+=(time)
command -v groff >/dev/null || need+=(groff-base)
command -v man >/dev/null || need+=(man-db)
# The shell functions are tested in an interactive bash and zsh under tmux,
# and in Debian's package of every other shell they serve; bash's
# completion as bash-completion loads it.
command -v zsh >/dev/null || need+=(zsh)
command -v tmux >/dev/null || need+=(tmux)
command -v dash >/dev/null || need+=(dash)
command -v busybox >/dev/null || need+=(busybox)
command -v mksh >/dev/null || need+=(mksh)
command -v ksh >/dev/null || need+=(ksh)
command -v yash >/dev/null || need+=(yash)
command -v fish >/dev/null || need+=(fish)
[ -r /usr/share/bash-completion/bash_completion ] || need+=(bash-completion)
# What the host reliability tests trace the programs with and become
# an unprivileged user with.
command -v strace >/dev/null || need+=(strace)
command -v setpriv >/dev/null || need+=(util-linux)
# The Debian package's dependencies are found by dpkg-shlibdeps; CI
# checks the package with lintian.
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
if [ "${NEED_LINTIAN:-0}" = 1 ]; then
    command -v lintian >/dev/null || need+=(lintian)
fi
if [ "${NEED_DOSBOX:-1}" = 1 ]; then
    command -v dosbox >/dev/null || need+=(dosbox)
    command -v nasm >/dev/null || need+=(nasm)
    command -v mformat >/dev/null || need+=(mtools)
    # FreeDOS, a real DOS kernel, boots under QEMU for its own test.
    command -v qemu-system-i386 >/dev/null || need+=(qemu-system-x86)
fi

# libFuzzer comes with clang's run-time libraries.
if [ "${NEED_FUZZER:-1}" = 1 ]; then
    probe=$(mktemp -d)
    printf '#include <stddef.h>\n#include <stdint.h>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }\n' > "$probe/f.cpp"
    if ! clang++ -fsanitize=fuzzer "$probe/f.cpp" -o "$probe/f" >/dev/null 2>&1; then
        need+=(clang libclang-rt-14-dev)
    fi
    rm -rf "$probe"
fi

if [ ${#need[@]} -gt 0 ]; then
    echo "installing: ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${need[@]}" >/dev/null
fi
