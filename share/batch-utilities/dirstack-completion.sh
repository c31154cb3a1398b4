# Completion of dirpush and dirback in bash and zsh.  bash-completion loads
# it by itself from PREFIX/share/bash-completion/completions, where it is
# installed as dirpush and dirback; dirstack.sh sources it as well, for a
# bash without bash-completion and for zsh, whose completion function is
# PREFIX/share/zsh/vendor-completions/_dirpush.
#
# dirpush completes its options, and directories for dirpush DIR and after
# --; after -d, -r and -b (--drop, --rotate, --back), and for dirback +,
# the numbers of the entries, 0 for the top, each listed with its entry,
# one a line.  The entries come from dirpush -l, one a line, the top entry
# first; an empty line is an empty entry, which keeps its number.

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
    # The entries as "N  ENTRY" lines, each number with prefix $1 ("+" or
    # ""), those whose number starts with $2.  One entry that fits is put
    # in as its number; several are listed, each with its entry, padded to
    # the width of the terminal so that bash shows one a line.
    _dirstack_complete_numbers() {
        local list line n=0 width=$(( ${COLUMNS:-80} - 2 ))
        COMPREPLY=()
        list=$(command dirpush -l 2>/dev/null) || return 0
        while IFS= read -r line; do
            if [ -n "$line" ]; then
                case $1$n in
                ("$2"*) printf -v line '%-*s' "$width" "$1$n  $line"
                    COMPREPLY+=("$line") ;;
                esac
            fi
            n=$((n + 1))
        done <<EOF_ENTRIES
$list
EOF_ENTRIES
        if [ "${#COMPREPLY[@]}" -eq 1 ]; then
            COMPREPLY=("${COMPREPLY[0]%%  *}")
        fi
    }

    # Options, and directories for DIR; after -- only directories.
    _dirpush_complete() {
        local cur=${COMP_WORDS[COMP_CWORD]} i
        case ${COMP_WORDS[COMP_CWORD-1]} in
        (-d|-r|-b|--drop|--rotate|--back) _dirstack_complete_numbers "" "$cur" ; return ;;
        esac
        for ((i = 1; i < COMP_CWORD; i++)); do
            [ "${COMP_WORDS[i]}" != -- ] || cur=./
        done
        case $cur in
        (-*) COMPREPLY=($(compgen -W '-l --list -v --verbose -d --drop -r --rotate -b --back -c --clear -h --help' \
                -- "$cur")) ;;
        (*) compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "${COMP_WORDS[COMP_CWORD]}") ;;
        esac
    }

    _dirback_complete() {
        local cur=${COMP_WORDS[COMP_CWORD]}
        COMPREPLY=()
        case $cur in
        (+*) _dirstack_complete_numbers + "$cur" ;;
        esac
    }

    complete -F _dirpush_complete dirpush
    complete -F _dirback_complete dirback
fi
