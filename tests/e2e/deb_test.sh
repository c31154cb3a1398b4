#!/usr/bin/env bash
# The Debian package as README makes it: lintian finds no error, no warning
# and none of the hardening notes in it; it installs as README says (apt
# install ./FILE.deb), its files where Debian wants them; bash, zsh, fish
# and dash use the functions from the installed place with the installed
# programs, README's lines in their start-up files, and complete in a real
# interactive shell under tmux; apt remove takes every file out again, and
# a new bash and zsh with README's lines still start without an error.
#
# The package is installed, used and removed in a root of its own, never on
# this machine: an overlay over the machine's root, in a mount namespace
# that the test makes and that goes with it, so that the machine's
# packages, an installed batch-utilities among them, stay as they were.
# That needs root (the test is skipped otherwise) and the right to mount;
# where no such root can be made, those steps are skipped with a message.
# It is run by .ci/run, not by CTest.
#
# Usage: deb_test.sh BUILD_DIR VERSION
set -uo pipefail
passed=0 failed=0
result() {
    if [ "$1" = ok ]; then passed=$((passed + 1)); echo "ok   $2"; else failed=$((failed + 1)); echo "FAIL $2"; fi
}
expect() {      # expect NAME COMMAND...: the command succeeds
    local name=$1
    shift
    if "$@"; then result ok "$name"; else result fail "$name"; fi
}
status_of_package() { dpkg-query -W -f='${Status} ${Version}' batch-utilities 2>/dev/null; }

# In the root of its own: the mounts that make it, then this script again
# in it (--inside).  Ends with 77 when the root cannot be made.
if [ "${1-}" = --own-root ]; then
    deb=$2 version=$3 readme=$4 top=$5
    mkdir -p "$top/lower" "$top/layer" "$top/root" || exit 77
    # The machine's root alone, without the mounts below it, is the lower
    # layer; what the test changes goes to a tmpfs.
    mount --bind / "$top/lower" && mount -t tmpfs -o mode=755 tmpfs "$top/layer" &&
        mkdir "$top/layer/upper" "$top/layer/work" &&
        mount -t overlay overlay \
            -o "lowerdir=$top/lower,upperdir=$top/layer/upper,workdir=$top/layer/work" "$top/root" &&
        mount -t proc proc "$top/root/proc" && mount --rbind /dev "$top/root/dev" &&
        mount -t tmpfs tmpfs "$top/root/tmp" || exit 77
    mkdir "$top/root/tmp/deb-test"
    cp "$deb" "$readme" "$0" "$top/root/tmp/deb-test/" || exit 77
    exec chroot "$top/root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        bash "/tmp/deb-test/$(basename "$0")" --inside "/tmp/deb-test/$(basename "$deb")" "$version" \
        "/tmp/deb-test/$(basename "$readme")"
fi

if [ "${1-}" != --inside ]; then
    build=$(cd "${1:?usage: deb_test.sh BUILD_DIR VERSION}" && pwd)
    version=${2:?usage: deb_test.sh BUILD_DIR VERSION}
    if [ "$(id -u)" != 0 ]; then
        echo "skipped: the Debian package test installs a package in a root of its own, which needs root"
        exit 77
    fi
    deb=$build/batch-utilities_${version}_$(dpkg --print-architecture).deb
    rm -f "$deb"
    cmake --build "$build" --target deb >/dev/null
    expect "made $(basename "$deb")" test -f "$deb"

    # lintian lists what it finds, one tag a line; an error or a warning
    # fails the test, and so does a note that the hardening flags or the
    # stripping of .comment would remove.
    command -v lintian >/dev/null || result fail "lintian is missing: NEED_LINTIAN=1 bash scripts/deps.sh installs it"
    report=$(lintian --tag-display-limit 0 -I "$deb" 2>&1 | grep -v '^running with root')
    [ -n "$report" ] && echo "$report" | sed 's/^/    lintian: /'
    expect "lintian finds no error and no warning" test -z "$(echo "$report" | grep -E '^(E|W):')"
    expect "lintian finds nothing of hardening or unneeded sections" \
        test -z "$(echo "$report" | grep -E 'hardening-|binary-has-unneeded-section')"

    machine_had=$(status_of_package)
    top=$(mktemp -d)
    unshare --mount --propagation private -- bash "$0" --own-root "$deb" "$version" \
        "$(dirname "$0")/../../README.md" "$top"
    inside=$?
    # The mounts went with the namespace: what is left are empty folders.
    rmdir "$top/lower" "$top/layer" "$top/root" "$top" 2>/dev/null
    if [ "$inside" = 77 ]; then
        echo "skipped: no root of its own could be made here (it needs unshare, a bind mount, overlay and tmpfs):"
        echo "         the package was not installed, and the machine's packages are as they were"
    else
        expect "installed, used and removed in a root of its own" test "$inside" = 0
    fi
    expect "this machine's batch-utilities as it was (${machine_had:-not installed})" \
        test "$(status_of_package)" = "$machine_had"
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ] || exit 1
    [ "$inside" != 77 ] || exit 77
    exit 0
