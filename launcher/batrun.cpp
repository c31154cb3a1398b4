// batrun: runs a batch file, or any command line, through the command
// processor as a child, so that control comes back to the calling batch
// file.  With no words it prompts for the line on standard input.  It always
// ends with exit code 0 and writes nothing but its prompt.
#include "launcher.h"
#include "../platform/dos_services.h"
#include "../runtime/rt.h"

namespace {

// The prompt is all that batrun writes to standard output, so all that it
// can still hold when the child starts: its characters and the carriage
// return written before its one line feed must fit what dos_exec_last
// keeps (a negative array size stops the build otherwise).
const char PROMPT[] = "\n No batch file specified; <file_name><CR> = ";
typedef char prompt_fits_held_output[(sizeof PROMPT - 1) + 1 <= EXEC_LAST_HELD_MAX ? 1 : -1];

// The prompt path reads at most 71 bytes; the argument path may fill the
// buffer up to one byte more than the longest text that can run, so that a
// longer line is seen as too long and refused instead of being cut short.
const int16_t PROMPT_LINE_SIZE = 72;
const int COMMAND_BUFFER_SIZE = COMMAND_TEXT_MAX + 2;

// Appends text to buf as far as it fits in size bytes with its NUL.
void append_bounded(char *buf, size_t size, const char *text)
{
    size_t n = str_len(buf);
    while (*text != '\0' && n + 1 < size)
        buf[n++] = *text++;
    buf[n] = '\0';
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
        run_via_comspec(command);
        return 0;
    }
    for (int i = 1; i < argc; i++) {
        append_bounded(command, sizeof command, argv[i]);
        append_bounded(command, sizeof command, " ");
    }
    append_bounded(command, sizeof command, "\r");
    run_via_comspec(command);
    return 0;
}
