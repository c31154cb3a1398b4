// Directory change, file deletion and renaming.
#include "rt.h"
#include "../platform/dos_services.h"

int dir_change(const char *path)
{
    return dos_chdir(path) == 0 ? 0 : -1;
}

int file_delete(const char *path)
{
    return dos_delete(path) == 0 ? 0 : -1;
}

int file_rename(const char *old_path, const char *new_path)
{
    return dos_rename(old_path, new_path) == 0 ? 0 : -1;
}

int file_replace(const char *from, const char *to)
{
    return dos_replace_file(from, to) == 0 ? 0 : -1;
}

int file_lock(const char *path)
{
    return platform_lock_file(path) == 0 ? 0 : -1;
}

int file_lock_held(void)
{
    return platform_lock_held() == 0 ? 0 : -1;
}

char *path_absolute(const char *path)
{
    size_t size = str_len(path) + RT_PATH_EXTRA;
    char *out = (char *)mem_alloc(size);
    if (out == nullptr)
        return nullptr;
    if (dos_absolute_path(path, out, size) != 0) {
        mem_free(out);
        return nullptr;
    }
    return (char *)mem_resize(out, str_len(out) + 1);
}

char *dir_current(void)
{
    size_t size = RT_PATH_EXTRA;
    char *out = (char *)mem_alloc(size);
    if (out == nullptr)
        return nullptr;
    if (dos_current_directory(out, size) != 0) {
        mem_free(out);
        return nullptr;
    }
    return (char *)mem_resize(out, str_len(out) + 1);
}

char *dir_current_of(const char *path)
{
    // "D:" made absolute is drive D:'s current directory, "" the current
    // drive's; both come back with a separator behind, ready for a name,
    // which goes unless it is the root's own: not every DOS changes to
    // "C:\WORK\".
    char drive[3] = "";
    if (path[0] != '\0' && path[1] == ':') {
        drive[0] = path[0];
        drive[1] = ':';
    }
    char *out = (char *)mem_alloc(sizeof drive + RT_PATH_EXTRA);
    if (out == nullptr || dos_absolute_path(drive, out, sizeof drive + RT_PATH_EXTRA) != 0) {
        mem_free(out);
        return nullptr;
    }
    size_t n = str_len(out);
    if (n > 3 && (out[n - 1] == '\\' || out[n - 1] == '/'))
        out[--n] = '\0';
    return (char *)mem_resize(out, n + 1);
}
