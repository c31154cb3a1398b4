// The text streams against the model, read and written in pieces of many
// sizes, so that runs, buffer refills and the pieces end anywhere.
#include "checks.h"

#include <string>

#include "../sim/sim_dos.h"
#include "model.h"

namespace {

// Piece sizes around the edges that matter: the scan blocks, the 512-byte
// file buffer, the 1024-byte output buffer; 0 stands for one byte by
// stream_getc or stream_putc.
const size_t PIECES[] = {0, 1, 2, 7, 127, 128, 129, 511, 512, 513, 600, 1023, 1024, 1500, 4096};

uint32_t state;
std::string file_bytes, read_back;

size_t next_piece()
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return PIECES[state % (sizeof PIECES / sizeof PIECES[0])];
}

int read_then_write(int, char **)
{
    static char buf[4096];
    stream *in = stream_open("C:\\IN.TXT", "r");
    for (;;) {
        size_t piece = next_piece();
        if (piece == 0) {
            int c = stream_getc(in);
            if (c == STREAM_END)
                break;
            read_back += (char)c;
        } else {
            size_t n = stream_read(buf, piece, in);
            if (n == 0)
                break;
            read_back.append(buf, n);
        }
    }
    bool more = stream_getc(in) != STREAM_END || stream_read(buf, sizeof buf, in) != 0;
    require(!more, "bytes after the end", "more", "none");
    stream_close(in);

    stream *out = stream_open("C:\\OUT.TXT", "w");
    for (size_t at = 0; at < file_bytes.size();) {
        size_t piece = next_piece();
        if (piece == 0) {
            stream_putc((uint8_t)file_bytes[at], out);
            stream_putc((uint8_t)file_bytes[at], std_out());
            at++;
            continue;
        }
        if (piece > file_bytes.size() - at)
            piece = file_bytes.size() - at;
        stream_write(file_bytes.data() + at, piece, out);
        stream_write(file_bytes.data() + at, piece, std_out());
        at += piece;
    }
    require(stream_close(out) == 0, "close", "failed", "0");
    return 0;
}

}  // namespace

void check_streams(const uint8_t *data, size_t size)
{
    if (size < 3)
        return;
    state = 0x9E3779B9u ^ ((uint32_t)data[0] << 8 | data[1]);
    file_bytes.assign((const char *)data + 3, size - 3);
    read_back.clear();
    sim_reset();
    sim_set_stdout_device(data[2] & 1);
    sim_write_file("C:\\IN.TXT", file_bytes);
    sim_run(read_then_write);
    std::string decoded = model_decode(file_bytes);
    require(read_back == decoded, "read", read_back, decoded);
    std::string encoded = model_encode(file_bytes);
    require(sim_read_file("C:\\OUT.TXT") == encoded, "written to a file", sim_read_file("C:\\OUT.TXT"), encoded);
    require(sim_stdout() == encoded, "written to standard output", sim_stdout(), encoded);
}
