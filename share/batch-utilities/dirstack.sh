# dirpush, dirback and batrun as shell functions, for bash, zsh and the
# POSIX shells (dash, busybox ash, mksh, ksh93, yash).  Source this file
# from the shell's start-up file; from the Debian package:
#     [ -r /usr/share/batch-utilities/dirstack.sh ] && . /usr/share/batch-utilities/dirstack.sh
# (from another install, PREFIX/share/batch-utilities/dirstack.sh).  fish
# has functions of its own in PREFIX/share/fish/vendor_functions.d.
#
# A program cannot change the directory of the shell that started it, so
# each function asks its program, for that one call, to write the
# directory the shell must go to on a descriptor of its own
# (DIRSTACK_CD_FD), and changes there when the program wrote one.  The
# program decides everything else: its options, dirback's +N, its
# messages, each on a line of its own, and what to say after a refused
# change.  The functions know none of it.
#
# Only what POSIX gives is used, in every shell alike: no arrays, no local
# variables (ksh93 keeps none in a POSIX function); the functions' own
# variables start with _dirstack_.

# bash and zsh have all that is used here and more, so they are spared
# the probes below, each a subshell, when the file is read.
case ${BASH_VERSION-}${ZSH_VERSION-} in
('') _dirstack_known= ;;
(*) _dirstack_known=1 ;;
esac

# A shell without POSIX functions, `command' or ${VAR#PATTERN} gets one
# line and nothing else.
if [ -z "$_dirstack_known" ] && ! (eval '_dirstack_t() { :; }; _dirstack_v=a/b; command -v _dirstack_t && [ "${_dirstack_v#*/}" = b ]') \
    >/dev/null 2>&1; then
    echo "dirstack.sh: this shell has no POSIX functions, command or \${VAR#PATTERN}; dirpush and dirback are not defined" >&2
    return 1 2>/dev/null || exit 1
fi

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
# The programs push the directory as the user reached it, a symbolic link
# included, from PWD; mksh does not export it by itself.
[ -z "${PWD-}" ] || export PWD

# zsh's `command' runs only programs; its `builtin' reaches cd.
if [ -n "${ZSH_VERSION-}" ] || [ -n "${BASH_VERSION-}" ]; then
    _dirstack_builtin=builtin
else
    _dirstack_builtin=command
fi
# yash holds text as characters of the locale: a name with bytes that are
# no character there (not UTF-8, in a UTF-8 locale) is out of its reach.
# Its programs are asked to take no such entry off the stack.
_dirstack_text_only=${YASH_VERSION:+1}
_dirstack_run=command
[ -z "${YASH_VERSION-}" ] || _dirstack_run=exec

