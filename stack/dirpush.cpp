// dirpush: puts the current directory on top of the directory stack, in
// the form dirback reads: the directory and one blank before the old
// stack.  On DOS the directory has its drive, as C:\WORK.
//
// Like a pop, the push writes the new stack to the scratch file and puts it
// in place of the stack file, so that the stack is whole at every moment in
// one of the two files.
//
// With an option it shows or mends the stack instead: /L (-l, --list)
// lists the entries, the top entry first, one a line; /D (-d, --drop) takes
// the top entry off without changing directory, by the same scratch file
// and replace as a push; /? (-h, --help) shows the usage.  On a host the
// options are -l, --list, -d, --drop, -h and --help (see STACK_DOS_OPTIONS
// in platform/compiler.h).
#include "stack.h"
#include "../platform/dos_services.h"

namespace {

#if STACK_DOS_OPTIONS
const char usage_text[] =
    "Usage: DIRPUSH [/L | /D | /?]\r\n"
    "  (none)  puts the current directory on top of the directory stack\r\n"
    "  /L      lists the stack, the top entry first, one entry a line\r\n"
    "  /D      drops the top entry, without changing directory\r\n"
    "  /?      shows this text\r\n";
#else
const char usage_text[] =
    "usage: dirpush [-l | --list | -d | --drop | -h | --help]\n"
    "  (none)      put the current directory on top of the directory stack\n"
    "  -l, --list  list the stack, the top entry first, one entry a line\n"
    "  -d, --drop  drop the top entry, without changing directory\n"
    "  -h, --help  show this text\n";
#endif

enum command { PUSH, LIST, DROP, HELP, UNKNOWN };

// On DOS options are case-blind.
char fold(char c)
{
    return STACK_DOS_OPTIONS && c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

bool is_word(const char *word, const char *name)
{
    for (; *name != '\0'; word++, name++)
        if (fold(*word) != *name)
            return false;
    return *word == '\0';
}

// What the one word on the command line asks for: "-l" and "--list" and
// the like, on DOS also "/L" in any case.
command command_of(const char *word)
{
    if (is_word(word, "--list"))
        return LIST;
    if (is_word(word, "--drop"))
        return DROP;
    if (is_word(word, "--help"))
        return HELP;
    bool switch_char = word[0] == '-' || (STACK_DOS_OPTIONS && word[0] == '/');
    if (!switch_char || word[1] == '\0' || word[2] != '\0')
        return UNKNOWN;
    char letter = fold(word[1]);
    if (letter == 'l')
        return LIST;
    if (letter == 'd')
        return DROP;
    if (letter == 'h' || (STACK_DOS_OPTIONS && letter == '?'))
        return HELP;
    return UNKNOWN;
}

void put_line_end(stream *s)
{
    stream_write_bytes(RT_LINE_END, sizeof RT_LINE_END - 1, s);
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

// Line ends, Ctrl-Z and every other control byte: the stack's text rules
// would change or end an entry that held one.
bool has_control_byte(const char *s)
{
    for (; *s != '\0'; s++)
        if ((unsigned char)*s < 0x20 || *s == 0x7F)
            return true;
    return false;
}

// No stack file: a stack that a stopped pop left in the scratch file is
// named, but only under the lock, while no other program can be writing
// the scratch file.
int no_stack(int taken, const char *message)
{
    if (taken == STACK_TAKEN && scratch_holds_data())
        return fail("dirpush: stack left in dirstack.$0$");
    if (message == nullptr)
        return 0;
    return fail(message);
}

// Writes the entries to standard output, the top entry first, each on a
// line of its own, as the pops would take them: an entry ends at a blank
// or the end of the data, and two blanks in a row hold an empty entry.  The
// bytes of an entry are shown as the pop reads them.
int list_stack(int taken)
{
    stream *stack = stream_open(stack_path, "r");
    if (stack == nullptr)
        return no_stack(taken, nullptr);
    char chunk[RT_COPY_CHUNK];
    size_t n = 0;
    bool in_entry = false;
    int c;
    while ((c = stream_getc(stack)) != STREAM_END) {
        if (c != ' ') {
            chunk[n++] = (char)c;
            in_entry = true;
            if (n < sizeof chunk)
                continue;
        }
        stream_write_bytes(chunk, n, std_out());
        n = 0;
        if (c == ' ') {
            put_line_end(std_out());
            in_entry = false;
        }
    }
    if (in_entry) {
        stream_write_bytes(chunk, n, std_out());
        put_line_end(std_out());
    }
    bool read_failed = stream_error(stack);
    stream_close(stack);
    return read_failed ? fail_on_file("dirpush: can't read", stack_path) : 0;
}

// Writes the new stack to the scratch file and puts it in the place of the
// stack file.  A push (here given) writes here and a blank before the rest
// of stack, which is null when there is no stack file; a drop (here null)
// writes the rest of stack after its top entry, which has been read, and
// when nothing remains removes the stack file instead.
int rewrite(stream *stack, const char *here)
{
    stream *scratch = stream_open(scratch_path, "w");
    if (scratch == nullptr)
        return fail_on_file("dirpush: can't rewrite", scratch_path);
    if (here != nullptr) {
        stream_puts(here, scratch);
        stream_putc(' ', scratch);
    }
    bool copied = stack != nullptr && copy_rest(stack, scratch, nullptr);
    int failure = end_rewrite(stack, scratch, here != nullptr || copied);
    return failure == REWRITE_DONE ? 0 : fail_rewrite("dirpush:", failure);
}

// Takes the top entry off the stack as a pop does, without changing
// directory.
int drop_top(int taken)
{
    stream *stack = stream_open(stack_path, "r");
    if (stack == nullptr)
        return no_stack(taken, "dirpush: Directory stack empty");
    if (taken == STACK_NO_LOCK)
        return fail_on_file("dirpush: can't lock", lock_path);
    int c = stream_getc(stack);
    if (c == STREAM_END)
        return stream_error(stack) ? fail_on_file("dirpush: can't read", stack_path)
                                   : fail("dirpush: Directory stack empty");
    while (c != ' ' && c != STREAM_END)
        c = stream_getc(stack);
    return rewrite(stack, nullptr);
}

}  // namespace

int program_main(int argc, char **argv)
{
    // Before any file is touched: neither Ctrl-Break nor a critical error
    // may end the program between two steps of the rewrite.
    dos_ignore_break();
    dos_fail_critical_errors(false);
    command what = argc == 1 ? PUSH : argc == 2 ? command_of(argv[1]) : UNKNOWN;
    if (what == HELP || what == UNKNOWN) {
        stream_write_bytes(usage_text, sizeof usage_text - 1, what == HELP ? std_out() : std_err());
        return what == HELP ? 0 : 1;
    }
    int taken = take_stack();
    if (taken == STACK_NO_MEMORY)
        return fail("dirpush: not enough memory");
    if (taken == STACK_NO_PLACE)
        return fail("dirpush: can't read stack");
#if defined(STACK_DIR_VARIABLE)
    if (taken == STACK_NO_DIR)
        return fail_on_file("dirpush: can't make", stack_dir);
#endif
    if (what == LIST)
        return list_stack(taken);
    if (what == DROP)
        return drop_top(taken);
    if (taken == STACK_NO_LOCK)
        return fail_on_file("dirpush: can't lock", lock_path);

    char *here = dir_current();
    if (here == nullptr)
        return fail("dirpush: can't find current directory");
    // An entry ends at the first blank, the text rules change or end one
    // that holds a line end, a Ctrl-Z or another control byte, and the top
    // entry holds at most STACK_ENTRY_MAX bytes (79 on DOS).
    if (str_len(here) > STACK_ENTRY_MAX)
        return fail("dirpush: directory name too long");
    if (has_byte(here, ' '))
        return fail("dirpush: directory name has a blank");
    if (has_control_byte(here))
        return fail("dirpush: directory name has a control character");

    stream *stack = stream_open(stack_path, "r");
    if (stack == nullptr && scratch_holds_data())
        return fail("dirpush: stack left in dirstack.$0$");
    return rewrite(stack, here);
}
