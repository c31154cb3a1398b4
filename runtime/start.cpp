// Start-up and end of every program.
#include "rt.h"
#include "internal.h"
#include "../platform/dos_services.h"

namespace {

bool is_separator(char c)
{
    return c == ' ' || c == '\t';
}

char program_word[] = "";

}  // namespace

// Splits the command line into words, in place, at blanks and tabs; a run
// of them makes no empty word.  Word 0 stands for the program.
int rt_run(main_routine main_fn)
{
    rt_heap_init();
    rt_streams_init();

    size_t length = 0;
    char *line = dos_command_line(&length);
    // At most one word in every two bytes, besides word 0 and the null.
    char **argv = (char **)mem_alloc(RT_MAX_WORDS(length) * sizeof(char *));
    int code = 255;
    if (argv != nullptr) {
        int argc = 0;
        argv[argc++] = program_word;
        bool in_word = false;
        for (size_t i = 0; i < length; i++) {
            bool word = !is_separator(line[i]);
            if (word && !in_word)
                argv[argc++] = &line[i];
            if (!word)
                line[i] = '\0';
            in_word = word;
        }
        line[length] = '\0';
        argv[argc] = nullptr;
        code = main_fn(argc, argv);
    }
    rt_streams_close_all();
    return code & 0xFF;
}