fi

# --inside DEB VERSION README: in the root of its own.
deb=$2 version=$3 readme=$4
home=$(mktemp -d)
cleanup() {
    for sock in "$home"/tmux-*.sock; do
        [ -S "$sock" ] && tmux -S "$sock" kill-server 2>/dev/null
    done
    rm -rf "$home"
}
trap cleanup EXIT
# A batch-utilities that the machine has goes from this root first, so
# that the test starts from none; the machine keeps its own.
if status_of_package | grep -q ' installed '; then
    dpkg -r batch-utilities >/dev/null 2>&1
    expect "the machine's batch-utilities taken out of this root first" test -z "$(status_of_package | grep ' installed ')"
fi

# README's lines for each shell, as its table gives them.
line_for() { sed -n "s/^| $1 | [^|]* | \`\(.*\)\` |\$/\1/p" "$readme"; }
bash_line=$(line_for bash) zsh_line=$(line_for zsh) sh_line=$(line_for 'dash, busybox ash, ksh93, yash, mksh')
expect "README gives a line for bash, zsh and the POSIX shells" test -n "$bash_line" -a -n "$zsh_line" -a -n "$sh_line"
mkdir -p "$home/zdot"
printf '%s\n' "$bash_line" > "$home/.bashrc"
printf '%s\n' 'autoload -Uz compinit && compinit -u -D' "$zsh_line" > "$home/zdot/.zshrc"
printf '%s\n' "$sh_line" > "$home/.shrc"

installed=0
(cd "$(dirname "$deb")" && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$(basename "$deb")" >/dev/null 2>&1) && installed=1
expect "apt install ./$(basename "$deb") installs it" test "$installed" = 1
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
# each shell with README's line: push in a, pop in b, and the shell is in
# a.  fish needs no line.
mkdir -p "$home/a" "$home/b"
# An interactive shell on a terminal of its own (script's), so that it
# reads its start-up file and says nothing about job control.
login() {   # login SHELL SCRIPT
    (cd "$home" && env -i HOME="$home" PATH=/usr/bin:/bin TERM=screen LC_ALL=C.UTF-8 ZDOTDIR="$home/zdot" \
        ENV="$home/.shrc" script -qec "$1 -i -c '$2'" /dev/null </dev/null | tr -d '\r')
}
use='cd "$HOME/a" && dirpush && cd "$HOME/b" && dirback >/dev/null && pwd'
for shell in bash zsh dash; do
    where=$(login $shell "$use" 2>&1)
    expect "$shell: dirpush in a, cd b, dirback: the shell is in a (got: $where)" test "$where" = "$home/a"
done
where=$(login fish 'cd $HOME/a; and dirpush; and cd $HOME/b; and dirback >/dev/null; and pwd' 2>&1)
expect "fish: dirpush in a, cd b, dirback: the shell is in a (got: $where)" test "$where" = "$home/a"

# Completion in a real interactive shell: Tab after "dirpush --cl".  Each
# shell has a tmux server of its own, as a server that is still going away
# would refuse the next session; each step waits for what it needs to see,
# with a margin that only a hang reaches.
complete_in() {     # complete_in SHELL...: the line after Tab
    local sock=$home/tmux-$1.sock line i
    tmux -S "$sock" -f /dev/null new-session -d -x 200 -y 20 -c "$home" env -i HOME="$home" PATH=/usr/bin:/bin \
        TERM=screen LC_ALL=C.UTF-8 ZDOTDIR="$home/zdot" "$@"
    # The shell is ready once its prompt shows; its line editor, once the
    # words typed show on the line.  Tab goes only then.
    for ((i = 0; i < 600; i++)); do
        [ -n "$(tmux -S "$sock" capture-pane -p 2>/dev/null | tr -d ' \n')" ] && break
        sleep 0.1
    done
    tmux -S "$sock" send-keys -l 'dirpush --cl'
    for ((i = 0; i < 600; i++)); do
        line=$(tmux -S "$sock" capture-pane -p | grep 'dirpush --cl' | tail -1)
        [ -n "$line" ] && break
        sleep 0.1
    done
    tmux -S "$sock" send-keys Tab
    for ((i = 0; i < 600; i++)); do
        line=$(tmux -S "$sock" capture-pane -p | grep 'dirpush --cl' | tail -1)
        [ "${line##* dirpush }" = --clear ] && break
        sleep 0.1
    done
    tmux -S "$sock" kill-server 2>/dev/null
    echo "${line##* dirpush }"
}
for shell in bash zsh fish; do
    got=$(complete_in "$shell")
    expect "$shell completes dirpush --cl to --clear (got: $got)" test "$got" = "--clear"
done

(DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq batch-utilities >/dev/null 2>&1) && installed=0
expect "apt remove removes it" test "$installed" = 0
# README's lines stay in the start-up files; a new shell starts quietly.
for shell in bash zsh; do
    said=$(login $shell 'echo started' 2>&1)
    expect "a new $shell with README's line after the removal: no error (got: $said)" test "$said" = started
done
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
