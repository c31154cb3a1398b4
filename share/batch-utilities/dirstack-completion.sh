# Completion of dirpush and dirback in bash and zsh.  bash-completion loads
# it by itself from PREFIX/share/bash-completion/completions, where it is
# installed as dirpush and dirback; dirstack.sh sources it as well, for a
# bash without bash-completion and for zsh, whose completion function is
# PREFIX/share/zsh/vendor-completions/_dirpush.
#
# Completion holds none of the programs' options: it asks the program.
# The options are the "-x, --xxx" at the start of the lines of dirpush -h,
# and an option with "n" or "[n]" behind it there takes an entry's number.
# dirpush completes an option as its first word, a directory there and
# after --, and after an option that takes a number, and for dirback +,
# the numbers of the entries, 0 for the top, each listed with its entry,
# one a line.  The entries come from dirpush -l, asked through
# DIRSTACK_NAMES for their names, each ended by a NUL, the top entry
# first; an empty entry keeps its number.

if [ -n "${ZSH_VERSION-}" ]; then
    # The folder of _dirpush below this file's prefix goes on fpath, for a
    # compinit still to come; one that has run takes it at once.
    _dirstack_zsh=${${(%):-%x}:A:h}/../zsh/vendor-completions
    if [[ -r $_dirstack_zsh/_dirpush ]]; then
        _dirstack_zsh=${_dirstack_zsh:A}
        (( ${fpath[(Ie)$_dirstack_zsh]} )) || fpath=("$_dirstack_zsh" $fpath)
        if (( $+functions[compdef] )); then
            autoload -Uz _dirpush
            compdef _dirpush dirpush dirback
        fi
    fi
    unset _dirstack_zsh
elif [ -n "${BASH_VERSION-}" ]; then
    # The entries as "N  NAME" lines, each number with prefix $1 ("+" or
    # ""), those whose number starts with $2.  One entry that fits is put
    # in as its number; several are listed, each with its name, padded to
    # the width of the terminal so that bash shows one a line.
    _dirstack_complete_numbers() {
        local names line n width=$(( ${COLUMNS:-80} - 2 ))
        COMPREPLY=()
        mapfile -d '' names < <(DIRSTACK_NAMES=1 command dirpush -l 2>/dev/null)
        for n in "${!names[@]}"; do
            if [ -n "${names[n]}" ]; then
                case $1$n in
                ("$2"*) printf -v line '%-*s' "$width" "$1$n  ${names[n]}"
                    COMPREPLY+=("$line") ;;
                esac
            fi
        done
        if [ "${#COMPREPLY[@]}" -eq 1 ]; then
            COMPREPLY=("${COMPREPLY[0]%%  *}")
        fi
    }

    # dirpush's options, from its usage: all of them in _dirstack_options,
    # those that take a number in _dirstack_numbered.
    _dirstack_ask_options() {
        local line
        _dirstack_options=() _dirstack_numbered=()
        while IFS= read -r line; do
            [[ $line =~ ^[[:space:]]+(-[^-,[:space:]]+),[[:space:]]+(--[^[:space:]]+)(\ \[?n\]?)?[[:space:]] ]] || continue
            _dirstack_options+=("${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}")
            [ -z "${BASH_REMATCH[3]}" ] || _dirstack_numbered+=("${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}")
        done < <(command dirpush -h 2>/dev/null)
    }

    _dirpush_complete() {
        local cur=${COMP_WORDS[COMP_CWORD]} option
        COMPREPLY=()
        _dirstack_ask_options
        if [ "$COMP_CWORD" -eq 2 ]; then
            for option in "${_dirstack_numbered[@]}"; do
                [ "${COMP_WORDS[1]}" != "$option" ] || { _dirstack_complete_numbers "" "$cur"; return; }
            done
            [ "${COMP_WORDS[1]}" = -- ] || return 0
        elif [ "$COMP_CWORD" -ne 1 ]; then
            return 0
        fi
        case $COMP_CWORD:$cur in
        (1:-*) COMPREPLY=($(compgen -W "${_dirstack_options[*]}" -- "$cur")) ;;
        (*) compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
        esac
    }

    _dirback_complete() {
        local cur=${COMP_WORDS[COMP_CWORD]}
        COMPREPLY=()
        case $COMP_CWORD:$cur in
        (1:+*) _dirstack_complete_numbers + "$cur" ;;
        esac
    }

    complete -F _dirpush_complete dirpush
    complete -F _dirback_complete dirback
fi
