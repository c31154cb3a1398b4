# dirpush, dirback and batrun for bash and zsh.  Source this file from
# ~/.bashrc or ~/.zshrc:
#     . /usr/local/share/batch-utilities/dirstack.sh
#
# A program cannot change the directory of the shell that started it, so
# the dirback function runs the dirback program and, when it has popped an
# entry, changes the shell's own directory to it.  The programs write their
# messages without a line end, as DOS batch files expect; here the stack
# and each message go on a line of their own, so the prompt starts on a
# fresh line.

# One stack for all the user's terminals, whatever TMPDIR each of them has,
# and for the scripts they start: the programs take the directory that
# DIRSTACK_DIR names before TMPDIR, and make it (mode 700) when missing.
# Its default is the programs' own place on a host,
# ${XDG_STATE_HOME:-~/.local/state}/dirstack (an XDG_STATE_HOME that is not
# absolute counts as unset).
if [ -z "${DIRSTACK_DIR-}" ]; then
    case ${XDG_STATE_HOME-} in
    (/*) DIRSTACK_DIR=$XDG_STATE_HOME/dirstack ;;
    (*) DIRSTACK_DIR=$HOME/.local/state/dirstack ;;
    esac
fi
export DIRSTACK_DIR

# Runs the program $1 with the words that follow, shows what it wrote to
# standard output and then its message, each on a line of its own, leaves
# its standard output in _dirstack_out and its message in _dirstack_err,
# and returns its exit code.
#
# The program's message goes straight into the outer substitution and so
# comes first: the program has ended before its output is printed after it.
# The x keeps trailing blanks and line ends of the output.  (No comments
# inside the substitutions: an interactive zsh reads them as commands.)
_dirstack_run() {
    local all rc
    all=$(
        exec 3>&1
        out=$(command "$@" 2>&3 3>&-; rc=$?; printf x; exit "$rc")
        rc=$?
        printf '\036%s' "${out%x}"
        exit "$rc"
    )
    rc=$?
    _dirstack_err=${all%%$'\036'*}
    # Messages come without a line end, dirpush's usage text with one.
    _dirstack_err=${_dirstack_err%$'\n'}
    _dirstack_out=${all#*$'\036'}
    case $_dirstack_out in
    '') ;;
    *$'\n') printf '%s' "$_dirstack_out" ;;
    *) printf '%s\n' "$_dirstack_out" ;;
    esac
    [ -z "$_dirstack_err" ] || printf '%s\n' "$_dirstack_err" >&2
    return "$rc"
}

# The stack file, and so what dirback shows, holds a blank, a tab, a line
# end, any other control byte and the backslash as a backslash and three
# octal digits (\040, \011, \012, \134).  Leaves the bytes of the entry $1
# in _dirstack_decoded; a backslash followed by anything else stays as it
# is.  Each \ooo goes through printf's format alone, which bash and zsh
# read alike; the x keeps a line end that the substitution would drop.
_dirstack_decode() {
    local rest=$1 byte
    _dirstack_decoded=
    while :; do
        case $rest in
        (*\\*) ;;
        (*) break ;;
        esac
        _dirstack_decoded=$_dirstack_decoded${rest%%\\*}
        rest=\\${rest#*\\}
        case $rest in
        (\\[0-7][0-7][0-7]*)
            byte=$(printf "\\${rest:1:3}x")
            _dirstack_decoded=$_dirstack_decoded${byte%x}
            rest=${rest:4} ;;
        (*)
            _dirstack_decoded=$_dirstack_decoded\\
            rest=${rest:1} ;;
        esac
    done
    _dirstack_decoded=$_dirstack_decoded$rest
}

# A name that cd could take for something else is made a path: a relative
# one gets "./" in front, so that CDPATH, a leading "-" and zsh's "+N" and
# "-N" play no part.
_dirstack_cd() {
    case $1 in
    (/*) builtin cd -- "$1" ;;
    (*) builtin cd -- "./$1" ;;
    esac
}

# dirpush DIR pushes the current directory and changes to DIR: the program
# checks DIR and pushes, the shell then changes its own directory.
dirpush() {
    _dirstack_run dirpush "$@" || return $?
    case $#:${1-} in
    (2:--) _dirstack_cd "$2" ;;
    (1:-*|1:) ;;
    (1:*) _dirstack_cd "$1" ;;
    esac
}

# dirback +N brings entry N to the top (dirpush -r N), then pops it.
dirback() {
    local rc
    case $#:${1-} in
    (1:+*) _dirstack_run dirpush -r "${1#+}" || return $?
        shift ;;
    esac
    _dirstack_run dirback "$@"
    rc=$?
    if [ "$rc" -ne 0 ]; then
        # A top entry whose directory is gone stays on top until dropped.
        # The text is dirback's own message, word for word (stack/dirback.cpp);
        # tests/e2e/docs_test.py checks that every program text matched here
        # is still a message of the programs.
        [ "$_dirstack_err" != "dirback: can't change path" ] ||
            printf '%s\n' "dirback: 'dirpush -d' drops that entry" >&2
        return "$rc"
    fi
    # The program has shown the stack as it stood; the top entry ends at
    # the first blank.
    _dirstack_decode "${_dirstack_out%% *}"
    _dirstack_cd "$_dirstack_decoded"
}

# On a host COMSPEC is usually unset, and the batrun program then runs
# nothing.  Run from the shell, it gets /bin/sh as its command processor;
# the shell's own COMSPEC stays as it was.
batrun() {
    COMSPEC=${COMSPEC:-/bin/sh} command batrun "$@"
}

# Completion of dirpush's options, of directories, and of entry numbers
# after -d, -r and dirback's +, from the file beside this one.
if [ -n "${BASH_VERSION-}" ]; then
    _dirstack_here=${BASH_SOURCE[0]}
elif [ -n "${ZSH_VERSION-}" ]; then
    eval '_dirstack_here=${(%):-%x}'
fi
case ${_dirstack_here-} in
(*/*) _dirstack_here=${_dirstack_here%/*} ;;
(*) _dirstack_here=. ;;
esac
[ ! -r "$_dirstack_here/dirstack-completion.sh" ] || . "$_dirstack_here/dirstack-completion.sh"
unset _dirstack_here
