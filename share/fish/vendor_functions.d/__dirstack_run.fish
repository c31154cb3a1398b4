# Runs the program $argv[1] with the words that follow, as the dirpush and
# dirback functions do: its output and then its message, each on a line of
# its own (the programs write messages without a line end, as DOS batch
# files expect).  Leaves the output in __dirstack_out and the message in
# __dirstack_err, and returns the program's exit code.  The output goes to
# a file in $XDG_RUNTIME_DIR, or in a private folder made once, which read
# takes back whole.
function __dirstack_run
    if not set -q __dirstack_scratch
        if string match -q '/*' -- "$XDG_RUNTIME_DIR"; and test -d "$XDG_RUNTIME_DIR" -a -w "$XDG_RUNTIME_DIR"
            set -g __dirstack_scratch $XDG_RUNTIME_DIR/dirstack.$fish_pid
        else
            set -g __dirstack_scratch (command mktemp -d)/dirstack
            function __dirstack_clean --on-event fish_exit
                command rm -rf (string replace -r '/dirstack$' '' -- $__dirstack_scratch)
            end
        end
    end
    command $argv >$__dirstack_scratch.out 2>$__dirstack_scratch.err
    set -l rc $status
    set -g __dirstack_out ''
    set -g __dirstack_err ''
    test -s $__dirstack_scratch.out; and read -z __dirstack_out <$__dirstack_scratch.out
    if test -n "$__dirstack_out"
        printf '%s' $__dirstack_out
        string match -qr '\n$' -- $__dirstack_out; or echo
    end
    if test -s $__dirstack_scratch.err
        read -z __dirstack_err <$__dirstack_scratch.err
        set __dirstack_err (string replace -r '\n$' '' -- $__dirstack_err)
        test -z "$__dirstack_err"; or printf '%s\n' $__dirstack_err >&2
    end
    return $rc
end
