#!/usr/bin/env bash
# The dirback shell function in bash (and zsh, where installed): a pop
# changes the shell's own directory; a failed pop leaves it and says why.
# Usage: shell_test.sh BIN_DIR FUNCTION_FILE
set -u
bin=$(cd "$1" && pwd)
func=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
passed=0 failed=0

for shell in bash zsh; do
    command -v "$shell" >/dev/null || continue
    root=$(mktemp -d)
    mkdir -p "$root/A" "$root/T"
    printf '%s %s' "$root/A" "$root/B" > "$root/T/dirstack.\$\$\$"
    out=$(cd "$root" && PATH="$bin:$PATH" TMPDIR="$root/T" "$shell" -c "
        . '$func'
        dirback > '$root/shown.txt' || exit 9
        pwd
        dirback 2> '$root/err.txt'
        echo \"rc=\$? \$(pwd)\"
    " 2>&1)
    # The second entry names no directory: shown, refused, no change.
    want="$root/A
$root/B 
rc=1 $root/A"
    if [ "$out" = "$want" ] && [ "$(cat "$root/shown.txt")" = "$root/A $root/B" ] &&
       [ "$(cat "$root/err.txt")" = "dirback: can't change path" ]; then
        echo "ok   $shell: dirback function changes the shell's directory"
        passed=$((passed + 1))
    else
        echo "FAIL $shell: got [$out], shown [$(cat "$root/shown.txt")], err [$(cat "$root/err.txt" 2>/dev/null)]"
        failed=$((failed + 1))
    fi
    rm -rf "$root"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