# dirpush and dirback each run their program with its output and
# messages going straight out, and read back only the descriptor it
# answers on.  The program writes the directory as a path that cd takes
# for nothing else (no CDPATH, no option), "/." behind it so that no line
# end of a name is lost.
#
# The shells read it through one command substitution: the shell forks
# once, as for any program.  bash's substitution costs more than a plain
# command, as its child does more after the fork, so bash reads the answer
# from a new file instead, in XDG_RUNTIME_DIR or else in the stack's
# directory, where that is the user's own.  The shell opens the file on
# descriptor 3 before the fork, names it to the program in
# DIRSTACK_CD_FILE, and reads it with its read built in once the program
# is done.  The program removes the name at once and rewinds the
# descriptor after its answer; a file the program never reached (not
# found, killed) is removed here.  So nothing is left behind, whatever
# becomes of the shell after the call.  Where there is no such place,
# where the name is taken or where the file cannot be opened, bash takes
# the substitution too, and runs the program as the substitution's own
# process (exec), as it would otherwise fork once more for the
# redirections; so does yash, which forks once more for `command'; the
# other shells keep command (zsh's exec would run the function, ksh93
# mishandles it there).
if [ -n "${BASH_VERSION-}" ]; then
    _dirstack_answer() {
        { _dirstack_to=$(DIRSTACK_CD_FD=3 exec "$@" 3>&1 >&4 4>&-); } 4>&1
    }
    _dirstack_call() {
        _dirstack_to= _dirstack_rc=
        case ${XDG_RUNTIME_DIR-} in
        (/*) _dirstack_file=$XDG_RUNTIME_DIR ;;
        (*) _dirstack_file=$DIRSTACK_DIR ;;
        esac
        case $_dirstack_file in
        (/*) [ -d "$_dirstack_file" ] && [ -w "$_dirstack_file" ] && [ -O "$_dirstack_file" ] &&
                 _dirstack_file=$_dirstack_file/dirstack-cd.${BASHPID:-$$} &&
                 ! [ -e "$_dirstack_file" ] && ! [ -L "$_dirstack_file" ] || _dirstack_file= ;;
        (*) _dirstack_file= ;;
        esac
        if [ -n "$_dirstack_file" ]; then
            # Its messages go out as they would; only bash's own, about a
            # file it cannot open, are kept back.
            { DIRSTACK_CD_FD=3 DIRSTACK_CD_FILE=$_dirstack_file command "$@" 2>&4 4>&-
              _dirstack_rc=$?
              IFS= read -r -d '' _dirstack_to <&3
            } 4>&2 2>/dev/null 3<>"$_dirstack_file"
            [ ! -e "$_dirstack_file" ] || command rm -f -- "$_dirstack_file"
        fi
        if [ -z "$_dirstack_rc" ]; then
            _dirstack_answer "$@"
            _dirstack_rc=$?
        fi
        [ -z "$_dirstack_to" ] || builtin cd -- "$_dirstack_to" || return
        return "$_dirstack_rc"
    }
    dirpush() { _dirstack_call dirpush "$@"; }
    dirback() { _dirstack_call dirback "$@"; }
else
    dirpush() {
        { _dirstack_to=$(DIRSTACK_CD_FD=3 DIRSTACK_CD_TEXT=$_dirstack_text_only $_dirstack_run dirpush "$@" 3>&1 >&4 4>&-); } 4>&1
        _dirstack_rc=$?
        [ -z "$_dirstack_to" ] || $_dirstack_builtin cd -- "$_dirstack_to" || return
        return "$_dirstack_rc"
    }
    dirback() {
        { _dirstack_to=$(DIRSTACK_CD_FD=3 DIRSTACK_CD_TEXT=$_dirstack_text_only $_dirstack_run dirback "$@" 3>&1 >&4 4>&-); } 4>&1
        _dirstack_rc=$?
        [ -z "$_dirstack_to" ] || $_dirstack_builtin cd -- "$_dirstack_to" || return
        return "$_dirstack_rc"
    }
fi

# On a host COMSPEC is usually unset, and the batrun program then runs
# nothing.  Run from the shell, it gets /bin/sh as its command processor
# where COMSPEC is unset or empty; the shell's own COMSPEC stays as it was.
batrun() {
    COMSPEC=${COMSPEC:-/bin/sh} command batrun "$@"
}

# Completion for bash and zsh, from the file beside this one; zsh also
# finds the completion function in its vendor-completions folder.
_dirstack_here=
if [ -n "${BASH_VERSION-}" ]; then
    eval '_dirstack_here=${BASH_SOURCE[0]}'
elif [ -n "${ZSH_VERSION-}" ]; then
    eval '_dirstack_here=${(%):-%x}'
fi
if [ -n "$_dirstack_here" ]; then
    case $_dirstack_here in
    (*/*) _dirstack_here=${_dirstack_here%/*} ;;
    (*) _dirstack_here=. ;;
    esac
    [ ! -r "$_dirstack_here/dirstack-completion.sh" ] || . "$_dirstack_here/dirstack-completion.sh"
fi
unset _dirstack_here _dirstack_v _dirstack_known
