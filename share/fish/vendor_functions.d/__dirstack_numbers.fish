# The entries' numbers for completion, each with its entry as the
# description, prefixed with $argv[1] ("+" for dirback).  dirpush -l lists
# one entry a line, the top first; an empty line is an empty entry, which
# keeps its number.
function __dirstack_numbers
    set -l n 0
    for line in (command dirpush -l 2>/dev/null)
        test -z "$line"; or printf '%s%d\t%s\n' "$argv[1]" $n $line
        set n (math $n + 1)
    end
end
