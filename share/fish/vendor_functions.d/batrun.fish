# On a host COMSPEC is usually unset, and the batrun program then runs
# nothing.  Run from the shell, it gets /bin/sh as its command processor
# where COMSPEC is unset or empty; the shell's own COMSPEC stays as it was.
function batrun --description 'run a command line through the command processor COMSPEC names'
    set -l comspec /bin/sh
    test -z "$COMSPEC"; or set comspec $COMSPEC
    COMSPEC=$comspec command batrun $argv
end
