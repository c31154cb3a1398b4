# dirback: as dirpush, with the dirback program, which takes the
# functions' +N and -h where they ask.
function dirback --description 'change to the top entry of the directory stack and take it off'
    DIRSTACK_CD_FD=3 command dirback $argv 3>| read -lz to
    set -l rc $pipestatus[1]
    test -z "$to"; or cd -- $to; or return
    return $rc
end
