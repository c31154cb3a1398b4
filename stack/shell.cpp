// What the host programs do for the shell functions (share/), and only
// where the functions ask for it by naming a descriptor in the variable
// SHELL_ANSWER_VARIABLE (platform/compiler.h) for one call.  A program
// cannot change the directory of the shell that started it, so the
// program tells the functions where the shell must go: the functions then
// need to know none of the options, numbers, escapes or messages, which
// stay here, in the one place that decides.  Without the request the
// programs do as they always do; DOS has none of this.
#include "stack.h"
#include "../platform/dos_services.h"

namespace {

// Writes text to the descriptor the functions named.
void answer(int handle, const char *text, size_t n)
{
    uint16_t done;
    while (n > 0) {
        uint16_t piece = n > 0x8000 ? (uint16_t)0x8000 : (uint16_t)n;
        if (dos_write(handle, text, piece, &done) != 0 || done == 0)
            return;
        text += done;
        n -= done;
    }
}

// The usage the functions show for dirback: the shell's dirback takes
// +n, which the program alone does not.
const char back_usage[] =
    "usage: dirback [+n]\n"
    "  (none)      change to the top entry of the directory stack and take it off\n"
    "  +n          change to entry n (0, the top) and take it off\n"
    "  -h, --help  show this text\n"
    "The stack is shown as it stood; dirpush -l lists it.\n";
const char back_more[] = "dirback -h shows more.\n";

// A word dirback does not take: the message, with word for its "%s", on
// a line of its own, then the short usage, on standard error.  Returns 1.
int fail_back_usage(const char *message, const char *word)
{
    stream *err = std_err();
    fail_with(message, word);
    put_line_end(err);
    size_t first_line = 0;
    while (back_usage[first_line++] != '\n')
        ;
    stream_write_bytes(back_usage, first_line, err);
    stream_write_bytes(back_more, sizeof back_more - 1, err);
    return 1;
}

bool is_text(const char *word, const char *text)
{
    for (; *text != '\0'; word++, text++)
        if (*word != *text)
            return false;
    return *word == '\0';
}

}  // namespace

void tell_shell(const char *dir)
{
    int handle = host_shell_answer_handle();
    if (handle < 0)
        return;
    // A relative name gets "./" in front, so that no shell looks for it
    // along CDPATH or takes a leading "-" or "+" for an option; and "/."
    // behind, the same directory, so that a line end that ends a name
    // outlives the command substitution that reads the answer.
    size_t n = str_len(dir);
    if (dir[0] != '/')
        answer(handle, "./", 2);
    answer(handle, dir, n);
    if (n > 0 && dir[n - 1] == '/')
        answer(handle, ".", 1);
    else
        answer(handle, "/.", 2);
    host_rewind_shell_answer();
}

int fail_if_shell_cannot_hold(const char *target, bool pop)
{
    if (host_shell_answer_handle() < 0 || env_length(SHELL_TEXT_VARIABLE) <= 0)
        return 0;
    if (!host_is_text(target))
        return fail(pop ? HOST_TEXT("dirback: this shell cannot hold every byte of the name; it stays here")
                        : HOST_TEXT("dirpush: this shell cannot hold every byte of the name; it stays here"));
    // The shell's cd needs the name of the directory it leaves as well.
    char *here = dir_current();
    if (here != nullptr && !host_is_text(here))
        return fail(pop ? HOST_TEXT("dirback: this shell cannot hold every byte of the current directory's name; it stays here")
                        : HOST_TEXT("dirpush: this shell cannot hold every byte of the current directory's name; it stays here"));
    return 0;
}

int fail_to_change(unsigned n, bool too_long)
{
    // The reason first, while the system's last error is the change's.
    const char *reason = too_long ? "File name too long" : failure_reason();
    fail(POP_CANT_CHANGE);
    if (host_shell_answer_handle() < 0)
        return 1;
    // The entry stays on the stack until it is dropped: say why, and how,
    // on a line of its own.
    char digits[8];
    const char *words[2] = {reason != nullptr ? reason : "can't change path", str_decimal(n, digits + 7)};
    const char *hint = HOST_TEXT("dirback: %s; 'dirpush -d %s' drops that entry");
    stream *err = std_err();
    put_line_end(err);
    for (int i = 0;; i++) {
        const char *at = hint;
        while (*at != '\0' && (at[0] != '%' || at[1] != 's'))
            at++;
        stream_write_bytes(hint, (size_t)(at - hint), err);
        if (*at == '\0')
            return 1;
        stream_puts(words[i], err);
        hint = at + 2;
    }
}

int take_shell_words(int argc, char **argv, unsigned *n)
{
    if (host_shell_answer_handle() < 0)
        return 1;
    // The words whole, as the shell gave them.
    argv = host_arguments(&argc);
    const char *word = argv[1];
    if (is_text(word, "-h") || is_text(word, "--help")) {
        stream_write_bytes(back_usage, sizeof back_usage - 1, std_out());
        return 2;
    }
    if (word[0] != '+')
        return fail_back_usage(HOST_TEXT("dirback: unknown word %s"), word);
    if (!entry_number(word + 1, n))
        return fail_back_usage(HOST_TEXT("dirback: bad number %s"), word + 1);
    if (argc > 2)
        return fail_back_usage(HOST_TEXT("dirback: unknown word %s"), argv[2]);
    return 0;
}

bool list_names(stream *stack)
{
    if (env_length(SHELL_NAMES_VARIABLE) <= 0)
        return false;
    static char entry[STACK_ENTRY_ROOM];
    bool too_long;
    while (read_entry(stack, entry, nullptr, &too_long) != NO_ENTRY)
        stream_write_bytes(entry, str_len(entry) + 1, std_out());
    return true;
}
