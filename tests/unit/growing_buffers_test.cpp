// Streams whose buffers start small (128 bytes here) and take their full
// size (512 for files, 1024 for standard output) once filled, as the host
// programs' do: a small file costs only the small buffers, a large one is
// read and written in as few calls as with full buffers from the start,
// and without the memory for a full buffer the small one serves.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../sim/sim_dos.h"

namespace {

std::function<int()> body;
int body_main(int, char **) { return body(); }
void run_program(std::function<int()> fn)
{
    body = std::move(fn);
    sim_run(body_main);
}

TEST(GrowingBuffers, SmallFilesKeepTheSmallBuffers)
{
    sim_reset();
    sim_set_stdout_device(false);
    sim_write_file("C:\\IN.TXT", std::string(100, 'a'));
    size_t held = 0;
    std::string got;
    run_program([&] {
        size_t before = mem_in_use();
        stream *in = stream_open("C:\\IN.TXT", "r");
        stream *out = stream_open("C:\\OUT.TXT", "w");
        char buf[100];
        size_t n = stream_read(buf, sizeof buf, in);
        got.assign(buf, n);
        stream_write(buf, n, out);
        stream_write(buf, n, std_out());
        held = mem_in_use() - before;
        stream_close(in);
        stream_close(out);
        return 0;
    });
    EXPECT_EQ(std::string(100, 'a'), got);
    EXPECT_EQ(std::string(100, 'a'), sim_read_file("C:\\OUT.TXT"));
    EXPECT_EQ(std::string(100, 'a'), sim_stdout());
    EXPECT_LE(held, 300u) << "two small buffers, not full ones";
}

TEST(GrowingBuffers, LargeFilesGoInFullBuffers)
{
    struct {
        const char *name;
        size_t piece;   // bytes per stream_read and stream_write
        int reads;      // of the file, the one that finds its end included
        int writes;     // to the file and to standard output
    } cases[] = {
        // 128, then 512 at a time: 2000 = 128 + 3 * 512 + 336.
        {"pieces smaller than the small buffer", 100, 6, 6},
        // Past the buffer from the start, 512 at a time.
        {"pieces larger than the full buffer", 2000, 5, 2},
    };
    std::string text(2000, 'x');
    for (auto &c : cases) {
        sim_reset();
        sim_set_stdout_device(false);
        sim_write_file("C:\\IN.TXT", text);
        int reads = 0, writes = 0;
        std::string got;
        run_program([&] {
            stream *in = stream_open("C:\\IN.TXT", "r");
            stream *out = stream_open("C:\\OUT.TXT", "w");
            static char buf[2000];
            int reads_before = sim_calls(SIM_READ), writes_before = sim_calls(SIM_WRITE);
            size_t n;
            while ((n = stream_read(buf, c.piece, in)) > 0) {
                got.append(buf, n);
                stream_write(buf, n, out);
                stream_write(buf, n, std_out());
            }
            reads = sim_calls(SIM_READ) - reads_before;
            stream_close(in);
            stream_close(out);
            stream_close(std_out());
            writes = sim_calls(SIM_WRITE) - writes_before;
            return 0;
        });
        EXPECT_EQ(text, got) << c.name;
        EXPECT_EQ(text, sim_read_file("C:\\OUT.TXT")) << c.name;
        EXPECT_EQ(text, sim_stdout()) << c.name;
        EXPECT_EQ(c.reads, reads) << c.name;
        EXPECT_EQ(c.writes, writes) << c.name;
    }
}

TEST(GrowingBuffers, WithoutMemoryForTheFullBufferTheSmallOneServes)
{
    std::string text = std::string(700, 'x') + "\n" + std::string(300, 'y');
    sim_reset();
    sim_set_stdout_device(false);
    sim_set_heap_size(900);
    sim_write_file("C:\\IN.TXT", text);
    std::string got;
    run_program([&] {
        stream *in = stream_open("C:\\IN.TXT", "r");
        stream *out = stream_open("C:\\OUT.TXT", "w");
        int c;
        while ((c = stream_getc(in)) != STREAM_END) {
            got += (char)c;
            stream_putc(c, out);
        }
        stream_close(in);
        stream_close(out);
        return 0;
    });
    EXPECT_EQ(text, got);
    EXPECT_EQ(std::string(700, 'x') + "\r\n" + std::string(300, 'y'), sim_read_file("C:\\OUT.TXT"));
}

}  // namespace
