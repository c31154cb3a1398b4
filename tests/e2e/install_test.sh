#!/usr/bin/env bash
# cmake --install puts the programs in bin/, stripped and hardened, the
# manual pages in share/man/man1/, the shell functions, fish's functions
# and each shell's completion and the licence in share/; the pages format
# without a warning and carry the version in their header; README and the
# licence go to share/doc.  In a ~/.local install bash, zsh and fish find
# the functions and the completion as README says.  The Debian package
# holds what Debian wants where it wants it.
# Usage: install_test.sh BUILD_DIR VERSION
set -u
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
passed=0 failed=0
result() {
    if [ "$1" = ok ]; then passed=$((passed + 1)); echo "ok   $2"; else failed=$((failed + 1)); echo "FAIL $2"; fi
}

cmake --install "$1" --prefix "$prefix" >/dev/null
for f in bin/batrun bin/dirback bin/dirpush; do
    [ -x "$prefix/$f" ] && result ok "installed $f" || result fail "installed $f"
    # A stripped program has no symbol table left.
    if [ -f "$prefix/$f" ] && ! readelf -S "$prefix/$f" | grep -q '\.symtab'; then
        result ok "$f is stripped"
    else
        result fail "$f is stripped"
    fi
done
# Fortification needs the optimiser: a Debug build has no fortified calls.
fortified='__[a-z]+_chk@'
grep -q '^CMAKE_BUILD_TYPE:STRING=Debug$' "$1/CMakeCache.txt" && fortified='.'
for f in bin/batrun bin/dirback bin/dirpush; do
    # No compiler's note, and the hardening of a distribution's programs.
    sections=$(readelf -S "$prefix/$f" 2>&1)
    case $sections in
    (*" .comment "*|*" .note "*) result fail "$f has no .comment or .note" ;;
    (*) result ok "$f has no .comment or .note" ;;
    esac
    if readelf -d "$prefix/$f" | grep -q 'BIND_NOW' && readelf -l "$prefix/$f" | grep -q GNU_RELRO &&
        readelf -W --dyn-syms "$prefix/$f" | grep -q '__stack_chk_fail@' &&
        readelf -W --dyn-syms "$prefix/$f" | grep -Eq "$fortified" &&
        ! grep -q '^HARDEN:BOOL=OFF' "$1/CMakeCache.txt"; then
        result ok "$f hardened: relro, bindnow, stack protector, fortified calls"
    elif grep -q '^HARDEN:BOOL=OFF' "$1/CMakeCache.txt"; then
        result ok "$f not hardened, as HARDEN=OFF asks"
    else
        result fail "$f hardened: relro, bindnow, stack protector, fortified calls"
    fi
done
# Where each shell looks by itself.
for f in share/batch-utilities/dirstack.sh share/batch-utilities/dirstack-completion.sh \
    share/bash-completion/completions/dirpush share/bash-completion/completions/dirback \
    share/zsh/vendor-completions/_dirpush share/fish/vendor_functions.d/dirpush.fish \
    share/fish/vendor_functions.d/dirback.fish share/fish/vendor_functions.d/batrun.fish \
    share/fish/vendor_completions.d/dirpush.fish share/fish/vendor_completions.d/dirback.fish \
    share/fish/vendor_conf.d/dirstack.fish; do
    [ -f "$prefix/$f" ] && result ok "installed $f" || result fail "installed $f"
done
grep -q '^MIT License' "$prefix/share/doc/batch-utilities/LICENSE" 2>/dev/null && result ok "installed the licence" \
    || result fail "installed the licence"
grep -q '^# batrun, dirback and dirpush' "$prefix/share/doc/batch-utilities/README.md" 2>/dev/null \
    && result ok "installed the README" || result fail "installed the README"
# Linked as a distribution links its programs, unless told otherwise.
if grep -q '^STATIC_LINK:BOOL=ON' "$1/CMakeCache.txt" || readelf -d "$prefix/bin/dirback" | grep -q NEEDED; then
    result ok "linked dynamically by default"
else
    result fail "linked dynamically by default"
