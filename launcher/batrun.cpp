// batrun: runs a batch file, or any command line, through the command
// processor as a child, so that control comes back to the calling batch
// file.  With no words it prompts for the line on standard input.  Once
// the command processor has run, batrun ends with exit code 0 whatever it
// did, and writes nothing but its prompt; a child ended by Ctrl-C ends
// batrun the same way (see dos_exec_last).  When the command processor
// could not be run, batrun says why and ends with exit code 1.
#include "launcher.h"
#include "../platform/dos_services.h"
#include "../runtime/rt.h"

namespace {

const char PROMPT[] = "\n No batch file specified; <file_name><CR> = ";

// The prompt path reads at most 71 bytes; the argument path may fill the
// buffer up to one byte more than the longest text that can run, so that a
// longer line is seen as too long and refused instead of being cut short.
const int16_t PROMPT_LINE_SIZE = 72;
const int COMMAND_BUFFER_SIZE = COMMAND_TEXT_MAX + 2;

// The prompt is all that batrun writes to standard output, so all that it
// can still hold when the child starts: its characters and the carriage
// return written before its one line feed, beside the tail of the longest
// line it reads (count byte, switch character, "C ", the line and a
// carriage return), must fit what dos_exec_last keeps (a negative array
// size stops the build otherwise).
typedef char prompt_fits_held_output[(sizeof PROMPT - 1) + 1 + (PROMPT_LINE_SIZE - 1) + 5 <= EXEC_LAST_ROOM ? 1 : -1];

// The words, joined by one blank, with the blank and carriage return that
// follow them, make the command text.
const char TOO_LONG[] = "batrun: command line too long (at most 121 bytes)";
typedef char too_long_says_the_limit[COMMAND_TEXT_MAX - 2 == 121 ? 1 : -1];
const char NO_MEMORY[] = "batrun: not enough memory";
const char NO_COMSPEC[] = "batrun: COMSPEC not set";
const char CANT_RUN[] = "batrun: can't run %s";
const char NOT_A_PROGRAM[] = "batrun: COMSPEC %s is no .COM or .EXE program";

// Appends text to buf as far as it fits in size bytes with its NUL.
void append_bounded(char *buf, size_t size, const char *text)
{
    size_t n = str_len(buf);
    while (*text != '\0' && n + 1 < size)
        buf[n++] = *text++;
    buf[n] = '\0';
}

// Writes the message for what run_via_comspec returned, when the command
// processor did not run, and returns 1; else returns 0.
int report(int16_t result, const char *comspec)
{
    if (result == 0)
        return 0;
    stream *err = std_err();
    if (result == RUN_TOO_LONG) {
        stream_puts(TOO_LONG, err);
    } else if (result == RUN_NO_MEMORY) {
        stream_puts(NO_MEMORY, err);
    } else if (result == RUN_NO_COMSPEC) {
        stream_puts(NO_COMSPEC, err);
    } else if (result == RUN_NOT_A_PROGRAM) {
        put_message(NOT_A_PROGRAM, comspec, nullptr);
    } else {
        // The system's own words where it gives them (a host), else DOS's
        // reason from its code.
        const char *reason = platform_failure_reason();
        put_message(CANT_RUN, comspec, reason != nullptr ? reason : dos_reason());
    }
    return 1;
}

}  // namespace

char *read_line(char *buf, int16_t size)
{
    int16_t i = 0;
    while (i < size - 1) {
        int c = stream_getc(std_in());
        if (c == '\n')
            break;
        if (c == STREAM_END) {
            if (i == 0)
                return nullptr;
            break;
        }
        buf[i++] = (char)c;
    }
    buf[i] = '\0';
    return i > 0 ? buf : nullptr;
}

int program_main(int argc, char **argv)
{
    char command[COMMAND_BUFFER_SIZE];

    command[0] = '\0';
    if (argc <= 1) {
        stream_puts(PROMPT, std_out());
        read_line(command, PROMPT_LINE_SIZE);
    } else {
        for (int i = 1; i < argc; i++) {
            append_bounded(command, sizeof command, argv[i]);
            append_bounded(command, sizeof command, " ");
        }
        append_bounded(command, sizeof command, "\r");
    }
    char *comspec;
    int16_t result = run_via_comspec(command, &comspec);
    int code = report(result, comspec);
    mem_free(comspec);
    return code;
}
