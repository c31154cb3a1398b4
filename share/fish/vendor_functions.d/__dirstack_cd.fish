# Changes to the directory $argv[1]; a relative name gets "./" in front, so
# that CDPATH and a leading "-" play no part.
function __dirstack_cd
    if string match -q '/*' -- $argv[1]
        cd -- $argv[1]
    else
        cd -- ./$argv[1]
    end
end
