// Environment lookup over the DOS environment block.
#include "rt.h"
#include "../platform/dos_services.h"

char *env_lookup(const char *name)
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
            size_t value = at + n + 1;
            char *copy = (char *)mem_alloc(end - value + 1);
            if (copy == nullptr)
                return nullptr;
            for (size_t i = value; i <= end; i++)
                copy[i - value] = dos_environment_byte(i);
            return copy;
        }
        at = end + 1;
    }
    return nullptr;
}
