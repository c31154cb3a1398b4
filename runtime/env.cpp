// Environment lookup over the DOS environment block.
#include "rt.h"
#include "../platform/dos_services.h"

char *env_lookup(const char *name)
{
    const char *e = dos_environment();
    if (e == nullptr)
        return nullptr;
    while (*e != '\0') {
        const char *n = name;
        const char *p = e;
        while (*n != '\0' && *p == *n) {
            n++;
            p++;
        }
        if (*n == '\0' && *p == '=') {
            const char *value = p + 1;
            char *copy = (char *)mem_alloc(str_len(value) + 1);
            return copy ? str_copy(copy, value) : nullptr;
        }
        e += str_len(e) + 1;
    }
    return nullptr;
}
