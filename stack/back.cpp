// Going back to entry n of the stack in one step: dirpush's -b (DOS /B),
// and on a host the shell functions' dirback +n.
#include "stack.h"
#include "../platform/dos_services.h"

int give_up(stream *scratch, int code)
{
    stream_close(scratch);
    file_delete(scratch_path);
    return code;
}

// The largest entry number taken: more than a DOS program counts in an
// int.
const unsigned NUMBER_MAX = 32767;

bool entry_number(const char *text, unsigned *n)
{
    *n = 0;
    if (*text == '\0')
        return false;
    for (; *text != '\0'; text++) {
        if (*text < '0' || *text > '9')
            return false;
        *n = *n * 10 + (unsigned)(*text - '0');
        if (*n > NUMBER_MAX)
            return false;
    }
    return true;
}

// Entry n is read in a first pass over the stack file, the others are
// copied in a second (see stack.h).
int go_back(const stack_texts &texts, int taken, unsigned n)
{
    stream *stack = stream_open(stack_path, "r");
    if (stack == nullptr)
        return fail_unless_absent(texts, false) ? 1 : no_stack(texts, taken, POP_EMPTY);
    if (taken == STACK_NO_LOCK) {
        stream_close(stack);
        return fail_on_file(texts.cant_lock, lock_path);
    }
    stream *scratch = stream_open(scratch_path, "w");
    if (scratch == nullptr) {
        stream_close(stack);
        return fail_on_file(texts.cant_rewrite, scratch_path);
    }
    static char entry[STACK_ENTRY_ROOM];
    bool found = true;
    for (unsigned i = 0; found && i < n; i++)
        found = copy_entry(stack, nullptr, nullptr) == ENTRY_AND_BLANK;
    bool too_long = false;
    found = found && read_entry(stack, entry, std_out(), &too_long) != NO_ENTRY;
    bool read_failed = stream_error(stack);
    stream_close(stack);
    if (read_failed)
        return give_up(scratch, fail_on_file(texts.cant_read, stack_path));
    if (!found && n == 0)
        return give_up(scratch, fail(POP_EMPTY));
    if (!found) {
        char digits[8];
        return give_up(scratch, fail_with("dirback: no entry %s", str_decimal(n, digits + 7)));
    }
    stream_putc(' ', std_out());
    if (fail_if_shell_cannot_hold(entry, true))
        return give_up(scratch, 1);
    char *back_dir;
    if (too_long || change_dir_keeping(entry, &back_dir) != 0)
        return give_up(scratch, fail_to_change(n, too_long));

    // Entry n was found under the lock, so the second pass finds it too
    // unless the file cannot be read.
    stack = stream_open(stack_path, "r");
    bool copied;
    if (stack != nullptr && copy_all_but(stack, scratch, std_out(), n, &copied)) {
        int failure = end_rewrite(stack, scratch, copied);
        if (failure == REWRITE_DONE) {
            tell_shell(entry);
            return 0;
        }
        // The message first, while DOS's last error is the rewrite's.
        int code = fail_rewrite(texts, failure);
        change_dir_back(back_dir);
        return code;
    }
    if (stack != nullptr)
        stream_close(stack);
    int code = give_up(scratch, fail_on_file(texts.cant_read, stack_path));
    change_dir_back(back_dir);
    return code;
}
