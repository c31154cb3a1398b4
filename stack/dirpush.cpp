// dirpush: puts the current directory on top of the directory stack, in
// the form dirback reads: the directory and one blank before the old
// stack.  On DOS the directory has its drive, as C:\WORK.
//
// Like a pop, the push writes the new stack to the scratch file and puts it
// in place of the stack file, so that the stack is whole at every moment in
// one of the two files.
#include "stack.h"
#include "../platform/dos_services.h"

namespace {

int fail(const char *message)
{
    stream_puts(message, std_err());
    return 1;
}

// Whether the scratch file holds anything.  Without a stack file, that is a
// stack that a pop stopped between delete and rename left behind: the only
// copy, which must not be written over.
bool scratch_holds_data(void)
{
    stream *s = stream_open(scratch_path, "r");
    if (s == nullptr)
        return false;
    bool data = stream_getc(s) != STREAM_END;
    stream_close(s);
    return data;
}

bool has_byte(const char *s, char c)
{
    for (; *s != '\0'; s++)
        if (*s == c)
            return true;
    return false;
}

}  // namespace

int program_main(int argc, char **argv)
{
    (void)argv;
    // Before any file is touched: neither Ctrl-Break nor a critical error
    // may end the program between two steps of the rewrite.
    dos_ignore_break();
    dos_fail_critical_errors(false);
    if (argc != 1)
        return 1;
    int taken = take_stack();
    if (taken == STACK_NO_MEMORY)
        return fail("dirpush: not enough memory");
    if (taken == STACK_NO_PLACE)
        return fail("dirpush: can't read stack");
    if (taken == STACK_NO_LOCK)
        return fail_on_file("dirpush: can't lock", lock_path);

    char *here = dir_current();
    if (here == nullptr)
        return fail("dirpush: can't find current directory");
    // An entry ends at the first blank and the data at a Ctrl-Z, and the
    // top entry holds at most 79 bytes.
    if (str_len(here) > 79)
        return fail("dirpush: directory name too long");
    if (has_byte(here, ' '))
        return fail("dirpush: directory name has a blank");
    if (has_byte(here, '\x1a'))
        return fail("dirpush: directory name has a Ctrl-Z");

    stream *stack = stream_open(stack_path, "r");
    if (stack == nullptr && scratch_holds_data())
        return fail("dirpush: stack left in dirstack.$0$");
    stream *scratch = stream_open(scratch_path, "w");
    if (scratch == nullptr)
        return fail_on_file("dirpush: can't rewrite", scratch_path);

    stream_puts(here, scratch);
    stream_putc(' ', scratch);
    char chunk[RT_COPY_CHUNK];
    size_t n;
    while (stack != nullptr && (n = stream_read(chunk, sizeof chunk, stack)) > 0)
        stream_write(chunk, n, scratch);
    bool read_failed = stack != nullptr && stream_error(stack);
    if (stack != nullptr)
        stream_close(stack);
    bool written = stream_close(scratch) == 0;
    if (read_failed || !written) {
        file_delete(scratch_path);
        return read_failed ? fail_on_file("dirpush: can't read", stack_path)
                           : fail_on_file("dirpush: can't rewrite", scratch_path);
    }
    // Without a stack that was read, the new stack gets the name only if
    // nothing has it: a stack file that could not be opened is kept.
    int put = stack != nullptr ? file_replace(scratch_path, stack_path) : file_rename(scratch_path, stack_path);
    if (put == 0)
        return 0;
    if (file_lock_held() != 0)
        return fail("dirpush: can't lock stack");
    return fail_on_file("dirpush: can't rewrite", stack_path);
}
