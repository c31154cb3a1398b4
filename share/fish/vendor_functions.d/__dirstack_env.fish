# One stack for all the user's terminals, whatever TMPDIR each of them
# has, and for the scripts they start: the programs take the directory
# DIRSTACK_DIR names before TMPDIR.  Its default is the programs' own
# place, ${XDG_STATE_HOME:-~/.local/state}/dirstack (an XDG_STATE_HOME that
# is not absolute counts as unset).
function __dirstack_env
    test -n "$DIRSTACK_DIR"; and return
    if string match -q '/*' -- "$XDG_STATE_HOME"
        set -gx DIRSTACK_DIR $XDG_STATE_HOME/dirstack
    else
        set -gx DIRSTACK_DIR $HOME/.local/state/dirstack
    end
end
