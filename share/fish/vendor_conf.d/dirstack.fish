# One stack for all the user's terminals, whatever TMPDIR each of them
# has, and for the scripts they start, from fish's first prompt on: the
# programs take the directory DIRSTACK_DIR names before TMPDIR.  Its
# default is the programs' own place, ${XDG_STATE_HOME:-~/.local/state}/dirstack
# (an XDG_STATE_HOME that is not absolute counts as unset).  fish reads
# this file by itself when it starts.
if test -z "$DIRSTACK_DIR"
    if string match -q '/*' -- "$XDG_STATE_HOME"
        set -gx DIRSTACK_DIR $XDG_STATE_HOME/dirstack
    else
        set -gx DIRSTACK_DIR $HOME/.local/state/dirstack
    end
end
