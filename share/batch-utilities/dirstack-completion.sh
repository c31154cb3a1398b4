# Completion for the dirpush and dirback functions of dirstack.sh, in bash
# and zsh; dirstack.sh sources it.  zsh's completion system must be
# started (compinit) before dirstack.sh is sourced.
#
# dirpush completes its options, and directories for dirpush DIR; after -d
# and -r (--drop, --rotate), and for dirback +, the numbers of the
# entries, 0 for the top, each shown with its entry.  The entries come from dirpush -l, one a line,
# the top entry first.

# The entries as "N  ENTRY" lines, each number with prefix $1 ("+" or "").
_dirstack_numbered() {
    local list line n=0
    list=$(command dirpush -l 2>/dev/null) || return
    while IFS= read -r line; do
        [ -z "$line" ] || printf '%s%d  %s\n' "$1" "$n" "$line"
        n=$((n + 1))
    done <<EOF_ENTRIES
$list
EOF_ENTRIES
}

if [ -n "${ZSH_VERSION-}" ]; then
    # The numbers, each shown with its entry, in the stack's order.
    _dirstack_complete_numbers() {
        local -a numbers shown
        local line
        for line in "${(@f)$(_dirstack_numbered "$1")}"; do
            [[ -n $line ]] || continue
            numbers+=("${line%%  *}")
            shown+=("$line")
        done
        compadd -V entries -l -d shown -a numbers
    }

    _dirpush() {
        case $words[CURRENT-1] in
        (-d|-r|--drop|--rotate) _dirstack_complete_numbers "" ; return ;;
        (--) _path_files -/ ; return ;;
        esac
        if [[ $PREFIX == -* ]]; then
            local -a options
            options=(
                '-l:list the stack, the top entry first'
                '--list:list the stack, the top entry first'
                '-v:list the stack with the entry numbers'
                '--verbose:list the stack with the entry numbers'
                '-d:drop entry N (default 0, the top)'
                '--drop:drop entry N (default 0, the top)'
                '-r:bring entry N to the top'
                '--rotate:bring entry N to the top'
                '-c:clear the stack'
                '--clear:clear the stack'
                '-h:show the usage'
                '--help:show the usage'
            )
            _describe -t options 'dirpush option' options
        else
            _path_files -/
        fi
    }

    _dirback() {
        [[ $PREFIX == +* ]] && _dirstack_complete_numbers +
    }

    if (( $+functions[compdef] )); then
        compdef _dirpush dirpush
        compdef _dirback dirback
    fi
elif [ -n "${BASH_VERSION-}" ]; then
    # One entry that fits is put in as its number; several are listed, each
    # with its number, and nothing is put in.
    _dirstack_complete_numbers() {
        local line
        COMPREPLY=()
        while IFS= read -r line; do
            case ${line%%  *} in
            ("$2"*) COMPREPLY+=("$line") ;;
            esac
        done < <(_dirstack_numbered "$1")
        [ "${#COMPREPLY[@]}" -ne 1 ] || COMPREPLY=("${COMPREPLY[0]%%  *}")
    }

    _dirpush_complete() {
        local cur=${COMP_WORDS[COMP_CWORD]}
        case ${COMP_WORDS[COMP_CWORD-1]} in
        (-d|-r|--drop|--rotate) _dirstack_complete_numbers "" "$cur" ; return ;;
        esac
        case $cur in
        (-*) COMPREPLY=($(compgen -W '-l --list -v --verbose -d --drop -r --rotate -c --clear -h --help' \
                -- "$cur")) ;;
        (*) compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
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
