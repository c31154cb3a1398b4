// The services that DOS does not have, as a system that runs one program
// at a time provides them: real DOS, and the simulated DOS of the tests,
// which must count and fail each step as DOS would.
#include "dos_services.h"

// INT 21h 41h, then 56h: DOS cannot rename onto an existing name, so the
// old file goes first.  Should the rename fail, from is the only copy.
int dos_replace_file(const char *from, const char *to)
{
    if (int err = dos_delete(to)) {
        dos_delete(from);
        return err;
    }
    return dos_rename(from, to);
}

// No other program runs meanwhile: there is nothing to lock against.
int platform_lock_file(const char *path)
{
    (void)path;
    return 0;
}

int platform_lock_held(void)
{
    return 0;
}

// Without TMPDIR the stack lies in the root directory of the current drive,
// named as DOS names it in a message.
int platform_default_stack_dir(const char **dir)
{
    *dir = "\\";
    return 0;
}

// A DOS error code is all that DOS tells; the messages name no reason.
const char *platform_failure_reason(void)
{
    return nullptr;
}

// The name first, then the file's first two bytes, as EXEC reads them.
int platform_check_program(const char *path)
{
    const char *end = path;
    while (*end != '\0')
        end++;
    if (end - path < 4 || end[-4] != '.')
        return DOS_ERR_BAD_FORMAT;
    // The extension in capitals: clearing bit 5 makes no other byte a
    // capital letter.
    char e0 = (char)(end[-3] & 0xDF), e1 = (char)(end[-2] & 0xDF), e2 = (char)(end[-1] & 0xDF);
    bool exe = e0 == 'E' && e1 == 'X' && e2 == 'E';
    if (!exe && !(e0 == 'C' && e1 == 'O' && e2 == 'M'))
        return DOS_ERR_BAD_FORMAT;
    int handle;
    if (int err = dos_open(path, DOS_OPEN_READ, &handle))
        return err;
    char start[2] = {0, 0};
    uint16_t got = 0;
    int err = dos_read(handle, start, sizeof start, &got);
    dos_close(handle);
    if (err != 0)
        return err;
    if (got == 0)
        return DOS_ERR_BAD_FORMAT;
    // DOS takes the header's two letters in either order.
    if (exe && (got < 2 || !((start[0] == 'M' && start[1] == 'Z') || (start[0] == 'Z' && start[1] == 'M'))))
        return DOS_ERR_BAD_FORMAT;
    return 0;
}
