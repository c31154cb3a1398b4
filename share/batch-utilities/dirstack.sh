# dirpush, dirback and batrun as shell functions, for bash, zsh and the
# POSIX shells (dash, busybox ash, mksh, ksh93, yash).  Source this file
# from the shell's start-up file; from the Debian package:
#     [ -r /usr/share/batch-utilities/dirstack.sh ] && . /usr/share/batch-utilities/dirstack.sh
# (from another install, PREFIX/share/batch-utilities/dirstack.sh).  fish
# has functions of its own in PREFIX/share/fish/vendor_functions.d.
#
# A program cannot change the directory of the shell that started it, so
# the dirback function runs the dirback program and, when it has popped an
# entry, changes the shell's own directory to it.  The programs write their
# messages without a line end, as DOS batch files expect; here the stack
# and each message go on a line of their own, so the prompt starts on a
# fresh line.
#
# Only what POSIX gives is used, in every shell alike: no arrays, no local
# variables (ksh93 keeps none in a POSIX function); the functions' own
# variables start with _dirstack_.  Each call starts the program and
# nothing else where $XDG_RUNTIME_DIR is a directory of the user's: the
# program's output goes to a file there that the shell reads back with
# read.  Without it the output comes back through command substitutions,
# which cost a subshell or two.
#
# yash holds text as characters of the locale: a name with bytes that are
# no character there (not UTF-8, in a UTF-8 locale) is out of its reach.
# Its dirback says so and leaves the stack and the shell as they are,
# rather than pop an entry it could not go to.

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

_dirstack_nl='
'
# The mark between a program's message and its output on the slow way.
if [ -n "$_dirstack_known" ]; then
    eval "_dirstack_rs=\$'\\036'"
else
    _dirstack_rs=$(printf '\036')
fi
# zsh's `command' runs only programs; its `builtin' reaches cd.
if [ -n "${ZSH_VERSION-}" ] || [ -n "${BASH_VERSION-}" ]; then
    _dirstack_builtin=builtin
else
    _dirstack_builtin=command
fi
# Writes $1 as it stands.  mksh has print, not printf, built in.
case ${KSH_VERSION-} in
(*MIRBSD*) _dirstack_put() { print -rn -- "$1"; } ;;
(*) _dirstack_put() { printf '%s' "$1"; } ;;
esac
# read -d '' takes a whole file in one go where the shell has it (bash,
# zsh, busybox ash, mksh, ksh93); dash and yash read it line by line.
if [ -n "$_dirstack_known" ] || (IFS= read -r -d '' _dirstack_v; [ -n "$_dirstack_v" ]) 2>/dev/null <<'EOF_PROBE'
x
EOF_PROBE
then
    _dirstack_whole=1
else
    _dirstack_whole=
fi
# printf -v (bash, zsh) decodes an entry without a subshell.
if [ -n "$_dirstack_known" ] || (printf -v _dirstack_v x && [ "$_dirstack_v" = x ]) >/dev/null 2>&1; then
    _dirstack_printf_v=1
else
    _dirstack_printf_v=
fi

# Leaves the bytes of the file $1 in _dirstack_text, and a non-empty
# _dirstack_lost where the shell could not hold them all.
if [ -n "$_dirstack_whole" ]; then
    _dirstack_slurp() {
        _dirstack_text=
        IFS= read -r -d '' _dirstack_text <"$1"
        return 0
    }
else
    _dirstack_slurp() {
        _dirstack_text=
        [ -s "$1" ] || return 0
        # A read that stops short (yash, at a byte it cannot hold) misses
        # the x put after the program's output.
        _dirstack_put x >>"$1"
        while IFS= read -r _dirstack_line; do
            _dirstack_text=$_dirstack_text$_dirstack_line$_dirstack_nl
        done <"$1" 2>/dev/null
        _dirstack_text=$_dirstack_text$_dirstack_line
        case $_dirstack_text in
        (*x) _dirstack_text=${_dirstack_text%x} ;;
        (*) _dirstack_lost=1 ;;
        esac
    }
fi

