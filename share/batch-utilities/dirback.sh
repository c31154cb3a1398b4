# dirback for bash and zsh.  A program cannot change the directory of the
# shell that started it, so this function runs the dirback program and,
# when it has popped an entry, changes the shell's own directory to it.
#
# Source it from ~/.bashrc or ~/.zshrc:
#     . /usr/local/share/batch-utilities/dirback.sh
dirback() {
    local out rc
    # The x keeps trailing blanks and line ends of the output.
    out=$(command dirback "$@"; rc=$?; printf x; exit "$rc")
    rc=$?
    out=${out%x}
    [ -n "$out" ] && printf '%s\n' "$out"
    [ "$rc" -eq 0 ] || return "$rc"
    builtin cd -- "${out%% *}"
}
