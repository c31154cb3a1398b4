# Runs the program with the words after $argv[1] (dirback, or dirpush -b N,
# which goes to entry N and takes it off in one step) and changes to the
# entry taken off.  The stack file holds a blank, a control byte and the
# backslash as a backslash and three octal digits (\040, \011, \134); as
# in the programs, only \001 to \377 stand for a byte, any other backslash
# stays.  $argv[1] is the entry's number for the hint, as dirpush -d
# takes it.
function __dirstack_back
    set -l n $argv[1]
    __dirstack_run $argv[2..-1]
    set -l rc $status
    # The stack as it stood, or with a refused change the entry and a
    # blank: the entry ends at the first blank.  One without a backslash
    # is its name as it stands.
    set -l entry (string split -m1 ' ' -- $__dirstack_out)[1]
    set -l name $entry
    if string match -qr -- '\\\\' $entry
        set -l format (string replace -a '%' '%%' -- $entry | string replace -ra '\\\\(?!(?!000)[0-3][0-7][0-7])' '\\\\\\\\')
        set name (printf $format | string collect -N)
    end
    if test $rc -ne 0
        # The function keys on dirback's exact message, word for word
        # (stack/dirback.cpp): a change refused leaves the entry in place
        # until it is dropped.  dirback and dirpush -b both write it;
        # tests/e2e/docs_test.py checks that it is still a message of the
        # programs.
        if test "$__dirstack_err" = "dirback: can't change path"
            set -l reason
            if not test -e "$name"
                set reason 'No such file or directory; '
            else if not test -d "$name"
                set reason 'Not a directory; '
            else if not test -x "$name"
                set reason 'Permission denied; '
            end
            set -l drop 'dirpush -d'
            test -z "$n"; or set drop "dirpush -d $n"
            printf "dirback: %s'%s' drops that entry\n" "$reason" $drop >&2
        end
        return $rc
    end
    __dirstack_cd $name
end
