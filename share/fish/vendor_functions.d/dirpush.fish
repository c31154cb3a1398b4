# dirpush: the program does the work and, asked through DIRSTACK_CD_FD,
# writes the directory the shell must go to on descriptor 3, which read
# takes; the shell changes there when it wrote one.  The program knows its
# options and messages, the function none of them.
function dirpush --description 'put the current directory on the directory stack'
    DIRSTACK_CD_FD=3 command dirpush $argv 3>| read -lz to
    set -l rc $pipestatus[1]
    test -z "$to"; or cd -- $to; or return
    return $rc
end
