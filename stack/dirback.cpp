// dirback: pops the top entry of the directory stack, changes to it, shows
// the stack as it stood on standard output and writes the stack back
// without the entry.  On DOS the change of directory outlives the program,
// so it holds for the batch file that called it.
//
// The stack file is replaced by writing the remainder to a scratch file
// and putting that in the stack file's place (on DOS by deleting the stack
// file and renaming the scratch file).  Whatever fails, the stack survives
// whole in one of the two files, and the failure ends with a message and
// exit code 1.
#include "stack.h"
#include "../platform/dos_services.h"

namespace {

stream *stack_stream;
stream *scratch_stream;
// The top entry.
char popped_entry[STACK_ENTRY_ROOM];

// A pop that fails changes nothing: after the change of directory, every
// failure first changes the entry's drive back to where it stood.
char *back_dir;

int fail_back_on_rewrite(int failure)
{
    // The message first, while DOS's last error is the rewrite's.
    int code = fail_rewrite(pop_messages, failure);
    change_dir_back(back_dir);
    return code;
}

}  // namespace

int program_main(int argc, char **argv)
{
    // Before any file is touched: neither Ctrl-Break nor a critical error
    // may end the program between two steps of the rewrite.
    dos_ignore_break();
    dos_fail_critical_errors(false);
    // Words only the shell functions give (on a host).
    unsigned n = 0;
    int words = argc != 1 ? take_shell_words(argc, argv, &n) : 0;
    if (words != 0)
        return words == 2 ? 0 : 1;
    int taken = take_stack();
    if (fail_to_take(pop_messages, taken))
        return 1;
#if defined(SHELL_ANSWER_VARIABLE)
    if (n > 0)
        return go_back(pop_messages, taken, n);
#endif

    // "Directory stack empty" only where there is no stack file: one that
    // is there but cannot be read is named with the reason.
    stack_stream = stream_open(stack_path, "r");
    if (stack_stream == nullptr)
        return fail_unless_absent(pop_messages, false) ? 1 : no_stack(pop_messages, taken, POP_EMPTY);
    if (taken == STACK_NO_LOCK)
        return fail_on_file(pop_messages.cant_lock, lock_path);
    scratch_stream = stream_open(scratch_path, "w");
    if (scratch_stream == nullptr)
        return fail_on_file(pop_messages.cant_rewrite, scratch_path);

    // The top entry, echoed as the file holds it, and a blank.
    bool too_long;
    int end = read_entry(stack_stream, popped_entry, std_out(), &too_long);
    stream_putc(' ', std_out());
    if (stream_error(stack_stream)) {
        stream_close(scratch_stream);
        file_delete(scratch_path);
        return fail_on_file(pop_messages.cant_read, stack_path);
    }
    if (fail_if_shell_cannot_hold(popped_entry, true))
        return 1;
    if (too_long || change_dir_keeping(popped_entry, &back_dir) != 0)
        return fail_to_change(0, too_long);

    // The rest goes to the scratch file and to standard output.
    bool copied = end == ENTRY_AND_BLANK && copy_rest(stack_stream, scratch_stream, std_out());
    int failure = end_rewrite(stack_stream, scratch_stream, copied);
    if (failure != REWRITE_DONE)
        return fail_back_on_rewrite(failure);
    tell_shell(popped_entry);
    return 0;
}
