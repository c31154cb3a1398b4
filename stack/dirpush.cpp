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
    "dirpush: TMPDIR %s: invalid drive",
    "dirpush: TMPDIR %s: path not found",
    // The way back in the words of the system's own command.
#if defined(STACK_DIR_VARIABLE)
    HOST_TEXT("dirpush: stack left in %s; mv it to dirstack.$$$"),
#else
    "dirpush: stack left in %s; REN it to DIRSTACK.$$$",
#endif
};

namespace {

// The usage's fixed parts; the lines of the options are made from the
// table of options below, so that an option added there shows in the usage
// and in the short usage that follows a wrong command line.  On DOS each
// "/" is written as the switch character in force; a "\n" is a line end.
#if STACK_DOS_OPTIONS
const char usage_start[] = "Usage: DIRPUSH [dir";
const char usage_plain[] =
    "  (none)  puts the current directory on top of the directory stack\n"
    "  dir     puts it there and changes to dir (the directory of dir's drive)";
const char usage_end[] = "Only dir and /B change directory.";
const char more_text[] = "DIRPUSH /? shows more.";
// The column where each option's help words start.
const size_t HELP_COLUMN = 10;
#define HELP_WORDS(dos, host) dos
#else
const char usage_start[] = "usage: dirpush [[--] dir";
const char usage_plain[] =
    "  (none)           put the current directory on top of the directory stack\n"
    "  dir              put it there and change to dir";
const char usage_end[] = "Only dir and -b change directory.";
const char more_text[] = "dirpush -h shows more.";
const size_t HELP_COLUMN = 19;
#define HELP_WORDS(dos, host) host
#endif

enum command { PUSH, LIST, NUMBERED, DROP, ROTATE, BACK, CLEAR, HELP };

const char EMPTY[] = "dirpush: Directory stack empty";

// Whether an option takes an entry's number: none, one that may be left
// out (0, the top), or one it needs.
enum takes { NO_NUMBER, OPTIONAL_NUMBER, NUMBER };

// The options: the letter after the switch character, what it asks for,
// the long form, the number it takes and the help words of the usage (on
// DOS and on a host; after a "\n" they go on at the help words' column).
// The usage and the short usage are made from these rows.
//
// A new option is a row here and its step in program_main; entry walking
// that it needs goes to entries.cpp.  The places that then name it, which
// the documents test (tests/e2e/docs_test.py) checks against "dirpush -h":
// README.md's synopsis, doc/programs.md, man/dirpush.1 (SYNOPSIS and
// OPTIONS) and doc/batutils.txt (its DOS form); and the completion for
// bash, zsh and fish (share/), which the same test runs, must offer it and
// nothing the program does not take.  Its tests are rows in
// tests/unit/dirpush_test.cpp, tests/e2e/host_e2e.py and
// tests/dos/dirpush_rows.py; the tests take the usage from the program.
struct option {
    char letter;
    command what;
    const char *long_form;
    takes number;
    const char *help;
};

const option options[] = {
    {'l', LIST, "--list", NO_NUMBER,
     HELP_WORDS("lists the stack, the top entry first, one entry a line",
                "list the stack, the top entry first, one entry a line")},
    {'v', NUMBERED, "--verbose", NO_NUMBER,
     HELP_WORDS("lists it with each entry's number, 0 for the top",
                "list it with each entry's number, 0 for the top")},
    {'d', DROP, "--drop", OPTIONAL_NUMBER,
     HELP_WORDS("drops entry n (/D:n too; 0, the top, without n)",
                "drop entry n (0, the top, without n)")},
    {'r', ROTATE, "--rotate", NUMBER,
     HELP_WORDS("brings entry n to the top (/R:n too), for the next DIRBACK",
                "bring entry n to the top, for the next dirback")},
    {'b', BACK, "--back", NUMBER,
     HELP_WORDS("changes to entry n and takes it off, as DIRBACK does the top\n"
                "(/B:n too), and shows the stack as DIRBACK does",
                "change to entry n and take it off, as dirback does the\n"
                "top, and show the stack as dirback does")},
    {'c', CLEAR, "--clear", NO_NUMBER, HELP_WORDS("clears the stack", "clear the stack")},
    {'h', HELP, "--help", NO_NUMBER, HELP_WORDS("shows this text", "show this text")},
};

const size_t OPTION_COUNT = sizeof options / sizeof options[0];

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

void put_blanks(size_t n, stream *s)
{
    for (; n > 0; n--)
        stream_putc(' ', s);
}

// Writes text with put_text, each "\n" in it as a line end and indent
// blanks.
void put_lines(const char *text, size_t indent, stream *s)
{
    for (;;) {
        size_t n = 0;
        while (text[n] != '\0' && text[n] != '\n')
            n++;
        put_text(text, n, s);
        if (text[n] == '\0')
            return;
        put_line_end(s);
        put_blanks(indent, s);
        text += n + 1;
    }
}

// Writes an option as the usage names it: the switch character and the
// letter (on DOS a capital, and "?" for the help), on a host with the long
// form when with_long is set, and the number it takes.  Returns the
// columns written.
size_t put_option(const option &o, bool with_long, stream *s)
{
#if STACK_DOS_OPTIONS
    const char name[] = {'/', o.what == HELP ? '?' : (char)(o.letter - 'a' + 'A')};
    (void)with_long;
#else
    const char name[] = {'-', o.letter};
#endif
    put_text(name, sizeof name, s);
    size_t width = sizeof name;
    if (!STACK_DOS_OPTIONS && with_long) {
        put_text(", ", 2, s);
        put_text(o.long_form, str_len(o.long_form), s);
        width += 2 + str_len(o.long_form);
    }
    const char *number = o.number == NUMBER ? " n" : o.number == OPTIONAL_NUMBER ? " [n]" : "";
    put_text(number, str_len(number), s);
    return width + str_len(number);
}

// The short usage: every option on one line.
void put_short_usage(stream *s)
{
    put_text(usage_start, sizeof usage_start - 1, s);
    for (size_t i = 0; i < OPTION_COUNT; i++) {
        put_text(" | ", 3, s);
        put_option(options[i], false, s);
    }
    put_text("]", 1, s);
    put_line_end(s);
}

// The usage: the short usage, then a line for each option with its help
// words.
void put_usage(stream *s)
{
    put_short_usage(s);
    put_lines(usage_plain, 0, s);
    put_line_end(s);
    for (size_t i = 0; i < OPTION_COUNT; i++) {
        put_blanks(2, s);
        size_t width = 2 + put_option(options[i], true, s);
        put_blanks(width < HELP_COLUMN ? HELP_COLUMN - width : 1, s);
        put_lines(options[i].help, HELP_COLUMN, s);
        put_line_end(s);
    }
    put_lines(usage_end, 0, s);
    put_line_end(s);
}

// A wrong command line: the message, with word for its "%s", on a line of
// its own, then the short usage, on standard error.  Returns 1.
int fail_usage(const char *message, const char *word)
{
    stream *err = std_err();
    fail_with(message, word);
    put_line_end(err);
    put_short_usage(err);
    put_lines(more_text, 0, err);
    put_line_end(err);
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
    for (size_t i = 0; i < OPTION_COUNT; i++) {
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

// Lists the stack (see list_entries).
int list_stack(int taken, bool numbered)
{
    stream *stack = stream_open(stack_path, "r");
    if (stack == nullptr)
        return fail_unless_absent(stack_messages, false) ? 1 : no_stack(stack_messages, taken, nullptr);
    if (numbered || !list_names(stack))
        list_entries(stack, numbered);
    bool read_failed = stream_error(stack);
    stream_close(stack);
    return read_failed ? fail_on_file(stack_messages.cant_read, stack_path) : 0;
}

int finish(const stack_texts &texts, int failure)
{
    return failure == REWRITE_DONE ? 0 : fail_rewrite(texts, failure);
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
    return finish(stack_messages, end_rewrite(stack, scratch, true));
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
    if (stack == nullptr && (fail_unless_absent(stack_messages, false) || no_stack(stack_messages, taken, nullptr)))
        return 1;
    if (dir != nullptr && fail_if_shell_cannot_hold(dir, false))
        return 1;
    // The directory of dir's drive, where a failure changes back to.
    char *back = nullptr;
    if (dir != nullptr && change_dir_keeping(dir, &back) != 0)
        return fail_with_reason("dirpush: can't change path %s", dir);
    int code = rewrite(stack, here);
    if (code != 0 && back != nullptr)
        change_dir_back(back);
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
    if (stack == nullptr && fail_unless_absent(stack_messages, what == CLEAR))
        return 1;
    if (stack == nullptr && what != CLEAR)
        return no_stack(stack_messages, taken, EMPTY);
    if (taken == STACK_NO_LOCK)
        return fail_on_file(stack_messages.cant_lock, lock_path);
    if (stack == nullptr) {
        if (no_stack(stack_messages, taken, nullptr))
            return 1;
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
    return finish(stack_messages, end_rewrite(stack, scratch, copied));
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
        if (number != nullptr && !entry_number(number, &n))
            return fail_usage("dirpush: bad number %s", number);
    }
    if (argc > words)
        return fail_usage("dirpush: too many words", "");
    if (what == HELP) {
        put_usage(std_out());
        return 0;
    }
    int taken = take_stack();
    if (fail_to_take(what == BACK ? pop_messages : stack_messages, taken))
        return 1;
    if (what == LIST || what == NUMBERED)
        return list_stack(taken, what == NUMBERED);
    if (what == PUSH)
        return push(taken, dir);
    if (what == BACK)
        return go_back(pop_messages, taken, n);
    return mend(taken, what, n);
}
