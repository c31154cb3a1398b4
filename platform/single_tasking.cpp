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
