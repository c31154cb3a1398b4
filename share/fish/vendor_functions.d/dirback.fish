# dirback: the dirback program pops the top entry, and the shell changes
# to it; dirback +N goes to entry N and takes it off (dirpush -b N, one
# step under the stack's lock).
function dirback --description 'change to the top entry of the directory stack and take it off'
    __dirstack_env
    if set -q argv[1]; and not set -q argv[2]; and string match -q '+*' -- $argv[1]
        __dirstack_back (string sub -s 2 -- $argv[1]) dirpush -b (string sub -s 2 -- $argv[1])
    else if contains -- -h $argv; or contains -- --help $argv
        printf '%s\n' 'usage: dirback [+n]' \
            '  (none)      change to the top entry of the directory stack and take it off' \
            '  +n          change to entry n (0, the top) and take it off' \
            '  -h, --help  show this text' \
            'The stack is shown as it stood; dirpush -l lists it.'
    else
        __dirstack_back '' dirback $argv
    end
end
