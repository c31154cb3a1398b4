// Start-up and end of every program.
#include "rt.h"
#include "../platform/dos_services.h"

void rt_heap_init(void);
void rt_streams_init(void);
void rt_streams_close_all(void);

namespace {

bool is_separator(char c)
{
    return c == ' ' || c == '\t';
}

char program_word[] = "";

}  // namespace

// Splits the command line into words at blanks and tabs; a run of them
// makes no empty word.  Word 0 stands for the program.
int rt_run(main_routine main_fn)
{
    rt_heap_init();
    rt_streams_init();

    size_t length = 0;
    const char *line = dos_command_line(&length);
    char *words = (char *)mem_alloc(length + 1);
    size_t count = 1;
    for (size_t i = 0; i < length; i++)
        if (!is_separator(line[i]) && (i == 0 || is_separator(line[i - 1])))
            count++;
    char **argv = (char **)mem_alloc((count + 1) * sizeof(char *));
    int code = 255;
    if (words != nullptr && argv != nullptr) {
        int argc = 0;
        argv[argc++] = program_word;
        for (size_t i = 0; i < length; i++) {
            words[i] = is_separator(line[i]) ? '\0' : line[i];
            if (!is_separator(line[i]) && (i == 0 || is_separator(line[i - 1])))
                argv[argc++] = &words[i];
        }
        words[length] = '\0';
        argv[argc] = nullptr;
        code = main_fn(argc, argv);
    }
    rt_streams_close_all();
    return code & 0xFF;
}
