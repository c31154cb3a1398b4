# dirpush DIR pushes the current directory and changes to DIR: the program
# checks DIR and pushes, the shell then changes its own directory.
# dirpush -b N goes to entry N and takes it off, as dirback +N.
function dirpush --description 'put the current directory on the directory stack'
    __dirstack_env
    if set -q argv[2]; and not set -q argv[3]; and contains -- $argv[1] -b --back
        __dirstack_back $argv[2] dirpush $argv
        return
    end
    __dirstack_run dirpush $argv; or return
    if set -q argv[2]; and not set -q argv[3]; and test "$argv[1]" = --
        __dirstack_cd $argv[2]
    else if set -q argv[1]; and not set -q argv[2]; and not string match -q -- '-*' $argv[1]; and test -n "$argv[1]"
        __dirstack_cd $argv[1]
    end
end
