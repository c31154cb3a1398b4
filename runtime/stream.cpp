// Text streams over DOS handles.
//
// Standard input is read one byte per call, so that what a program does not
// read stays in the input for the programs that come after it.  Files are
// read and written through a heap buffer.  Standard output is held in a
// buffer (1024 bytes on DOS) unless it is a character device; standard error
// is never held.  Where RT_FIRST_BUFFER is set, a buffer starts that small
// and takes its full size once it has been filled.
//
// The text rules change only three byte values: carriage return and Ctrl-Z
// when reading, line feed when writing.  Both directions look for those
// over whole runs and copy the runs between them as they stand.
#include "rt.h"
#include "internal.h"
#include "../platform/dos_services.h"

struct stream {
    int handle;             // -1: the slot is free
    uint8_t flags;
    int16_t lookahead;      // byte read behind a carriage return, or -1
    uint8_t *buf;           // null: every byte goes straight to DOS
    uint16_t size;
#if RT_FIRST_BUFFER
    uint16_t full;          // what size becomes once the buffer is filled
#endif
    uint16_t pos;           // next byte to hand out or to fill
    uint16_t len;           // bytes in the buffer when reading
};

namespace {

enum {
    S_READ = 1,
    S_WRITE = 2,
    S_AT_END = 4,
    S_READ_ERROR = 8,
    S_WRITE_ERROR = 16,
};

const int MAX_STREAMS = 3 + RT_FILE_STREAMS;

stream streams[MAX_STREAMS];

const int CTRL_Z = 0x1A;

// The length of the run at p[0..n) that holds neither a nor b.  The two
// bytes are constants of each use, so that the search for line feeds alone
// (a and b the same) compares each byte once.
template <uint8_t a, uint8_t b>
size_t run_length(const uint8_t *p, size_t n)
{
    size_t i = 0;
#if RT_SCAN_BLOCK > 1
    // Whole blocks first, each checked without an early exit, so that the
    // compiler compares many bytes at once: a byte of flags for each of 16
    // lanes, seen as two words at the end of the block.  The block with a
    // hit, and the tail, go one byte at a time.
    while (n - i >= RT_SCAN_BLOCK) {
        uint64_t words[2] = {0, 0};
        unsigned char *lanes = (unsigned char *)words;
        for (int k = 0; k < RT_SCAN_BLOCK; k += 16)
            for (int j = 0; j < 16; j++)
                lanes[j] |= (unsigned char)(-(p[i + k + j] == a) | -(p[i + k + j] == b));
        if ((words[0] | words[1]) != 0)
            break;
        i += RT_SCAN_BLOCK;
    }
#endif
    while (i < n && p[i] != a && p[i] != b)
        i++;
    return i;
}

#if RT_FIRST_BUFFER
// Gives the stream its full buffer, with the first kept bytes of the small
// one.  A small file then touches no more of the memory than it fills,
// and every page of memory a program touches first costs a fault.  A
// stream that cannot have the full buffer goes on with the small one.
void grow(stream *s, uint16_t kept)
{
    if (s->size >= s->full)
        return;
    uint8_t *buf = (uint8_t *)mem_alloc(s->full);
    if (buf == nullptr) {
        s->full = s->size;
        return;
    }
    mem_copy(buf, s->buf, kept);
    mem_free(s->buf);
    s->buf = buf;
    s->size = s->full;
}
#endif

int fill(stream *s)
{
#if RT_FIRST_BUFFER
    // A file that filled the small buffer is likely to fill a large one.
    if (s->len == s->size)
        grow(s, 0);
#endif
    uint16_t done = 0;
    if (dos_read(s->handle, s->buf, s->size, &done) != 0) {
        s->flags |= S_READ_ERROR;
        return -1;
    }
    s->pos = 0;
    s->len = done;
    return done > 0 ? 0 : -1;
}

// The next byte of the handle, or STREAM_END at the end of the file or on
// a failed read.
int raw_getc(stream *s)
{
    if (s->lookahead >= 0) {
        int c = s->lookahead;
        s->lookahead = -1;
        return c;
    }
    if (s->buf == nullptr) {
        uint8_t c;
        uint16_t done = 0;
        if (dos_read(s->handle, &c, 1, &done) != 0) {
            s->flags |= S_READ_ERROR;
            return STREAM_END;
        }
        return done == 1 ? (int)c : (int)STREAM_END;
    }
    if (s->pos >= s->len && fill(s) != 0)
        return STREAM_END;
    return s->buf[s->pos++];
}

int write_out(stream *s, const uint8_t *bytes, uint16_t n)
{
    stream *out = &streams[1];
    if (RT_OUTPUT_BEFORE_MESSAGES && s == &streams[2] && out->buf != nullptr && out->pos > 0) {
        uint16_t held = out->pos;
        out->pos = 0;
        write_out(out, out->buf, held);
    }
    uint16_t done = 0;
    if (dos_write(s->handle, bytes, n, &done) != 0 || done != n) {
        s->flags |= S_WRITE_ERROR;
        return -1;
    }
    return 0;
}

// Bytes as they stand (n is at most 0x8000): straight to DOS in one write
// without a buffer, else into the buffer, which goes out when full (or,
// while it is small, grows).  Where RT_BYPASS_BUFFER, a run that would fill
// the full buffer by itself goes out in one write of its own, after what
// the buffer holds.
int put_bytes(stream *s, const uint8_t *bytes, size_t n)
{
#if RT_FIRST_BUFFER
    if (RT_BYPASS_BUFFER && s->buf != nullptr && n >= s->full) {
#else
    if (RT_BYPASS_BUFFER && s->buf != nullptr && n >= s->size) {
#endif
        uint16_t held = s->pos;
        s->pos = 0;
        if (held > 0 && write_out(s, s->buf, held) != 0)
            return -1;
        return write_out(s, bytes, (uint16_t)n);
    }
    if (s->buf == nullptr)
        return write_out(s, bytes, (uint16_t)n);
    while (n > 0) {
        size_t k = (size_t)(s->size - s->pos);
        if (k > n)
            k = n;
        mem_copy(s->buf + s->pos, bytes, k);
        s->pos = (uint16_t)(s->pos + k);
        bytes += k;
        n -= k;
#if RT_FIRST_BUFFER
        if (s->pos == s->size && s->size < s->full) {
            grow(s, s->pos);
            continue;
        }
#endif
        if (s->pos == s->size) {
            s->pos = 0;
            if (write_out(s, s->buf, s->size) != 0)
                return -1;
        }
    }
    return 0;
}

const uint8_t CRLF[2] = {'\r', '\n'};

// The sizes the buffers start with.
#if RT_FIRST_BUFFER
const uint16_t FIRST_STDOUT_BUFFER = RT_FIRST_BUFFER < RT_STDOUT_BUFFER ? RT_FIRST_BUFFER : RT_STDOUT_BUFFER;
const uint16_t FIRST_FILE_BUFFER = RT_FIRST_BUFFER < RT_FILE_BUFFER ? RT_FIRST_BUFFER : RT_FILE_BUFFER;
#else
const uint16_t FIRST_STDOUT_BUFFER = RT_STDOUT_BUFFER;
const uint16_t FIRST_FILE_BUFFER = RT_FILE_BUFFER;
#endif

stream *free_slot(void)
{
    for (int i = 3; i < MAX_STREAMS; i++)
        if (streams[i].handle < 0)
            return &streams[i];
    return nullptr;
}

void setup(stream *s, int handle, uint8_t flags, uint8_t *buf, uint16_t size)
{
    s->handle = handle;
    s->flags = flags;
    s->lookahead = -1;
    s->buf = buf;
    s->size = size;
#if RT_FIRST_BUFFER
    s->full = size;
#endif
    s->pos = 0;
    s->len = 0;
}

}  // namespace

stream *std_in(void) { return &streams[0]; }
stream *std_out(void) { return &streams[1]; }
stream *std_err(void) { return &streams[2]; }

// Called by the start-up: opens the three standard streams on handles 0-2.
void rt_streams_init(void)
{
    for (int i = 0; i < MAX_STREAMS; i++)
        setup(&streams[i], i < 3 ? (int16_t)i : -1, i == 0 ? S_READ : i < 3 ? S_WRITE : 0, nullptr, 0);

    uint16_t info = 0;
    if (dos_device_info(1, &info) == 0 && !(info & DOS_DEVICE_CHAR)) {
        streams[1].buf = (uint8_t *)mem_alloc(FIRST_STDOUT_BUFFER);
        streams[1].size = streams[1].buf ? FIRST_STDOUT_BUFFER : 0;
#if RT_FIRST_BUFFER
        streams[1].full = streams[1].buf ? RT_STDOUT_BUFFER : 0;
#endif
    }
}

size_t rt_stdout_held(const uint8_t **bytes)
{
    *bytes = streams[1].buf;
    return streams[1].buf != nullptr ? streams[1].pos : 0;
}

// Called at the end: writes out and closes every stream still open.
void rt_streams_close_all(void)
{
    for (int i = 0; i < MAX_STREAMS; i++)
        if (streams[i].handle >= 0)
            stream_close(&streams[i]);
}

stream *stream_open(const char *path, const char *mode)
{
    stream *s = free_slot();
    if (s == nullptr)
        return nullptr;
    bool writing = mode[0] == 'w';
    uint8_t *buf = (uint8_t *)mem_alloc(FIRST_FILE_BUFFER);
    if (buf == nullptr)
        return nullptr;
    int handle = -1;
    int err = writing ? dos_create(path, 0, &handle) : dos_open(path, DOS_OPEN_READ, &handle);
    if (err != 0) {
        mem_free(buf);
        return nullptr;
    }
    setup(s, handle, writing ? S_WRITE : S_READ, buf, FIRST_FILE_BUFFER);
#if RT_FIRST_BUFFER
    s->full = RT_FILE_BUFFER;
#endif
    return s;
}

int stream_getc(stream *s)
{
    if (!(s->flags & S_READ) || (s->flags & S_AT_END))
        return STREAM_END;
    int c = raw_getc(s);
    if (c == '\r') {
        int next = raw_getc(s);
        if (next == '\n')
            return '\n';
        if (next != STREAM_END && next != CTRL_Z) {
            s->lookahead = (int16_t)next;
            return '\r';
        }
        c = STREAM_END;
    }
    if (c == STREAM_END || c == CTRL_Z) {
        s->flags |= S_AT_END;
        return STREAM_END;
    }
    return c;
}

int stream_putc(int c, stream *s)
{
    uint8_t byte = (uint8_t)c;
    if (!(s->flags & S_WRITE) || (s->flags & S_WRITE_ERROR))
        return -1;
    // The common case, a byte that fits the buffer, without a call.
    if (s->buf != nullptr && byte != '\n' && s->pos + 1 < s->size) {
        s->buf[s->pos++] = byte;
        return byte;
    }
    if ((byte == '\n' ? put_bytes(s, CRLF, 2) : put_bytes(s, &byte, 1)) != 0)
        return -1;
    return byte;
}

// Runs of bytes without a line feed are copied into the buffer whole, or,
// without a buffer, go to DOS in one write, so that a message arrives whole
// or not at all.
int stream_write(const char *text, size_t n, stream *s)
{
    if (!(s->flags & S_WRITE))
        return -1;
    while (n > 0) {
        if (s->flags & S_WRITE_ERROR)
            return -1;
        size_t run = run_length<'\n', '\n'>((const uint8_t *)text, n < (size_t)0x8000 ? n : (size_t)0x8000);
        int err = run > 0 ? put_bytes(s, (const uint8_t *)text, (uint16_t)run) : put_bytes(s, CRLF, 2);
        if (err != 0)
            return -1;
        if (run == 0)
            run = 1;
        text += run;
        n -= run;
    }
    return 0;
}

int stream_puts(const char *text, stream *s)
{
    return stream_write(text, str_len(text), s);
}

int stream_write_bytes(const char *bytes, size_t n, stream *s)
{
    if (!(s->flags & S_WRITE) || (s->flags & S_WRITE_ERROR))
        return -1;
    return n > 0 ? put_bytes(s, (const uint8_t *)bytes, n) : 0;
}

// Where RT_BYPASS_BUFFER, a caller that asks for a buffer's worth or more
// is served straight from DOS while the stream's buffer is empty: up to
// want bytes (at most the buffer's size) are read into dst.  Those before
// the first carriage return or Ctrl-Z stay there; the rest are moved into
// the stream's buffer, to go the usual way.  Returns the bytes that stay; at
// the end of the file or after a failed read the stream is at its end.
size_t read_past_buffer(stream *s, uint8_t *dst, size_t want)
{
    uint16_t done = 0;
    if (dos_read(s->handle, dst, want < s->size ? (uint16_t)want : s->size, &done) != 0) {
        s->flags |= S_READ_ERROR;
        done = 0;
    }
    if (done == 0)
        s->flags |= S_AT_END;
    size_t run = run_length<'\r', CTRL_Z>(dst, done);
    mem_copy(s->buf, dst + run, done - run);
    s->pos = 0;
    s->len = (uint16_t)(done - run);
    return run;
}

// Plain bytes are taken from the buffer a run at a time; carriage returns,
// Ctrl-Z and the refills go the way of stream_getc.
size_t stream_read(char *buf, size_t size, stream *s)
{
    size_t n = 0;
    while (n < size) {
        size_t run = 0;
        if (s->buf != nullptr && s->lookahead < 0 && (s->flags & S_READ) && !(s->flags & S_AT_END)) {
#if RT_FIRST_BUFFER
            if (RT_BYPASS_BUFFER && s->pos >= s->len && size >= s->full) {
                // What is read past the buffer ends in it from its first
                // carriage return or Ctrl-Z on: it needs the full size.
                grow(s, 0);
#else
            if (RT_BYPASS_BUFFER && s->pos >= s->len && size >= s->size) {
#endif
                run = read_past_buffer(s, (uint8_t *)buf + n, size - n);
                n += run;
                if (s->flags & S_AT_END)
                    break;
                continue;
            }
            const uint8_t *p = s->buf + s->pos;
            size_t limit = s->len - s->pos;
            if (limit > size - n)
                limit = size - n;
            run = run_length<'\r', CTRL_Z>(p, limit);
            mem_copy(buf + n, p, run);
            s->pos = (uint16_t)(s->pos + run);
            n += run;
        }
        if (run > 0)
            continue;
        int c = stream_getc(s);
        if (c == STREAM_END)
            break;
        buf[n++] = (char)c;
    }
    return n;
}

int stream_error(const stream *s)
{
    return (s->flags & (S_READ_ERROR | S_WRITE_ERROR)) != 0;
}

int stream_close(stream *s)
{
    int result = 0;
    if ((s->flags & S_WRITE) && s->buf != nullptr && s->pos > 0 && !(s->flags & S_WRITE_ERROR))
        write_out(s, s->buf, s->pos);
    if (s->flags & S_WRITE_ERROR)
        result = -1;
    if (dos_close(s->handle) != 0)
        result = -1;
    mem_free(s->buf);
    setup(s, -1, 0, nullptr, 0);
    return result;
}

void put_message(const char *message, const char *word, const char *reason)
{
    stream *err = std_err();
    const char *at = message;
    while (*at != '\0' && (at[0] != '%' || at[1] != 's'))
        at++;
    stream_write(message, (size_t)(at - message), err);
    if (*at == '\0')
        return;
    stream_puts(word, err);
    if (reason != nullptr) {
        stream_puts(": ", err);
        stream_puts(reason, err);
    }
    stream_puts(at + 2, err);
}
