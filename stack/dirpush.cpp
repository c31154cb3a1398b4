// dirpush: puts the current directory on top of the directory stack, in
// the form dirback reads: the directory and one blank before the old
// stack.  On DOS the directory has its drive, as C:\WORK.  Given a
// directory, it pushes the current one and then changes to that, which on
// DOS outlives the program as dirback's change does.
//
// Like a pop, every change writes the new stack to the scratch file and
// puts it in place of the stack file, so that the stack is whole at every
// moment in one of the two files.
//
// With an option it shows or mends the stack instead: /L lists the
// entries, the top entry first, one a line, and /V numbers them from 0;
// /D N drops entry N, /R N brings it to the top and /C clears the stack,
// all without changing directory; /B N goes back to entry N as a pop goes
// back to the top entry; /? shows the usage.  On a host the options are
// -l, -v, -d N, -r N, -b N, -c and -h, and their long forms (see
// STACK_DOS_OPTIONS in platform/compiler.h).
//
// This file holds the command line and the steps of each command; walking
// the entries is in entries.cpp, taking and rewriting the stack in
// stack.cpp.
#include "stack.h"
#include "../platform/dos_services.h"

// dirpush's messages about the stack's files, which the shared steps write.
const stack_texts stack_messages = {
    "dirpush: not enough memory",
    "dirpush: can't read stack",
    HOST_TEXT("dirpush: can't make %s"),
    "dirpush: can't read %s",
    "dirpush: can't rewrite %s",
    "dirpush: can't lock %s",
    "dirpush: can't lock stack",
    HOST_TEXT("dirpush: DIRSTACK_DIR is not an absolute path: %s"),
};