fi
# README's set-up for a prefix of one's own, in bash and zsh: bin on PATH,
# the functions sourced from the prefix, and completion loaded beside them.
mkdir -p "$prefix/home/A"
for shell in bash "zsh -f"; do
    command -v "${shell%% *}" >/dev/null || continue
    got=$(cd "$prefix/home" && env -i HOME="$prefix/home" PATH="$prefix/bin:/usr/bin:/bin" $shell -c '
        [ -z "${ZSH_VERSION-}" ] || { autoload -Uz compinit && compinit -u -D; }
        . "$1/share/batch-utilities/dirstack.sh" && cd A && dirpush && cd .. && dirback >/dev/null &&
            printf "%s %s " "${PWD##*/}" "${DIRSTACK_DIR#$HOME}" &&
            if [ -n "${ZSH_VERSION-}" ]; then echo "${_comps[dirpush]-}"; else complete -p dirpush; fi' \
        "${shell%% *}" "$prefix" 2>&1)
    case $got in
    ("A /.local/state/dirstack "*_dirpush*) result ok "the functions and completion from the prefix in $shell" ;;
    (*) result fail "the functions and completion from the prefix in $shell: $got" ;;
    esac
done
# A ~/.local install as README gives it: bash-completion loads the
# completion from ~/.local/share by itself; zsh takes it before and after
# compinit alike; fish finds its functions and completion with no line in
# its configuration.
home=$prefix/home2
mkdir -p "$home/A"
cmake --install "$1" --prefix "$home/.local" >/dev/null
run_in() {      # run_in SHELL-ARGV... -- SCRIPT: the script in a fresh login's environment
    local argv=()
    while [ "$1" != -- ]; do argv+=("$1"); shift; done
    (cd "$home" && env -i HOME="$home" PATH="$home/.local/bin:/usr/bin:/bin" TERM=dumb "${argv[@]}" -c "$2" 2>&1)
}
if [ -r /usr/share/bash-completion/bash_completion ]; then
    got=$(run_in bash --norc -- '. /usr/share/bash-completion/bash_completion; _completion_loader dirback; complete -p dirback')
    [ "$got" = "complete -F _dirback_complete dirback" ] && result ok "bash-completion loads ~/.local's completion" \
        || result fail "bash-completion loads ~/.local's completion: $got"
else
    result fail "bash-completion is installed (scripts/deps.sh installs it)"
fi
if command -v zsh >/dev/null; then
    for order in 'autoload -Uz compinit && compinit -u -D; . ~/.local/share/batch-utilities/dirstack.sh' \
        '. ~/.local/share/batch-utilities/dirstack.sh; autoload -Uz compinit && compinit -u -D'; do
        got=$(run_in zsh -f -- "$order; print -r -- \${_comps[dirpush]-none} \${_comps[dirback]-none}")
        [ "$got" = "_dirpush _dirpush" ] && result ok "zsh completion: $order" \
            || result fail "zsh completion: $order: $got"
    done
fi
if command -v fish >/dev/null; then
    got=$(run_in fish -- 'cd A; dirpush; cd /; dirback >/dev/null; echo $status $PWD; complete -C "dirpush --cle"')
    want=$(printf '0 %s/A\n--clear\tclear the stack' "$home")
    [ "$got" = "$want" ] && result ok "fish finds ~/.local's functions and completion" \
        || result fail "fish finds ~/.local's functions and completion: $got"
fi
# A fish login with README's lines for fish and for dash, with ~/.local for
# /usr as README says: fish finds ~/.local/bin without it on the PATH it
# started with, and a dash started from it has the functions, so that its
# dirback changes the shell's directory rather than popping and staying.
readme=$(dirname "$0")/../../README.md
if command -v fish >/dev/null && command -v dash >/dev/null; then
    mkdir -p "$home/.config/fish"
    fish_lines='fish_add_path ~/.local/bin
set -gx ENV ~/.shrc'
    shrc_line='[ -r /usr/share/batch-utilities/dirstack.sh ] && . /usr/share/batch-utilities/dirstack.sh'
    missing=
    while IFS= read -r line; do
        grep -qxF "    $line" "$readme" || missing="$missing '$line'"
    done <<EOF
$fish_lines
EOF
    grep -qF "| \`$shrc_line\` |" "$readme" || missing="$missing '$shrc_line'"
    printf '%s\n' "$fish_lines" >"$home/.config/fish/config.fish"
    printf '%s\n' "$shrc_line" | sed 's|/usr/|~/.local/|g' >"$home/.shrc"
    got=$(cd "$home" && env -i HOME="$home" PATH=/usr/bin:/bin TERM=dumb fish -l -c '
        command -v dirpush
        dash -i -c "cd A && dirpush && cd / && dirback >/dev/null; echo \$? \$PWD" 2>&1 | grep -v "job control"' 2>&1)
    want=$(printf '%s/.local/bin/dirpush\n0 %s/A' "$home" "$home")
    [ -z "$missing" ] && [ "$got" = "$want" ] && result ok "a fish login with README's lines: ~/.local/bin, and dash's functions" \
        || result fail "a fish login with README's lines: ~/.local/bin, and dash's functions: README lacks:$missing; got: $got"
    rm -rf "$home/.config" "$home/.shrc"
fi
# README's removal of an install from the sources, run as it stands there
# on the ~/.local install above, the last one and so the one the manifest
# lists: nothing of it is left, not even an empty folder; the stack stays.
removal=$(sed -n '/^## Remove/,/^## /p' "$(dirname "$0")/../../README.md" | grep -E '^    .*install_manifest\.txt')
if [ -n "$removal" ] && grep -q "^$home/.local/" "$1/install_manifest.txt"; then
    (cd "$1/.." && eval "${removal//build\//$(basename "$1")/}")
    left=$(cd "$home" && find .local ! -path '.local/state*' ! -path .local)
    [ -z "$left" ] && result ok "README's removal leaves nothing of the ~/.local install" \
        || result fail "README's removal leaves nothing of the ~/.local install: $left"
else
    result fail "README's removal recipe and the manifest of the ~/.local install: ${removal:-no recipe}"
fi
for page in batrun dirback dirpush; do
    file=$prefix/share/man/man1/$page.1
    warnings=$( { groff -z -wall -man "$file"; LC_ALL=C.UTF-8 man --warnings -l "$file" >/dev/null; } 2>&1)
    if [ -f "$file" ] && [ -z "$warnings" ]; then result ok "manual page $page.1"; else result fail "manual page $page.1: $warnings"; fi
    if head -1 "$file" | grep -q "\"batch-utilities $2\""; then
        result ok "manual page $page.1 names version $2"
    else
        result fail "manual page $page.1 names version $2: $(head -1 "$file")"
    fi
done
# The Debian package: documentation over 4 KB and the manual pages
# gzipped, the completion and fish's functions where Debian's shells look,
# the programs without .comment.
if command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
    deb=$1/batch-utilities_$2_$(dpkg --print-architecture).deb
    if bash "$(dirname "$0")/../../scripts/deb_package.sh" "$1" "$2" >/dev/null; then
        listed=$(dpkg-deb -c "$deb" | awk '{print $6}')
        for f in ./usr/share/doc/batch-utilities/README.md.gz ./usr/share/doc/batch-utilities/changelog.gz \
            ./usr/share/doc/batch-utilities/copyright ./usr/share/man/man1/dirpush.1.gz \
            ./usr/share/bash-completion/completions/dirpush ./usr/share/zsh/vendor-completions/_dirpush \
            ./usr/share/fish/vendor_functions.d/dirback.fish ./usr/share/fish/vendor_completions.d/dirback.fish \
            ./usr/share/fish/vendor_conf.d/dirstack.fish; do
            echo "$listed" | grep -qx -- "$f" && result ok "package holds $f" || result fail "package holds $f"
        done
        for f in ./usr/share/doc/batch-utilities/README.md ./usr/share/doc/batch-utilities/LICENSE; do
            echo "$listed" | grep -qx -- "$f" && result fail "package holds no $f" || result ok "package holds no $f"
        done
        mkdir "$prefix/deb"
        dpkg-deb -x "$deb" "$prefix/deb"
        # A name ending in .gz is no promise: each must be gzip's own.
        for f in usr/share/doc/batch-utilities/changelog.gz usr/share/doc/batch-utilities/README.md.gz \
            usr/share/man/man1/batrun.1.gz usr/share/man/man1/dirback.1.gz usr/share/man/man1/dirpush.1.gz; do
            gzip -t "$prefix/deb/$f" 2>/dev/null && result ok "packaged $f is gzip-compressed" \
                || result fail "packaged $f is gzip-compressed"
        done
        readelf -S "$prefix/deb/usr/bin/dirback" | grep -q '\.comment' && result fail "packaged dirback has no .comment" \
            || result ok "packaged dirback has no .comment"
    else
        result fail "scripts/deb_package.sh makes the package"
    fi
else
    echo "skip the Debian package: dpkg-deb or dpkg-shlibdeps missing (the package dpkg-dev)"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
