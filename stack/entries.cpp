// Walking the entries of the stack: copying one, passing over one, writing
// one with its escapes, and listing them.  An entry ends at a blank or at
// the end of the data, and two blanks in a row hold an empty entry.  The
// entries are read as a stream of bytes, never held whole: a DOS program
// has little memory.
#include "stack.h"

void put_line_end(stream *s)
{
    stream_write_bytes(RT_LINE_END, sizeof RT_LINE_END - 1, s);
}

void put_entry(const char *entry, stream *to)
{
#if STACK_ESCAPES
    for (; *entry != '\0'; entry++) {
        unsigned char c = (unsigned char)*entry;
        if (c <= ' ' || c == 0x7F || c == '\\') {
            char escape[4] = {'\\', (char)('0' + (c >> 6)), (char)('0' + ((c >> 3) & 7)), (char)('0' + (c & 7))};
            stream_write(escape, sizeof escape, to);
        } else {
            stream_putc(c, to);
        }
    }
#else
    stream_puts(entry, to);
#endif
}

namespace {

#if STACK_ESCAPES
// Where the backslash of an escape whose digits are still being read
// stands in the entry; NO_ESCAPE when none is.
const size_t NO_ESCAPE = (size_t)-1;

// Takes the byte just stored at entry[n - 1] into the escape being read,
// and returns the entry's new length: a backslash and three octal digits
// up to \377 become the byte they stand for.  \000 stays as it stands: no
// path holds a NUL.
size_t decode(char *entry, size_t n, size_t *escape)
{
    char c = entry[n - 1];
    size_t digits = n - 1 - *escape;
    if (*escape == NO_ESCAPE || c < '0' || c > '7' || (digits == 1 && c > '3')) {
        *escape = c == '\\' ? n - 1 : NO_ESCAPE;
        return n;
    }
    if (digits < 3)
        return n;
    const char *d = entry + *escape + 1;
    char byte = (char)(((d[0] - '0') << 6) | ((d[1] - '0') << 3) | (d[2] - '0'));
    size_t at = *escape;
    *escape = NO_ESCAPE;
    if (byte == '\0')
        return n;
    entry[at] = byte;
    return at + 1;
}
#endif

void put_both(int c, stream *to, stream *echo)
{
    if (to != nullptr)
        stream_putc(c, to);
    if (echo != nullptr)
        stream_putc(c, echo);
}

}  // namespace

int read_entry(stream *from, char *entry, stream *echo, bool *too_long)
{
    size_t n = 0;
#if STACK_ESCAPES
    size_t escape = NO_ESCAPE;
#endif
    *too_long = false;
    int c = stream_getc(from);
    int found = c == STREAM_END ? NO_ENTRY : LAST_ENTRY;
    for (; c != STREAM_END && c != ' '; c = stream_getc(from)) {
        if (n < STACK_ENTRY_ROOM - 1) {
            entry[n++] = (char)c;
#if STACK_ESCAPES
            n = decode(entry, n, &escape);
#endif
        } else {
            *too_long = true;
        }
        if (echo != nullptr)
            stream_putc(c, echo);
    }
#if STACK_ESCAPES
    if (n > STACK_ENTRY_MAX)
        *too_long = true;
#endif
    entry[n] = '\0';
    return c == ' ' ? ENTRY_AND_BLANK : found;
}

int copy_entry(stream *from, stream *to, stream *echo)
{
    int c = stream_getc(from);
    if (c == STREAM_END)
        return NO_ENTRY;
    for (; c != ' '; c = stream_getc(from)) {
        if (c == STREAM_END)
            return LAST_ENTRY;
        put_both(c, to, echo);
    }
    return ENTRY_AND_BLANK;
}

bool copy_all_but(stream *from, stream *to, stream *echo, unsigned n, bool *copied)
{
    *copied = n > 0;
    for (unsigned i = 0; i < n; i++) {
        if (copy_entry(from, to, echo) != ENTRY_AND_BLANK)
            return false;
        put_both(' ', to, echo);
    }
    if (copy_entry(from, nullptr, nullptr) == NO_ENTRY)
        return false;
    if (copy_rest(from, to, echo))
        *copied = true;
    return true;
}

void list_entries(stream *stack, bool numbered)
{
    char chunk[RT_COPY_CHUNK];
    size_t n = 0;
    unsigned number = 0;
    bool in_entry = false;
    int c;
    while ((c = stream_getc(stack)) != STREAM_END) {
        if (!in_entry && numbered) {
            char digits[16];
            char *text = str_decimal(number, digits + 15);
            if (number < 10)
                *--text = ' ';
            stream_write_bytes(text, str_len(text), std_out());
            stream_write_bytes("  ", 2, std_out());
        }
        in_entry = true;
        if (c != ' ') {
            chunk[n++] = (char)c;
            if (n < sizeof chunk)
                continue;
        }
        stream_write_bytes(chunk, n, std_out());
        n = 0;
        if (c == ' ') {
            put_line_end(std_out());
            in_entry = false;
            number++;
        }
    }
    if (in_entry) {
        stream_write_bytes(chunk, n, std_out());
        put_line_end(std_out());
    }
}
