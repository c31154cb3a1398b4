#!/usr/bin/env bash
# cmake --install puts the programs in bin/, stripped, the manual pages in
# share/man/man1/, the shell functions and the licence in share/; the pages
# format without a warning.  Usage: install_test.sh BUILD_DIR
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
grep -q '^MIT License' "$prefix/share/doc/batch-utilities/LICENSE" 2>/dev/null && result ok "installed the licence" \
    || result fail "installed the licence"
for page in batrun dirback dirpush; do
    file=$prefix/share/man/man1/$page.1
    warnings=$( { groff -z -wall -man "$file"; LC_ALL=C.UTF-8 man --warnings -l "$file" >/dev/null; } 2>&1)
    if [ -f "$file" ] && [ -z "$warnings" ]; then result ok "manual page $page.1"; else result fail "manual page $page.1: $warnings"; fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