namespace {

// The usage: its first line is the short usage that follows a wrong
// command line.  On DOS each "/" is written as the switch character in
// force.
#if STACK_DOS_OPTIONS
const char usage_text[] =
    "Usage: DIRPUSH [dir | /L | /V | /D [n] | /R n | /B n | /C | /?]\r\n"
    "  (none)  puts the current directory on top of the directory stack\r\n"
    "  dir     puts it there and changes to dir (the directory of dir's drive)\r\n"
    "  /L      lists the stack, the top entry first, one entry a line\r\n"
    "  /V      lists it with each entry's number, 0 for the top\r\n"
    "  /D n    drops entry n (/D:n too; 0, the top, without n)\r\n"
    "  /R n    brings entry n to the top (/R:n too), for the next DIRBACK\r\n"
    "  /B n    changes to entry n and takes it off, as DIRBACK does the top\r\n"
    "          (/B:n too), and shows the stack as DIRBACK does\r\n"
    "  /C      clears the stack\r\n"
    "  /?      shows this text\r\n"
    "Only dir and /B change directory.\r\n";
const char more_text[] = "DIRPUSH /? shows more.\r\n";
#else
const char usage_text[] =
    "usage: dirpush [[--] dir | -l | -v | -d [n] | -r n | -b n | -c | -h]\n"
    "  (none)           put the current directory on top of the directory stack\n"
    "  dir              put it there and change to dir\n"
    "  -l, --list       list the stack, the top entry first, one entry a line\n"
    "  -v, --verbose    list it with each entry's number, 0 for the top\n"
    "  -d, --drop [n]   drop entry n (0, the top, without n)\n"
    "  -r, --rotate n   bring entry n to the top, for the next dirback\n"
    "  -b, --back n     change to entry n and take it off, as dirback does the\n"
    "                   top, and show the stack as dirback does\n"
    "  -c, --clear      clear the stack\n"
    "  -h, --help       show this text\n"
    "Only dir and -b change directory.\n";
const char more_text[] = "dirpush -h shows more.\n";
#endif

enum command { PUSH, LIST, NUMBERED, DROP, ROTATE, BACK, CLEAR, HELP };

const char EMPTY[] = "dirpush: Directory stack empty";

// Whether an option takes an entry's number: none, one that may be left
// out (0, the top), or one it needs.
enum takes { NO_NUMBER, OPTIONAL_NUMBER, NUMBER };

// The options: the letter after the switch character, what it asks for,
// the long form and the number it takes.  A new option is a row here, its
// line in the usage texts and its step in program_main.
struct option {
    char letter;
    command what;
    const char *long_form;
    takes number;
};

const option options[] = {
    {'l', LIST, "--list", NO_NUMBER},
    {'v', NUMBERED, "--verbose", NO_NUMBER},
    {'d', DROP, "--drop", OPTIONAL_NUMBER},
    {'r', ROTATE, "--rotate", NUMBER},
    {'b', BACK, "--back", NUMBER},
    {'c', CLEAR, "--clear", NO_NUMBER},
    {'h', HELP, "--help", NO_NUMBER},
};

// Writes text to s, on DOS with the switch character in force (INT 21h
// 37h) for each "/".
void put_text(const char *text, size_t n, stream *s)
{
#if STACK_DOS_OPTIONS
    uint8_t switch_char = '/';
    dos_get_switch_char(&switch_char);
    for (size_t start = 0, i = 0; i <= n; i++) {
        if (i < n && text[i] != '/')
            continue;
        stream_write_bytes(text + start, i - start, s);
        if (i < n)
            stream_write_bytes((const char *)&switch_char, 1, s);
        start = i + 1;
    }
#else
    stream_write_bytes(text, n, s);
#endif
}

// A wrong command line: the message, with word for its "%s", on a line of
// its own, then the short usage, on standard error.  Returns 1.
int fail_usage(const char *message, const char *word)
{
    stream *err = std_err();
    fail_with(message, word);
    put_line_end(err);
    size_t first_line = 0;
    while (usage_text[first_line++] != '\n')
        ;
    put_text(usage_text, first_line, err);
    put_text(more_text, sizeof more_text - 1, err);
    return 1;
}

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

bool is_switch(const char *word)
{
    return word[0] == '-' || (STACK_DOS_OPTIONS && word[0] == '/');
}

// The option a first word that starts with the switch character names:
// "-l" and "--list" and the like, on DOS also "/L" in any case; null for
// none.  "-d:N" and "-r:N" (on DOS "/D:N") carry the number, which goes to
// *number.
const option *option_of(const char *word, const char **number)
{
    for (size_t i = 0; i < sizeof options / sizeof options[0]; i++) {
        const option &o = options[i];
        if (is_word(word, o.long_form))
            return &o;
        if (fold(word[1]) != o.letter)
            continue;
        if (word[2] == ':' && o.number != NO_NUMBER) {
            *number = word + 3;
            return &o;
        }
        return word[2] == '\0' ? &o : nullptr;
    }
    return nullptr;
}

// The largest entry number taken: more than a DOS program counts in an
// int.
const unsigned NUMBER_MAX = 32767;

// An entry's number: decimal digits, at most NUMBER_MAX.  Returns whether
// text is one.
bool number_of(const char *text, unsigned *n)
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

#if !STACK_ESCAPES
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
#endif

#if STACK_DOS_REASONS
// Whether the stack's directory is there, looked at without going there:
// MS-DOS 2.00 answers "file not found" when a file in a missing directory
// is opened, and "access denied" when one is made there.  When it is not
// there, says so, naming TMPDIR's directory, and returns 1.  A root has no
// entry of its own to look at: its drive answers for it when the stack
// file is opened.
int fail_if_no_place(void)
{
    size_t n = str_len(stack_dir);
    if (n < 2 || stack_dir[n - 2] == ':')
        return 0;
    char *separator = stack_dir + n - 1;
    char kept = *separator;
    *separator = '\0';
    uint8_t attributes = 0;
    int error = dos_find_first(stack_dir, &attributes);
    int code = 0;
    if (error == 0 && !(attributes & DOS_ATTR_DIRECTORY))
        error = DOS_ERR_PATH_NOT_FOUND;
    if (error != 0 && error < DOS_ERR_WRITE_PROTECT)
        code = fail_with("dirpush: TMPDIR %s: path not found", stack_dir);
    *separator = kept;
    // A critical error on the way: the drive, not the directory.
    if (error >= DOS_ERR_WRITE_PROTECT)
        code = fail_on_file(stack_messages.cant_read, stack_path);
    return code;
}

// After the stack file failed to open for reading: 0 when it is simply not
// there, and the caller goes on as with an empty stack (clearing, also
// when it is there but could not be opened); otherwise writes why and
// returns 1.  After a critical error nothing more goes to the drive: the
// user has answered its question once.
int fail_unless_absent(bool clearing)
{
    int error = dos_last_error();
    if (error == DOS_ERR_FILE_NOT_FOUND || error == DOS_ERR_PATH_NOT_FOUND || error == DOS_ERR_INVALID_DRIVE) {
        if (fail_if_no_place())
            return 1;
        if (error == DOS_ERR_FILE_NOT_FOUND)
            return 0;
    } else if (clearing && error < DOS_ERR_WRITE_PROTECT) {
        return 0;
    }
    return fail_on_file(stack_messages.cant_read, stack_path);
}
#else
// On a host: see fail_if_unreadable, which a clear passes over.
int fail_unless_absent(bool clearing)
{
    return clearing ? 0 : fail_if_unreadable();
}
#endif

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

// Lists the stack (see list_entries).
int list_stack(int taken, bool numbered)
{
    stream *stack = stream_open(stack_path, "r");
    if (stack == nullptr)
        return fail_unless_absent(false) ? 1 : no_stack(taken, nullptr);
    if (numbered || !list_names(stack))
        list_entries(stack, numbered);
    bool read_failed = stream_error(stack);
    stream_close(stack);
    return read_failed ? fail_on_file(stack_messages.cant_read, stack_path) : 0;
}

int finish(int failure)
{
    return failure == REWRITE_DONE ? 0 : fail_rewrite(failure);
}

// A rewrite that changes nothing after all: the scratch file goes, and
// the stack file stays as it was.  Returns code.
int give_up(stream *scratch, int code)
{
    stream_close(scratch);
    file_delete(scratch_path);
    return code;
}

// Writes the new stack to the scratch file and puts it in the place of the
// stack file: here and a blank before the rest of stack, which is null when
// there is no stack file.
int rewrite(stream *stack, const char *here)
{
    stream *scratch = stream_open(scratch_path, "w");
    if (scratch == nullptr)
        return fail_on_file(stack_messages.cant_rewrite, scratch_path);
    put_entry(here, scratch);
    stream_putc(' ', scratch);
    if (stack != nullptr)
        copy_rest(stack, scratch, nullptr);
    return finish(end_rewrite(stack, scratch, true));
}

// Pushes the current directory and, when dir is given, changes to it.  A
// push that fails after the change changes back, so nothing changes.
int push(int taken, const char *dir)
{
    if (taken == STACK_NO_LOCK)
        return fail_on_file(stack_messages.cant_lock, lock_path);
    char *here = dir_current();
    if (here == nullptr)
        return fail("dirpush: can't find current directory");
    // The top entry holds at most STACK_ENTRY_MAX bytes (79 on DOS).  In
    // DOS's plain format an entry ends at the first blank, and the text
    // rules change or end one that holds a line end, a Ctrl-Z or another
    // control byte.
    if (str_len(here) > STACK_ENTRY_MAX)
        return fail("dirpush: directory name too long");
#if !STACK_ESCAPES
    if (has_byte(here, ' '))
        return fail("dirpush: directory name has a blank");
    if (has_control_byte(here))
        return fail("dirpush: directory name has a control character");
#endif

    stream *stack = stream_open(stack_path, "r");
    if (stack == nullptr && fail_unless_absent(false))
        return 1;
    if (stack == nullptr && scratch_holds_data())
        return fail("dirpush: stack left in dirstack.$0$");
    if (dir != nullptr && fail_if_shell_cannot_hold(dir, false))
        return 1;
    // The directory of dir's drive, where a failure changes back to.
    char *back = nullptr;
    if (dir != nullptr && ((back = dir_current_of(dir)) == nullptr || dir_change(dir) != 0))
        return fail_with_reason("dirpush: can't change path %s", dir);
    int code = rewrite(stack, here);
    if (code != 0 && back != nullptr)
        dir_change(back);
    if (code == 0 && dir != nullptr)
        tell_shell(dir);
    return code;
}

// Drops entry n, brings it to the top, or clears the stack, without
// changing directory.  Rotating takes two passes over the stack file: the
// first copies entry n, the second every other.
int mend(int taken, command what, unsigned n)
{
    stream *stack = stream_open(stack_path, "r");
    if (stack == nullptr && fail_unless_absent(what == CLEAR))
        return 1;
    if (stack == nullptr && what != CLEAR)
        return no_stack(taken, EMPTY);
    if (taken == STACK_NO_LOCK)
        return fail_on_file(stack_messages.cant_lock, lock_path);
    if (stack == nullptr) {
        if (scratch_holds_data())
            return fail("dirpush: stack left in dirstack.$0$");
        // No stack is cleared.  A stack file that is there but could not
        // be opened goes all the same; one that neither opens nor goes
        // after all is no stack cleared.
        if (file_delete(stack_path) != 0 && (stack = stream_open(stack_path, "r")) != nullptr) {
            stream_close(stack);
            return fail_on_file(stack_messages.cant_rewrite, stack_path);
        }
        return 0;
    }
    stream *scratch = stream_open(scratch_path, "w");
    if (scratch == nullptr)
        return fail_on_file(stack_messages.cant_rewrite, scratch_path);
    bool found = true;
    bool copied = false;
    if (what == ROTATE) {
        for (unsigned i = 0; found && i < n; i++)
            found = copy_entry(stack, nullptr, nullptr) == ENTRY_AND_BLANK;
        found = found && copy_entry(stack, scratch, nullptr) != NO_ENTRY;
        stream_putc(' ', scratch);
        if (found && !stream_error(stack)) {
            stream_close(stack);
            stack = stream_open(stack_path, "r");
            if (stack == nullptr)
                return give_up(scratch, fail_on_file(stack_messages.cant_read, stack_path));
        }
    }
    if (what != CLEAR && found) {
        found = copy_all_but(stack, scratch, nullptr, n, &copied);
        copied = copied || what == ROTATE;
    }
    if (!found && !stream_error(stack)) {
        stream_close(stack);
        if (n == 0)
            return give_up(scratch, fail(EMPTY));
        char digits[8];
        return give_up(scratch, fail_with("dirpush: no entry %s", str_decimal(n, digits + 7)));
    }
    return finish(end_rewrite(stack, scratch, copied));
}

// Goes back to entry n in one step, as "-r n" and then a pop would: changes
// to it and shows it, a blank and the other entries as they stand, as
// dirback shows the stack, and writes the stack without it.  Its errors
// are dirback's.  Entry n is read in a first pass over the stack file, the
// others are copied in a second.  Whatever fails changes nothing: the
// directory is changed back.
int back(int taken, unsigned n)
{
    stream *stack = stream_open(stack_path, "r");
    if (stack == nullptr)
        return fail_unless_absent(false) ? 1 : no_stack(taken, POP_EMPTY);
    if (taken == STACK_NO_LOCK)
        return fail_on_file(stack_messages.cant_lock, lock_path);
    stream *scratch = stream_open(scratch_path, "w");
    if (scratch == nullptr)
        return fail_on_file(stack_messages.cant_rewrite, scratch_path);
    static char entry[STACK_ENTRY_ROOM];
    bool found = true;
    for (unsigned i = 0; found && i < n; i++)
        found = copy_entry(stack, nullptr, nullptr) == ENTRY_AND_BLANK;
    bool too_long = false;
    found = found && read_entry(stack, entry, std_out(), &too_long) != NO_ENTRY;
    bool read_failed = stream_error(stack);
    stream_close(stack);
    if (read_failed)
        return give_up(scratch, fail_on_file(stack_messages.cant_read, stack_path));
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
    if (too_long || (back_dir = dir_current_of(entry)) == nullptr || dir_change(entry) != 0)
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
        int code = finish(failure);
        dir_change(back_dir);
        return code;
    }
    if (stack != nullptr)
        stream_close(stack);
    int code = give_up(scratch, fail_on_file(stack_messages.cant_read, stack_path));
    dir_change(back_dir);
    return code;
}

}  // namespace

