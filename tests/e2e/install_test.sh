#!/usr/bin/env bash
# cmake --install puts the programs in bin/, stripped, the manual pages in
# share/man/man1/, the shell functions and the licence in share/; the pages
# format without a warning and carry the version in their header; README
# and the licence go to share/doc.  Usage: install_test.sh BUILD_DIR VERSION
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
[ -f "$prefix/share/batch-utilities/dirstack.sh" ] && result ok "installed the shell functions" \
    || result fail "installed the shell functions"
[ -f "$prefix/share/batch-utilities/dirstack-completion.sh" ] && result ok "installed the completion beside them" \
    || result fail "installed the completion beside them"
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
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
