// String helpers over NUL-terminated bytes.
#include "rt.h"

size_t str_len(const char *s)
{
    size_t n = 0;
    while (s[n] != '\0')
        n++;
    return n;
}

char *str_copy(char *dst, const char *src)
{
    char *d = dst;
    while ((*d++ = *src++) != '\0')
        ;
    return dst;
}

char *str_append(char *dst, const char *src)
{
    // dst must already end in a NUL and have room for both strings; src is copied starting over
    // that NUL.
    str_copy(dst + str_len(dst), src);
    return dst;
}

void mem_copy(void *dst, const void *src, size_t n)
{
    unsigned char *d = (unsigned char *)dst;
    const unsigned char *s = (const unsigned char *)src;
    while (n-- > 0)
        *d++ = *s++;
}

char *str_decimal(unsigned value, char *end)
{
    *end = '\0';
    // Digits are written leftward from end, so 305 leaves "305" just before it; the do-while makes
    // 0 give "0".
    do
        *--end = (char)('0' + value % 10);
    while ((value /= 10) != 0);
    return end;
}
