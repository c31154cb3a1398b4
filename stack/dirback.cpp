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

stream *stack_stream;
stream *scratch_stream;
// The top entry: at most STACK_ENTRY_MAX bytes, 79 on DOS, as long as a
// path may be on a host.
char popped_entry[STACK_ENTRY_MAX + 1];

namespace {

int fail(const char *message)
{
    stream_puts(message, std_err());
    return 1;
}

// A pop that fails changes nothing: after the change of directory, every
// failure first changes the entry's drive back to where it stood.
char *back_dir;

int fail_back(const char *message)
{
    dir_change(back_dir);
    return fail(message);
}

int fail_back_on_file(const char *message, const char *path)
{
    dir_change(back_dir);
    return fail_on_file(message, path);
}

// Reads the top entry into popped_entry, echoing it and one blank to
// standard output.  Returns the byte that ended it: a blank, or STREAM_END.
// An entry that does not fit is echoed whole and marked too long.
int read_top_entry(bool *too_long)
{
    size_t n = 0;
    int c;
    *too_long = false;
    while ((c = stream_getc(stack_stream)) != STREAM_END && c != ' ') {
        if (n < sizeof popped_entry - 1)
            popped_entry[n++] = (char)c;
        else
            *too_long = true;
        stream_putc(c, std_out());
    }
    popped_entry[n] = '\0';
    stream_putc(' ', std_out());
    return c;
}

// Copies the rest of the stack file to the scratch file and to standard
// output.  Returns whether a byte was copied.
bool copy_remainder(void)
{
    char chunk[RT_COPY_CHUNK];
    bool copied = false;
    size_t n;
    while ((n = stream_read(chunk, sizeof chunk, stack_stream)) > 0) {
        stream_write(chunk, n, scratch_stream);
        stream_write(chunk, n, std_out());
        copied = true;
    }
    return copied;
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
        return fail("dirback: not enough memory");
    if (taken == STACK_NO_PLACE)
        return fail("dirback: can't read stack");
#if defined(STACK_DIR_VARIABLE)
    if (taken == STACK_NO_DIR)
        return fail_on_file("dirback: can't make", stack_dir);
#endif

    stack_stream = stream_open(stack_path, "r");
    if (stack_stream == nullptr)
        return fail("dirback: Directory stack empty");
    if (taken == STACK_NO_LOCK)
        return fail_on_file("dirback: can't lock", lock_path);
    scratch_stream = stream_open(scratch_path, "w");
    if (scratch_stream == nullptr)
        return fail_on_file("dirback: can't rewrite", scratch_path);

    bool too_long;
    int end = read_top_entry(&too_long);
    if (stream_error(stack_stream)) {
        stream_close(scratch_stream);
        file_delete(scratch_path);
        return fail_on_file("dirback: can't read", stack_path);
    }
    if (too_long || (back_dir = dir_current_of(popped_entry)) == nullptr || dir_change(popped_entry) != 0)
        return fail("dirback: can't change path");

    bool copied = end == ' ' && copy_remainder();
    bool read_failed = stream_error(stack_stream);
    stream_close(stack_stream);
    bool written = stream_close(scratch_stream) == 0;
    if (read_failed) {
        file_delete(scratch_path);
        return fail_back_on_file("dirback: can't read", stack_path);
    }
    if (!written) {
        file_delete(scratch_path);
        return fail_back_on_file("dirback: can't rewrite", scratch_path);
    }
    // Once the lock file has been removed, another program may have taken
    // a lock on a new one and be rewriting the stack: it is that program's
    // now, the scratch file too, and the replace leaves both alone.
    if (copied) {
        if (file_replace(scratch_path, stack_path) == 0)
            return 0;
        if (file_lock_held() != 0)
            return fail_back("dirback: can't lock stack");
        return fail_back_on_file("dirback: can't rewrite", stack_path);
    }
    // Nothing remains: the stack file goes, and the empty scratch file.
    if (file_lock_held() != 0)
        return fail_back("dirback: can't lock stack");
    if (file_delete(stack_path) != 0) {
        file_delete(scratch_path);
        return fail_back_on_file("dirback: can't rewrite", stack_path);
    }
    file_delete(scratch_path);
    return 0;
}
