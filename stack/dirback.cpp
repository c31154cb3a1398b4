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

// dirback's messages about the stack's files, which the shared steps write.
const stack_texts stack_messages = {
    "dirback: not enough memory", "dirback: can't read stack", "dirback: can't make %s", "dirback: can't read %s",
    "dirback: can't rewrite %s",  "dirback: can't lock %s",    "dirback: can't lock stack",
};

namespace {

stream *stack_stream;
stream *scratch_stream;
// The top entry: at most STACK_ENTRY_MAX bytes, 79 on DOS, as long as a
// path may be on a host.  On a host, where the file escapes bytes as a
// backslash and three octal digits, there is room for the digits of the
// last byte before they are read as the byte.
char popped_entry[STACK_ENTRY_MAX + 1 + (STACK_ESCAPES ? 3 : 0)];

// A pop that fails changes nothing: after the change of directory, every
// failure first changes the entry's drive back to where it stood.
char *back_dir;

int fail_back_on_rewrite(int failure)
{
    dir_change(back_dir);
    return fail_rewrite(failure);
}

#if STACK_ESCAPES
// Where the backslash of an escape whose digits are still being read
// stands in popped_entry; NO_ESCAPE when none is.
const size_t NO_ESCAPE = (size_t)-1;

// Takes the byte just stored at popped_entry[n - 1] into the escape being
// read, and returns the entry's new length: a backslash and three octal
// digits up to \377 become the byte they stand for.  \000 stays as it
// stands: no path holds a NUL.
size_t decode(size_t n, size_t *escape)
{
    char c = popped_entry[n - 1];
    size_t digits = n - 1 - *escape;
    if (*escape == NO_ESCAPE || c < '0' || c > '7' || (digits == 1 && c > '3')) {
        *escape = c == '\\' ? n - 1 : NO_ESCAPE;
        return n;
    }
    if (digits < 3)
        return n;
    const char *d = popped_entry + *escape + 1;
    char byte = (char)(((d[0] - '0') << 6) | ((d[1] - '0') << 3) | (d[2] - '0'));
    size_t at = *escape;
    *escape = NO_ESCAPE;
    if (byte == '\0')
        return n;
    popped_entry[at] = byte;
    return at + 1;
}
#endif

// Reads the top entry into popped_entry, echoing it as the file holds it,
// and one blank, to standard output.  Returns the byte that ended it: a
// blank, or STREAM_END.  An entry that does not fit is echoed whole and
// marked too long.
int read_top_entry(bool *too_long)
{
    size_t n = 0;
#if STACK_ESCAPES
    size_t escape = NO_ESCAPE;
#endif
    int c;
    *too_long = false;
    while ((c = stream_getc(stack_stream)) != STREAM_END && c != ' ') {
        if (n < sizeof popped_entry - 1) {
            popped_entry[n++] = (char)c;
#if STACK_ESCAPES
            n = decode(n, &escape);
#endif
        } else {
            *too_long = true;
        }
        stream_putc(c, std_out());
    }
#if STACK_ESCAPES
    if (n > STACK_ENTRY_MAX)
        *too_long = true;
#endif
    popped_entry[n] = '\0';
    stream_putc(' ', std_out());
    return c;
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
    if (fail_to_take(taken))
        return 1;

    stack_stream = stream_open(stack_path, "r");
    if (stack_stream == nullptr)
        return fail_if_unreadable() ? 1 : fail("dirback: Directory stack empty");
    if (taken == STACK_NO_LOCK)
        return fail_on_file(stack_messages.cant_lock, lock_path);
    scratch_stream = stream_open(scratch_path, "w");
    if (scratch_stream == nullptr)
        return fail_on_file(stack_messages.cant_rewrite, scratch_path);

    bool too_long;
    int end = read_top_entry(&too_long);
    if (stream_error(stack_stream)) {
        stream_close(scratch_stream);
        file_delete(scratch_path);
        return fail_on_file(stack_messages.cant_read, stack_path);
    }
    // The shell functions (share/batch-utilities/dirstack.sh) look for this
    // message, word for word, to tell the user why the entry stayed on
    // the stack: the two change together.
    if (too_long || (back_dir = dir_current_of(popped_entry)) == nullptr || dir_change(popped_entry) != 0)
        return fail("dirback: can't change path");

    // The rest goes to the scratch file and to standard output.
    bool copied = end == ' ' && copy_rest(stack_stream, scratch_stream, std_out());
    int failure = end_rewrite(stack_stream, scratch_stream, copied);
    return failure == REWRITE_DONE ? 0 : fail_back_on_rewrite(failure);
}
