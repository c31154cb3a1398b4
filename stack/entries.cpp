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

int copy_entry(stream *from, stream *to)
{
    int c = stream_getc(from);
    if (c == STREAM_END)
        return NO_ENTRY;
    for (; c != ' '; c = stream_getc(from)) {
        if (c == STREAM_END)
            return LAST_ENTRY;
        if (to != nullptr)
            stream_putc(c, to);
    }
    return ENTRY_AND_BLANK;
}

bool copy_all_but(stream *from, stream *to, unsigned n, bool *copied)
{
    *copied = n > 0;
    for (unsigned i = 0; i < n; i++) {
        if (copy_entry(from, to) != ENTRY_AND_BLANK)
            return false;
        stream_putc(' ', to);
    }
    if (copy_entry(from, nullptr) == NO_ENTRY)
        return false;
    if (copy_rest(from, to, nullptr))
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
