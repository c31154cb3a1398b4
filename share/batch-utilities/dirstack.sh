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
# Without TMPDIR the programs keep the stack in the root directory, which a
# user cannot write on a Unix system.  They are then given a directory of
# the user's own; the change is made in a subshell, so TMPDIR stays unset
# for everything else the user runs.
#
# The program's message goes straight into the outer substitution and so
# comes first: the program has ended before its output is printed after it.
# The x keeps trailing blanks and line ends of the output.  (No comments
# inside the substitutions: an interactive zsh reads them as commands.)
_dirstack_run() {
    local all rc err
    all=$(
        if [ -z "${TMPDIR-}" ]; then
            TMPDIR=${XDG_STATE_HOME:-$HOME/.local/state}/dirstack
            export TMPDIR
            [ -d "$TMPDIR" ] || mkdir -p -m 700 -- "$TMPDIR" || exit
        fi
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