# Shows the program's message, _dirstack_err, on a line of its own, and
# leaves it there without its line end.  Messages come without a line end,
# dirpush's usage text with one.
_dirstack_message() {
    _dirstack_err=${_dirstack_err%"$_dirstack_nl"}
    [ -z "$_dirstack_err" ] || _dirstack_put "$_dirstack_err$_dirstack_nl" >&2
}

# What dirback -h shows: the functions' usage, +n included.
_dirstack_back_usage() {
    _dirstack_put "usage: dirback [+n]
  (none)      change to the top entry of the directory stack and take it off
  +n          change to entry n (0, the top) and take it off
  -h, --help  show this text
The stack is shown as it stood; dirpush -l lists it.
"
}

# Runs the program $1 with the words that follow where dirback cannot in
# its own few steps: in a shell that reads a file a line at a time (dash,
# yash), or without XDG_RUNTIME_DIR.  Leaves its standard output in
# _dirstack_out, its message in _dirstack_err and its exit code in
# _dirstack_rc.  Returns 1, having said why, where yash could not hold the
# stack's names and the program was not run.
_dirstack_capture() {
    if [ -n "${YASH_VERSION-}" ] && ! _dirstack_holds; then
        _dirstack_put "dirback: this shell cannot hold every byte of the stack's names; 'dirpush -l' lists them, 'dirpush -d N' drops one$_dirstack_nl" >&2
        return 1
    fi
    if [ -n "$_dirstack_file" ]; then
        { command "$@"; } >"$_dirstack_file.out" 2>"$_dirstack_file.err"
        _dirstack_rc=$?
        _dirstack_slurp "$_dirstack_file.out"
        _dirstack_out=$_dirstack_text
        _dirstack_slurp "$_dirstack_file.err"
        _dirstack_err=$_dirstack_text
        return 0
    fi
    # Through command substitutions.  The program's message goes straight
    # into the outer substitution and so comes first: the program has ended
    # before its output is printed after it.  The x keeps trailing blanks
    # and line ends of the output.  (No comments inside the substitutions:
    # an interactive zsh reads them as commands.)
    _dirstack_text=$(
        exec 3>&1
        _dirstack_out=$(command "$@" 2>&3 3>&-; _dirstack_rc=$?; printf x; exit "$_dirstack_rc")
        _dirstack_rc=$?
        printf '%s%s' "$_dirstack_rs" "$_dirstack_out"
        exit "$_dirstack_rc"
    )
    _dirstack_rc=$?
    _dirstack_err=${_dirstack_text%%"$_dirstack_rs"*}
    _dirstack_out=${_dirstack_text#*"$_dirstack_rs"}
    case $_dirstack_text in
    (*"$_dirstack_rs"*x) _dirstack_out=${_dirstack_out%x} ;;
    (*) _dirstack_lost=1 ;;
    esac
}

# The stack file, and so what dirback shows, holds a blank, a tab, a line
# end, any other control byte and the backslash as a backslash and three
# octal digits (\040, \011, \012, \134).  Leaves the bytes of the entry $1
# in _dirstack_decoded.  As in the programs, only \000 to \377 stand for a
# byte, and \000 does not: any other backslash stays as it is.  The entry
# becomes one printf format, with each % doubled and each backslash that
# stays written as \\, which printf -v or one substitution then decodes;
# the x keeps a line end that the substitution would drop.
_dirstack_decode() {
    case $1 in
    (*\\*) ;;
    (*) _dirstack_decoded=$1; return 0 ;;
    esac
    _dirstack_rest=$1
    _dirstack_format=
    while :; do
        case $_dirstack_rest in
        (*[%\\]*) ;;
        (*) break ;;
        esac
        _dirstack_head=${_dirstack_rest%%[%\\]*}
        _dirstack_rest=${_dirstack_rest#"$_dirstack_head"}
        _dirstack_format=$_dirstack_format$_dirstack_head
        case $_dirstack_rest in
        (%*) _dirstack_format=$_dirstack_format%% ;;
        (\\000*) _dirstack_format=$_dirstack_format\\\\ ;;
        (\\[0-3][0-7][0-7]*)
            _dirstack_format=$_dirstack_format${_dirstack_rest%"${_dirstack_rest#????}"}
            _dirstack_rest=${_dirstack_rest#???} ;;
        (*) _dirstack_format=$_dirstack_format\\\\ ;;
        esac
        _dirstack_rest=${_dirstack_rest#?}
    done
    _dirstack_format=$_dirstack_format$_dirstack_rest
    if [ -n "$_dirstack_printf_v" ]; then
        printf -v _dirstack_decoded "$_dirstack_format"
    else
        _dirstack_decoded=$(printf "${_dirstack_format}x")
        case $_dirstack_decoded in
        (*x) _dirstack_decoded=${_dirstack_decoded%x} ;;
        (*) _dirstack_lost=1 ;;
        esac
    fi
}

# Why the directory $1 cannot be entered, in the system's words, in
# _dirstack_reason (empty where no test tells).
_dirstack_why() {
    if [ ! -e "$1" ]; then
        _dirstack_reason='No such file or directory'
    elif [ ! -d "$1" ]; then
        _dirstack_reason='Not a directory'
    elif [ ! -x "$1" ]; then
        _dirstack_reason='Permission denied'
    else
        _dirstack_reason=
    fi
}

# yash: whether it can hold every byte of the stack, read from the stack
# file as it stands, before a pop takes an entry it could not go to.  A
# read that meets a byte that is no character of the locale complains.
_dirstack_holds() {
    [ -r "$DIRSTACK_DIR/dirstack.\$\$\$" ] || return 0
    if [ -n "$_dirstack_file" ]; then
        { IFS= read -r _dirstack_line; } <"$DIRSTACK_DIR/dirstack.\$\$\$" 2>"$_dirstack_file.err"
        [ ! -s "$_dirstack_file.err" ]
        return
    fi
    [ -z "$( { IFS= read -r _dirstack_line; } <"$DIRSTACK_DIR/dirstack.\$\$\$" 2>&1)" ]
}

# After the program refused a pop: where it could not change to the
# entry, which stays in place until it is dropped, why, and how to drop it.
# Returns the program's exit code.
_dirstack_refused() {
    # The function keys on dirback's exact message here, word for word
    # (stack/dirback.cpp).  dirback and dirpush -b both write it;
    # tests/e2e/docs_test.py checks that every program text matched here is
    # still a message of the programs.
    if [ "$_dirstack_err" = "dirback: can't change path" ]; then
        _dirstack_why "$_dirstack_decoded"
        _dirstack_put "dirback: ${_dirstack_reason:+$_dirstack_reason; }'dirpush -d${_dirstack_n:+ $_dirstack_n}' drops that entry$_dirstack_nl" >&2
    fi
    return "$_dirstack_rc"
}

# dirpush and dirback run at every change of directory, and what the shell
# itself costs there is mostly the memory it writes after each fork, a
# page fault for each page: every function call writes some (zsh most),
# and so does a redirection made in the child.  So each of the two runs
# its program, reads what it wrote and changes directory within its own
# body, and calls out only for what is rarely needed (a shell that reads a
# file a line at a time, no XDG_RUNTIME_DIR, a message, a name to decode,
# a refused change); and the program runs in a group that has the
# redirections, so that the shell opens the files before it forks.
#
# Where $XDG_RUNTIME_DIR is a directory of the user's, the program's output
# goes to files of this shell's there, read back without a subshell:
# _dirstack_file is their name without its extension, empty where there is
# no such directory.  A name to change to is made a path, so that cd takes
# it for nothing else: a relative one gets "./" in front, and CDPATH, a
# leading "-" and zsh's "+N" and "-N" play no part.

# dirpush DIR pushes the current directory and changes to DIR: the program
# checks DIR and pushes, the shell then changes its own directory.  Only
# the program's message is taken, to give it a line end; its output (the
# list, the usage) goes straight out.  dirpush -b N goes to entry N and
# takes it off, as dirback +N.
dirpush() {
    case $#:${1-} in
    (2:-b|2:--back) dirback "+$2"; return ;;
    (1:-b:*) dirback "+${1#-b:}"; return ;;
    esac
    # The same test as in dirback.
    case ${XDG_RUNTIME_DIR-} in
    (/*) _dirstack_file=$XDG_RUNTIME_DIR/dirstack.$$
        [ -d "$XDG_RUNTIME_DIR" ] && [ -w "$XDG_RUNTIME_DIR" ] || _dirstack_file= ;;
    (*) _dirstack_file= ;;
    esac
    if [ -n "$_dirstack_file" ]; then
        { command dirpush "$@"; } 2>"$_dirstack_file.err"
        _dirstack_rc=$?
        [ ! -s "$_dirstack_file.err" ] || { _dirstack_slurp "$_dirstack_file.err"; _dirstack_err=$_dirstack_text; _dirstack_message; }
    else
        { _dirstack_err=$(command dirpush "$@" 2>&1 >&3 3>&-); } 3>&1
        _dirstack_rc=$?
        _dirstack_message
    fi
    [ "$_dirstack_rc" -eq 0 ] || return "$_dirstack_rc"
    case $#:${1-} in
    (2:--) set -- "$2" ;;
    (1:-*|1:) return 0 ;;
    (1:*) ;;
    (*) return 0 ;;
    esac
    # The same change as in dirback.
    case $1 in
    (/*) $_dirstack_builtin cd -- "$1" ;;
    (*) $_dirstack_builtin cd -- "./$1" ;;
    esac
}

# dirback pops the top entry and changes the shell to it; dirback +N goes
# to entry N and takes it off, which dirpush -b N does under one lock, or
# nothing.  The stack is shown as it stood, then the message; the hint
# after a refused change gives the entry's number, as dirpush -d takes it,
# in _dirstack_n.
dirback() {
    case $#:${1-} in
    (0:) _dirstack_n=; set -- dirback ;;
    (1:+*) _dirstack_n=${1#+}; set -- dirpush -b "$_dirstack_n" ;;
    (*:-h|*:--help) _dirstack_back_usage; return ;;
    (*) _dirstack_n=; set -- dirback "$@" ;;
    esac
    # The same test as in dirpush.
    case ${XDG_RUNTIME_DIR-} in
    (/*) _dirstack_file=$XDG_RUNTIME_DIR/dirstack.$$
        [ -d "$XDG_RUNTIME_DIR" ] && [ -w "$XDG_RUNTIME_DIR" ] || _dirstack_file= ;;
    (*) _dirstack_file= ;;
    esac
    _dirstack_lost=
    _dirstack_err=
    if [ -n "$_dirstack_file" ] && [ -n "$_dirstack_whole" ]; then
        { command "$@"; } >"$_dirstack_file.out" 2>"$_dirstack_file.err"
        _dirstack_rc=$?
        _dirstack_out=
        IFS= read -r -d '' _dirstack_out <"$_dirstack_file.out"
        [ ! -s "$_dirstack_file.err" ] || { _dirstack_slurp "$_dirstack_file.err"; _dirstack_err=$_dirstack_text; }
    else
        _dirstack_capture "$@" || return
    fi
    # The program has shown the stack as it stood, or with a refused change
    # the entry and a blank: the entry ends at the first blank.
    _dirstack_decoded=${_dirstack_out%% *}
    case $_dirstack_decoded in
    (*\\*) _dirstack_decode "$_dirstack_decoded" ;;
    esac
    if [ -n "$_dirstack_lost" ]; then
        _dirstack_put "dirback: this shell cannot hold every byte of the name; it stays here$_dirstack_nl" >&2
        return 1
    fi
    [ -z "$_dirstack_out" ] || _dirstack_put "${_dirstack_out%"$_dirstack_nl"}$_dirstack_nl"
    [ -z "$_dirstack_err" ] || _dirstack_message
    [ "$_dirstack_rc" -eq 0 ] || { _dirstack_refused; return; }
    # The same change as in dirpush.
    case $_dirstack_decoded in
    (/*) $_dirstack_builtin cd -- "$_dirstack_decoded" ;;
    (*) $_dirstack_builtin cd -- "./$_dirstack_decoded" ;;
    esac
}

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
