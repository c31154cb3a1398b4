#!/usr/bin/env bash
# The Debian package as README makes it: lintian finds no error in it; it
# installs with dpkg -i, its files where Debian wants them; bash uses the
# shell functions from the installed place with the installed programs; and
# dpkg -r takes every file out again.  It installs on this machine, so it
# needs root (it is skipped otherwise) and is run by .ci/run, not by CTest.
#
# Usage: deb_test.sh BUILD_DIR VERSION
set -uo pipefail
build=$(cd "${1:?usage: deb_test.sh BUILD_DIR VERSION}" && pwd)
version=${2:?usage: deb_test.sh BUILD_DIR VERSION}
if [ "$(id -u)" != 0 ]; then
    echo "skipped: the Debian package test installs a package, which needs root"
    exit 77
fi
if dpkg-query -W -f='${Status}' batch-utilities 2>/dev/null | grep -q ' installed$'; then
    echo "FAIL batch-utilities is installed on this machine already: dpkg -r batch-utilities first"
    exit 1
fi
passed=0 failed=0
result() {
    if [ "$1" = ok ]; then passed=$((passed + 1)); echo "ok   $2"; else failed=$((failed + 1)); echo "FAIL $2"; fi
}
expect() {      # expect NAME COMMAND...: the command succeeds
    local name=$1
    shift
    if "$@"; then result ok "$name"; else result fail "$name"; fi
}
home=$(mktemp -d)
installed=0
cleanup() {
    [ "$installed" = 1 ] && dpkg -r batch-utilities >/dev/null 2>&1
    rm -rf "$home"
}
trap cleanup EXIT

deb=$build/batch-utilities_${version}_$(dpkg --print-architecture).deb
rm -f "$deb"
cmake --build "$build" --target deb >/dev/null
expect "made $(basename "$deb")" test -f "$deb"

# lintian lists what it finds, one tag a line; an error fails the test, a
# warning is shown.
report=$(lintian --tag-display-limit 0 "$deb" 2>&1)
[ -n "$report" ] && echo "$report" | sed 's/^/    lintian: /'
expect "lintian finds no error" test -z "$(echo "$report" | grep '^E:')"

dpkg -i "$deb" >/dev/null && installed=1
expect "dpkg -i installs it" test "$installed" = 1
files=$(dpkg -L batch-utilities)
for f in /usr/bin/batrun /usr/bin/dirback /usr/bin/dirpush; do
    expect "$f installed" test -x "$f"
done
for page in batrun dirback dirpush; do
    expect "manual page $page.1.gz, gzipped" gzip -t "/usr/share/man/man1/$page.1.gz"
done
expect "man finds dirback's page" test "$(man -w dirback 2>/dev/null)" = /usr/share/man/man1/dirback.1.gz
expect "copyright in Debian's format" \
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    /usr/share/doc/batch-utilities/copyright
expect "changelog.gz, the newest entry this version" \
    test "$(zcat /usr/share/doc/batch-utilities/changelog.gz | head -1 | cut -d' ' -f2)" = "($version)"
expect "the shell functions in /usr/share/batch-utilities" test -f /usr/share/batch-utilities/dirstack.sh

# The functions from the installed place, with the installed programs, in
# a bash that has nothing else: push in a, pop in b, and the shell is in a.
mkdir -p "$home/a" "$home/b"
where=$(cd "$home" && env -i HOME="$home" PATH=/usr/bin:/bin bash --norc --noprofile -c '
    . /usr/share/batch-utilities/dirstack.sh
    [ "$(type -P dirback)" = /usr/bin/dirback ] || exit 2
    cd "$HOME/a" && dirpush && cd "$HOME/b" && dirback >/dev/null && pwd' 2>&1)
expect "bash: dirpush in a, cd b, dirback: the shell is in a (got: $where)" test "$where" = "$home/a"

dpkg -r batch-utilities >/dev/null && installed=0
expect "dpkg -r removes it" test "$installed" = 0
# Its files, and its own folders, are gone; folders it shares stay.
left=$(for f in $files; do
    case $f in
    /usr/share/batch-utilities|/usr/share/doc/batch-utilities) [ -e "$f" ] && echo "$f" ;;
    *) [ ! -d "$f" ] && { [ -e "$f" ] || [ -L "$f" ]; } && echo "$f" ;;
    esac
done)
expect "nothing of it left${left:+: $left}" test -z "$left"
expect "dpkg knows it no more" test -z "$(dpkg-query -W -f='${Status}' batch-utilities 2>/dev/null | grep ' installed$')"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
