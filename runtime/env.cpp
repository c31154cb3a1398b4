// Environment lookup over the DOS environment block.
#include "rt.h"
#include "../platform/dos_services.h"

namespace {

// The offset of the variable's value in the environment block and, in
// *end_out, of the NUL behind it; 0 when the variable is absent (a value never
// starts the block).
size_t find(const char *name, size_t *end_out)
{
    size_t at = 0;
    while (dos_environment_byte(at) != '\0') {
        size_t n = 0;
        while (name[n] != '\0' && dos_environment_byte(at + n) == name[n])
            n++;
        size_t end = at + n;
        bool match = name[n] == '\0' && dos_environment_byte(end) == '=';
        while (dos_environment_byte(end) != '\0')
            end++;
        if (match) {
            *end_out = end;
            return at + n + 1;
        }
        at = end + 1;
    }
    return 0;
}

}  // namespace

char *env_lookup(const char *name)
{
    size_t end;
    size_t value = find(name, &end);
    if (value == 0)
        return nullptr;
    char *copy = (char *)mem_alloc(end - value + 1);
    if (copy == nullptr)
        return nullptr;
    for (size_t i = value; i <= end; i++)
        copy[i - value] = dos_environment_byte(i);
    return copy;
}

int env_length(const char *name)
{
    size_t end;
    size_t value = find(name, &end);
    return value == 0 ? -1 : (int)(end - value);
}