int program_main(int argc, char **argv)
{
    // Before any file is touched: neither Ctrl-Break nor a critical error
    // may end the program between two steps of the rewrite.
    dos_ignore_break();
    dos_fail_critical_errors(false);
#if STACK_ESCAPES
    // A host's names may hold blanks and tabs: the words come whole, as
    // the shell gave them.
    argv = host_arguments(&argc);
#endif
    command what = PUSH;
    const char *dir = nullptr;
    const char *number = nullptr;
    unsigned n = 0;
    int words = 1;
    if (argc > 1 && !is_switch(argv[1])) {
        dir = argv[1];
        words = 2;
    } else if (argc > 1 && is_word(argv[1], "--")) {
        // "--" ends the options: a directory whose name starts with "-".
        dir = argc > 2 ? argv[2] : nullptr;
        words = argc > 2 ? 3 : 2;
    } else if (STACK_DOS_OPTIONS && argc > 1 && argv[1][1] == '?' && argv[1][2] == '\0') {
        what = HELP;
        words = 2;
    } else if (argc > 1) {
        const option *o = option_of(argv[1], &number);
        if (o == nullptr)
            return fail_usage("dirpush: unknown option %s", argv[1]);
        what = o->what;
        words = 2;
        if (o->number != NO_NUMBER && number == nullptr && argc > 2) {
            number = argv[2];
            words = 3;
        }
        if ((o->number == NUMBER && number == nullptr) || (number != nullptr && *number == '\0'))
            return fail_usage("dirpush: n missing", "");
        if (number != nullptr && !number_of(number, &n))
            return fail_usage("dirpush: bad number %s", number);
    }
    if (argc > words)
        return fail_usage("dirpush: too many words", "");
    if (what == HELP) {
        put_text(usage_text, sizeof usage_text - 1, std_out());
        return 0;
    }
    int taken = take_stack();
    if (fail_to_take(taken))
        return 1;
    if (what == LIST || what == NUMBERED)
        return list_stack(taken, what == NUMBERED);
    if (what == PUSH)
        return push(taken, dir);
    if (what == BACK)
        return back(taken, n);
    return mend(taken, what, n);
}
