// Where the stack file and its scratch file lie.
#include "stack.h"

char *stack_dir;
char *stack_path;
char *scratch_path;
char *lock_path;

namespace {

// Without TMPDIR the files lie in the root directory of the current drive.
char root_dir[] = "/";

char *join(const char *dir, const char *name)
{
    char *path = (char *)mem_alloc(str_len(dir) + str_len(name) + 1);
    if (path == nullptr)
        return nullptr;
    str_copy(path, dir);
    return str_append(path, name);
}

}  // namespace

int form_stack_paths(void)
{
    char *dir = env_lookup("TMPDIR");
    if (dir == nullptr) {
        dir = root_dir;
    } else {
        size_t n = str_len(dir);
        if (n == 0 || (dir[n - 1] != '/' && dir[n - 1] != '\\')) {
            char *grown = (char *)mem_resize(dir, n + 2);
            if (grown == nullptr)
                return -1;
            dir = grown;
            dir[n] = '/';
            dir[n + 1] = '\0';
        }
        // The pop changes the current directory before it rewrites the
        // stack, so a directory given relative to the current one is fixed
        // now, while it still means what the user meant.
        char *absolute = path_absolute(dir);
        mem_free(dir);
        if (absolute == nullptr)
            return -1;
        dir = absolute;
    }
    stack_dir = dir;
    stack_path = join(stack_dir, "dirstack.$$$");
    scratch_path = join(stack_dir, "dirstack.$0$");
    lock_path = join(stack_dir, "dirstack.lck");
    return stack_path != nullptr && scratch_path != nullptr && lock_path != nullptr ? 0 : -1;
}

int take_stack(void)
{
    if (form_stack_paths() != 0)
        return -1;
    // Where other programs run at the same time, a second pop or push waits
    // here until this one has put the new stack in place.  Without a lock
    // (the directory is missing or read-only) no program can rewrite the
    // stack either.
    file_lock(lock_path);
    return 0;
}
