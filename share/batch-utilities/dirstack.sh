# dirpush and dirback for bash and zsh.  Source this file from ~/.bashrc
# or ~/.zshrc:
#     . /usr/local/share/batch-utilities/dirstack.sh
#
# A program cannot change the directory of the shell that started it, so
# the dirback function runs the dirback program and, when it has popped an
# entry, changes the shell's own directory to it.  The programs write their
# messages without a line end, as DOS batch files expect; here the stack
# and each message go on a line of their own, so the prompt starts on a
# fresh line.

# Runs the program $1 with the words that follow, shows what it wrote to
# standard output and then its message, each on a line of its own, leaves
# its standard output in _dirstack_out and returns its exit code.
#
# The functions keep one stack for all the user's terminals, whatever
# TMPDIR each of them has: the one in DIRSTACK_DIR when that is set, else
# the programs' own place on a host, ${XDG_STATE_HOME:-~/.local/state}/dirstack
# (an XDG_STATE_HOME that is not absolute counts as unset), made with mode
# 700 when missing.  The programs get it as TMPDIR in a subshell, so
# TMPDIR stays as it was for everything else the user runs.
#
# The program's message goes straight into the outer substitution and so
# comes first: the program has ended before its output is printed after it.
# The x keeps trailing blanks and line ends of the output.  (No comments
# inside the substitutions: an interactive zsh reads them as commands.)
_dirstack_run() {
    local all rc err
    all=$(
        if [ -n "${DIRSTACK_DIR-}" ]; then
            TMPDIR=$DIRSTACK_DIR
        else
            case ${XDG_STATE_HOME-} in
            (/*) TMPDIR=$XDG_STATE_HOME/dirstack ;;
            (*) TMPDIR=$HOME/.local/state/dirstack ;;
            esac
            [ -d "$TMPDIR" ] || (umask 077 && mkdir -p -- "$TMPDIR") || exit
        fi
        export TMPDIR
        exec 3>&1
        out=$(command "$@" 2>&3 3>&-; rc=$?; printf x; exit "$rc")
        rc=$?
        printf '\036%s' "${out%x}"
        exit "$rc"
    )
    rc=$?
    err=${all%%$'\036'*}
    # Messages come without a line end, dirpush's usage text with one.
    err=${err%$'\n'}
    _dirstack_out=${all#*$'\036'}
    case $_dirstack_out in
    '') ;;
    *$'\n') printf '%s' "$_dirstack_out" ;;
    *) printf '%s\n' "$_dirstack_out" ;;
    esac
    [ -z "$err" ] || printf '%s\n' "$err" >&2
    return "$rc"
}

dirpush() {
    _dirstack_run dirpush "$@"
}

dirback() {
    _dirstack_run dirback "$@" || return $?
    # The program has shown the stack as it stood; the top entry ends at
    # the first blank.
    builtin cd -- "${_dirstack_out%% *}"
}
