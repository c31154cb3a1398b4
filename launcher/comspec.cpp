// Running a command text through the command processor named by COMSPEC.
#include "launcher.h"
#include "../platform/dos_services.h"
#include "../runtime/rt.h"

namespace {

// The child gets no file names through its file control blocks: both
// pointers name this blank one (drive 0, an all-blank name).
uint8_t blank_fcb[16] = {0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

}  // namespace

uint8_t get_switch_char(void)
{
    uint8_t ch = '/';
    dos_get_switch_char(&ch);
    return ch;
}

int16_t run_via_comspec(const char *text, char **comspec)
{
    *comspec = nullptr;
    size_t n = str_len(text);
    if (n > COMMAND_TEXT_MAX)
        return RUN_TOO_LONG;

    // A probe DOS cannot grant: it answers with the largest free block.
    uint16_t free_paragraphs = 0;
    dos_largest_free_block(&free_paragraphs);
    if (free_paragraphs < LEAST_FREE_PARAGRAPHS)
        return RUN_NO_MEMORY;

    // Count byte, switch character, "C ", the text and a carriage return.
    uint8_t tail[COMMAND_TEXT_MAX + 5];
    tail[0] = (uint8_t)(n + 3);
    tail[1] = get_switch_char();
    tail[2] = 'C';
    tail[3] = ' ';
    mem_copy(&tail[4], text, n);
    tail[4 + n] = '\r';

    dos_exec_block block;
    block.environment_segment = 0;
    block.command_tail = dos_far_pointer(tail);
    block.fcb1 = dos_far_pointer(blank_fcb);
    block.fcb2 = dos_far_pointer(blank_fcb);

    // An empty value names no program: as good as none.
    if (env_length("COMSPEC") <= 0)
        return RUN_NO_COMSPEC;
    *comspec = env_lookup("COMSPEC");
    if (*comspec == nullptr)
        return RUN_NO_MEMORY;
    // A critical error while batrun looks at the command processor or DOS
    // loads it (a floppy that is not ready) fails the call instead of
    // ending batrun; in the child's own calls the user's handling stays.
    dos_fail_critical_errors(true);
    // A file that is no program is refused while batrun can still say so:
    // DOS would jump into it.
    if (int err = platform_check_program(*comspec))
        return err == DOS_ERR_BAD_FORMAT ? (int16_t)RUN_NOT_A_PROGRAM : (int16_t)err;
    // On DOS this does not return when the child could be started: batrun
    // then ends from its resident part.
    return (int16_t)dos_exec_last(*comspec, &block);
}
