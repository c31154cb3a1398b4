# Completion of dirpush and dirback ($argv[1]), which holds none of the
# programs' options: it asks the program.  The options are the "-x, --xxx"
# at the start of the lines of dirpush -h, with their text as the
# description, and an option with "n" or "[n]" behind it there takes an
# entry's number.  dirpush completes an option as its first word, a
# directory there and after --, and after an option that takes a number,
# and for dirback +, the entries' numbers, each with its name as the
# description.  The names come from dirpush -l, asked through
# DIRSTACK_NAMES for them, each ended by a NUL, the top entry first; an
# empty entry keeps its number.
function __dirstack_complete
    set -l words (commandline -opc)
    set -l current (commandline -ct)
    set -l prefix
    if test "$argv[1]" = dirback
        test (count $words) -eq 1; and string match -q '+*' -- $current; or return 0
        set prefix +
    else
        set -l options
        set -l numbered
        for line in (command dirpush -h 2>/dev/null)
            set -l found (string replace -rf '^\s+(-[^-,\s]+),\s+(--\S+)( \[?n\]?)?\s+(.*)$' '$1\t$2\t$3\t$4' -- $line | string split \t)
            or continue
            set -a options "$found[1]	$found[4]" "$found[2]	$found[4]"
            test -z "$found[3]"; or set -a numbered $found[1] $found[2]
        end
        if test (count $words) -eq 1; and string match -q -- '-*' $current
            printf '%s\n' $options
            return 0
        else if test (count $words) -eq 1; or begin; test (count $words) -eq 2; and test "x$words[2]" = x--; end
            __fish_complete_directories $current ''
            return 0
        else if not test (count $words) -eq 2; or not contains -- $words[2] $numbered
            return 0
        end
    end
    set -l n 0
    for name in (DIRSTACK_NAMES=1 command dirpush -l 2>/dev/null | string split0)
        test -z "$name"; or printf '%s%d\t%s\n' "$prefix" $n (string replace -ra '[[:cntrl:]]' '?' -- $name)
        set n (math $n + 1)
    end
end
