// The run time on the simulated DOS: words, text streams, buffering, the
// end of a program, environment lookup and the heap.
#include <gtest/gtest.h>

#include <functional>

#include "../sim/sim_dos.h"

namespace {

// Runs body as the main routine of a program.
std::function<int()> body;
// Adapts the stored lambda to the main signature sim_run expects; the arguments are ignored.
int body_main(int, char **) { return body(); }
// body is one global, so each run replaces it; the lambda's captures must outlive sim_run, and the
// result is what sim_run returns, the exit code checked in the End test.
int run_program(std::function<int()> fn)
{
    body = std::move(fn);
    return sim_run(body_main);
}

const int END = STREAM_END;

// Everything a stream yields until the end, the end shown as "<END>", and
// one more read to show that the end is for good.
std::string drain(stream *s)
{
    std::string r;
    int c;
    while ((c = stream_getc(s)) != END)
        r += (char)c;
    r += "<END>";
    // A second read after the end must also give END, so a stream that resumes after Ctrl-Z or
    // after a failed read shows <MORE> and fails the comparison.
    if (stream_getc(s) != END)
        r += "<MORE>";
    return r;
}

// input is the raw file or standard input bytes; expected is what drain yields, ending in <END>.
struct read_case {
    const char *name;
    std::string input;
    std::string expected;
};

// Lets gtest print a case by its name instead of dumping inputs over a thousand bytes long.
void PrintTo(const read_case &c, std::ostream *os) { *os << c.name; }

// For example, cr_cr_lf gives "\r\n" because the first CR is followed by another CR and stays,
// while the second CR and the LF become one LF; in crlf_across_buffer_edge the 511 x's make the CR
// the last byte of a 512-byte fill, so its LF only arrives in the next fill.
const read_case read_cases[] = {
    {"crlf_is_lf", "a\r\nb", "a\nb<END>"},
    {"cr_before_other_byte_stays", "a\rb", "a\rb<END>"},
    {"cr_cr_lf", "\r\r\n", "\r\n<END>"},
    {"cr_at_end_dropped", "ab\r", "ab<END>"},
    {"cr_before_ctrl_z_dropped", "ab\r\x1a" "cd", "ab<END>"},
    {"ctrl_z_ends_for_good", "ab\x1a" "cd", "ab<END>"},
    {"lone_lf", "a\nb", "a\nb<END>"},
    {"empty", "", "<END>"},
    {"nul_and_high_bytes", std::string("\0\xff\x7f", 3), std::string("\0\xff\x7f<END>", 8)},
    {"crlf_across_buffer_edge", std::string(511, 'x') + "\r\ny", std::string(511, 'x') + "\ny<END>"},
    {"cr_at_buffer_edge", std::string(511, 'x') + "\ry", std::string(511, 'x') + "\ry<END>"},
    // Where the scan for carriage return and Ctrl-Z stops a run: at the end
    // of a refill, between two reads, at a block's edge or in its tail.
    // The file buffer holds 512 bytes; reads in pieces of 600 take 512 and
    // then 88 bytes past it.
    {"crlf_split_between_reads", std::string(599, 'x') + "\r\ny", std::string(599, 'x') + "\ny<END>"},
    {"cr_ends_a_read", std::string(599, 'x') + "\ry", std::string(599, 'x') + "\ry<END>"},
    {"cr_at_end_after_whole_buffers", std::string(1024, 'x') + "\r", std::string(1024, 'x') + "<END>"},
    {"cr_ctrl_z_across_buffer_edge", std::string(511, 'x') + "\r\x1a" "zz", std::string(511, 'x') + "<END>"},
    {"ctrl_z_in_a_long_run", std::string(300, 'x') + "\x1a" + std::string(300, 'y'), std::string(300, 'x') + "<END>"},
    {"ctrl_z_at_a_block_edge", std::string(128, 'x') + "\x1a" "y", std::string(128, 'x') + "<END>"},
    {"crlf_in_the_tail_after_a_block", std::string(131, 'x') + "\r\n\rab", std::string(131, 'x') + "\n\rab<END>"},
    {"long_run_then_a_word_sized_tail", std::string(1100, 'x') + "abcdefg", std::string(1100, 'x') + "abcdefg<END>"},
};

// Each case runs through standard input, a file read by byte, and a file read in pieces.
class TextRead : public ::testing::TestWithParam<read_case> {};

TEST_P(TextRead, StandardInput)
{
    sim_reset();
    sim_set_stdin(GetParam().input);
    std::string got;
    run_program([&] { got = drain(std_in()); return 0; });
    EXPECT_EQ(GetParam().expected, got);
}

TEST_P(TextRead, FileStream)
{
    sim_reset();
    sim_write_file("C:\\IN.TXT", GetParam().input);
    std::string got;
    run_program([&] {
        // The file was written as "C:\\IN.TXT"; the expected text holds only if this lower-case,
        // forward-slash name opens the same file.
        stream *s = stream_open("c:/in.txt", "r");
        // A failed open turns into a mismatch rather than a null dereference.
        got = s ? drain(s) : "no stream";
        return 0;
    });
    EXPECT_EQ(GetParam().expected, got);
}

TEST_P(TextRead, FileStreamInChunks)
{
    // Pieces of 1 byte, an odd 7, exactly 512, 600 (512 then 88) and 2000, more than the longest
    // input of 1107 bytes, so the last size reads each file in one call.
    for (size_t chunk : {1, 7, 512, 600, 2000}) {
        sim_reset();
        sim_write_file("C:\\IN.TXT", GetParam().input);
        std::string got;
        run_program([&] {
            stream *s = stream_open("C:\\IN.TXT", "r");
            char buf[2000];
            size_t n;
            while ((n = stream_read(buf, chunk, s)) > 0)
                got.append(buf, n);
            got += "<END>";
            // As in drain: a read after the end must return 0.
            if (stream_read(buf, chunk, s) != 0)
                got += "<MORE>";
            return 0;
        });
        EXPECT_EQ(GetParam().expected, got) << "chunks of " << chunk;
    }
}

// The case names become test names, which is why they are written with underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, TextRead, ::testing::ValuesIn(read_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The scan for the bytes the text rules change, with one of them at every
// offset of the first blocks and of the tail, read as one piece and byte by
// byte, and written as one piece.
TEST(TextRules, SpecialByteAtEveryOffset)
{
    // File bytes and what they must read as: CRLF becomes LF, a CR before any other byte stays,
    // Ctrl-Z ends the text, and a CR at the end of the file is dropped.
    struct {
        const char *file;
        const char *text;
    } specials[] = {{"\r\n", "\n"}, {"\r-", "\r-"}, {"\x1a", ""}, {"\r", ""}};
    // 301 offsets times four specials, each run as a fresh program, plus one write check per
    // offset.
    for (size_t at = 0; at <= 300; at++) {
        for (auto &sp : specials) {
            std::string file = std::string(at, 'x') + sp.file;
            std::string want = std::string(at, 'x') + sp.text;
            sim_reset();
            sim_write_file("C:\\IN.TXT", file);
            std::string whole, bytes;
            run_program([&] {
                char buf[600];
                stream *s = stream_open("C:\\IN.TXT", "r");
                // One stream_read of up to 600 bytes, more than the largest file of 302 bytes, so
                // the whole text must come back in a single call.
                whole.assign(buf, stream_read(buf, sizeof buf, s));
                stream_close(s);
                // This second stream is left open; the end of the program closes it.
                bytes = drain(stream_open("C:\\IN.TXT", "r"));
                return 0;
            });
            EXPECT_EQ(want, whole) << "at " << at << ", file " << sp.file;
            EXPECT_EQ(want + "<END>", bytes) << "at " << at << ", file " << sp.file;
        }
        // The text always holds 301 bytes, so only the position of the line feed moves.
        std::string text = std::string(at, 'x') + "\n" + std::string(300 - at, 'y');
        sim_reset();
        run_program([&] {
            stream *s = stream_open("C:\\OUT.TXT", "w");
            stream_write(text.data(), text.size(), s);
            stream_close(s);
            return 0;
        });
        // Only that one line feed may gain a carriage return.
        EXPECT_EQ(std::string(at, 'x') + "\r\n" + std::string(300 - at, 'y'), sim_read_file("C:\\OUT.TXT"))
            << "line feed at " << at;
    }
}

TEST(TextRead, FailedReadIsEndAndIsReported)
{
    // Standard input is read a byte at a time: the third read fails.
    sim_reset();
    sim_set_stdin("abcdef");
    // The third read call fails, so 'a' and 'b' arrive and 'c' does not.
    sim_fail(SIM_READ, 3, false, DOS_ERR_READ_FAULT);
    std::string got;
    int error = 0;
    // The error flag is read after drain, so it must survive the extra read at the end.
    run_program([&] { got = drain(std_in()); error = stream_error(std_in()); return 0; });
    // No <MORE>: after a failed read the stream stays at its end.
    EXPECT_EQ("ab<END>", got);
    EXPECT_TRUE(error);
}

TEST(TextWrite, LineFeedBecomesCrLfAndOtherBytesStay)
{
    sim_reset();
    int closed = -2;
    run_program([&] {
        stream *s = stream_open("C:\\OUT.TXT", "w");
        // Only line feeds gain a CR: the lone CR and Ctrl-Z pass as they are, and "\r\n" becomes
        // "\r\r\n" because its LF gets a CR of its own.
        stream_puts("a\nb\r\x1a\r\n", s);
        closed = stream_close(s);
        return 0;
    });
    EXPECT_EQ(0, closed);
    EXPECT_EQ("a\r\nb\r\x1a\r\r\n", sim_read_file("C:\\OUT.TXT"));
}

TEST(TextWrite, BytesAsTheyStandKeepTheirLineFeeds)
{
    std::string text = "a\nb\r\n" + std::string(1500, 'x') + "\n";
    sim_reset();
    int wrote = -2, closed = -2, on_reader = 0;
    run_program([&] {
        stream *s = stream_open("C:\\OUT.TXT", "w");
        stream_puts("t\n", s);
        // Both results are ORed, so the 1508-byte write and the zero-length write must each return
        // 0.
        wrote = stream_write_bytes(text.data(), text.size(), s) | stream_write_bytes("", 0, s);
        closed = stream_close(s);
        // Writing to standard input, a reader, must return -1.
        on_reader = stream_write_bytes("x", 1, std_in());
        // Standard output also keeps the line feed as it is when written as bytes.
        stream_write_bytes("\n", 1, std_out());
        return 0;
    });
    EXPECT_EQ(0, wrote);
    EXPECT_EQ(0, closed);
    EXPECT_EQ(-1, on_reader);
    // The text written by stream_puts before is still converted, so the two kinds of write mix on
    // one stream in order.
    EXPECT_EQ("t\r\n" + text, sim_read_file("C:\\OUT.TXT"));
    EXPECT_EQ("\n", sim_stdout());
}

TEST(TextWrite, RunsAreWrittenWholeToFilesAndDevices)
{
    std::string text = "a\nbc\r\n" + std::string(1500, 'x') + "\n";
    std::string want = "a\r\nbc\r\r\n" + std::string(1500, 'x') + "\r\n";
    sim_reset();
    sim_set_stdout_device(true);
    int writes = 0;
    run_program([&] {
        stream *f = stream_open("C:\\OUT.TXT", "w");
        stream_write(text.data(), text.size(), f);
        stream_close(f);
        // Counts only the writes to standard output, leaving out the file's.
        int before = sim_calls(SIM_WRITE);
        stream_write(text.data(), text.size(), std_out());
        writes = sim_calls(SIM_WRITE) - before;
        return 0;
    });
    EXPECT_EQ(want, sim_read_file("C:\\OUT.TXT"));
    EXPECT_EQ(want, sim_stdout());
    // The six are "a", CRLF, "bc\r", CRLF, the 1500 x's and CRLF.
    EXPECT_EQ(6, writes) << "on a device: each run, and each line end";
}

TEST(TextWrite, RunsAsLongAsTheBufferComeAfterTheBytesHeld)
{
    // 2529 bytes: written in pieces of 600, 600, 600, 600 and 129, then again in one call.
    std::string text = "ab\n" + std::string(1500, 'x') + "\n" + std::string(1024, 'y') + "c";
    std::string want = "ab\r\n" + std::string(1500, 'x') + "\r\n" + std::string(1024, 'y') + "c";
    sim_reset();
    sim_set_stdout_device(false);
    run_program([&] {
        stream *f = stream_open("C:\\OUT.TXT", "w");
        for (size_t at = 0; at < text.size(); at += 600) {
            stream_write(text.data() + at, text.size() - at < 600 ? text.size() - at : 600, f);
            stream_write(text.data() + at, text.size() - at < 600 ? text.size() - at : 600, std_out());
        }
        stream_write(text.data(), text.size(), f);
        stream_write(text.data(), text.size(), std_out());
        stream_close(f);
        return 0;
    });
    // Both passes must give the same conversion, so the output holds want twice.
    EXPECT_EQ(want + want, sim_read_file("C:\\OUT.TXT"));
    EXPECT_EQ(want + want, sim_stdout());
}

TEST(TextWrite, WriteOpenCutsAnExistingFile)
{
    sim_reset();
    sim_write_file("C:\\OUT.TXT", "old content");
    // Opening for writing and closing with nothing written.
    run_program([] { stream_close(stream_open("C:\\OUT.TXT", "w")); return 0; });
    EXPECT_TRUE(sim_file_exists("C:\\OUT.TXT"));
    EXPECT_EQ("", sim_read_file("C:\\OUT.TXT"));
}

TEST(TextWrite, FailuresAreReportedByClose)
{
    struct {
        const char *name;
        std::function<void()> fault;
    } cases[] = {
        {"disk full", [] { sim_set_disk_capacity(100); }},
        {"write error", [] { sim_fail(SIM_WRITE, 1, false, DOS_ERR_WRITE_FAULT); }},
        {"close error", [] { sim_fail(SIM_CLOSE, 1, false); }},
    };
    for (auto &c : cases) {
        sim_reset();
        c.fault();
        int closed = 0, error = 0;
        run_program([&] {
            stream *s = stream_open("C:\\OUT.TXT", "w");
            // 300 bytes, more than the 100-byte disk holds in the first case.
            for (int i = 0; i < 300; i++)
                stream_putc('x', s);
            error = stream_error(s);
            closed = stream_close(s);
            return 0;
        });
        // Whether the fault is a full disk, a failed write or a failed close, the failure surfaces
        // as -1 from stream_close.
        EXPECT_EQ(-1, closed) << c.name;
        (void)error;
    }
}

TEST(TextOpen, MissingFileAndTooManyStreams)
{
    sim_reset();
    // A non-null start value, so null can only come from stream_open.
    stream *missing = (stream *)1;
    int opened = 0;
    run_program([&] {
        missing = stream_open("C:\\NONE.TXT", "r");
        // The cap of 10 ends the loop even if opens never fail.
        while (opened < 10 && stream_open("C:\\F.TXT", "w") != nullptr)
            opened++;
        return 0;
    });
    EXPECT_EQ(nullptr, missing);
    EXPECT_EQ(4, opened);
    // None of the streams were closed by the program.
    EXPECT_EQ(0, sim_open_file_handles()) << "the end closes every stream";
}

TEST(StandardOutput, ConsoleGetsEveryByteAtOnce)
{
    sim_reset();
    sim_set_stdout_device(true);
    size_t seen = 0;
    // The size is taken inside the program, before any close: a console gets "ab\r\n", 4 bytes, at
    // once.
    run_program([&] { stream_puts("ab\n", std_out()); seen = sim_stdout().size(); return 0; });
    EXPECT_EQ(4u, seen);
    EXPECT_EQ("ab\r\n", sim_stdout());
}

TEST(StandardOutput, RedirectedOutputIsHeldIn1024Bytes)
{
    sim_reset();
    sim_set_stdout_device(false);
    size_t before_full = 99, when_full = 99, err_seen = 99;
    run_program([&] {
        // 1023 bytes, one short of the 1024 held.
        for (int i = 0; i < 1023; i++)
            stream_putc('x', std_out());
        // Standard error is written out while standard output still holds its 1023 bytes.
        stream_puts("E", std_err());
        err_seen = sim_stderr().size();
        before_full = sim_stdout().size();
        // The 1024th byte fills the buffer, and all 1024 go out together.
        stream_putc('y', std_out());
        when_full = sim_stdout().size();
        // This byte stays held until the end of the program.
        stream_putc('z', std_out());
        return 0;
    });
    EXPECT_EQ(1u, err_seen) << "standard error is never held";
    EXPECT_EQ(0u, before_full);
    EXPECT_EQ(1024u, when_full);
    EXPECT_EQ(1025u, sim_stdout().size()) << "the end writes out the rest";
}

TEST(Start, WordsAreSplitAtBlanksAndTabs)
{
    struct {
        std::string line;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {" \t \t", {}},
        {" one", {"one"}},
        {"  a  b\tc\t\td ", {"a", "b", "c", "d"}},
        {"A/b \"q r\" x\\y", {"A/b", "\"q", "r\"", "x\\y"}},
    };
    for (auto &c : cases) {
        sim_reset();
        sim_set_command_line(c.line);
        std::vector<std::string> words;
        // sim_run is called directly with a lambda that captures nothing, so the words go through
        // the static sink pointer instead of body.
        body = nullptr;
        static std::vector<std::string> *sink;
        sink = &words;
        int code = sim_run([](int argc, char **argv) {
            for (int i = 1; i < argc; i++)
                sink->push_back(argv[i]);
            // Exits with 1 unless argv ends in a null pointer, which the check of 0 below catches.
            return argv[argc] == nullptr ? 0 : 1;
        });
        EXPECT_EQ(0, code);
        EXPECT_EQ(c.words, words) << "line: [" << c.line << "]";
    }
}

TEST(End, ExitCodeIsTheLow8BitsAndOpenStreamsAreWrittenOut)
{
    sim_reset();
    int code = run_program([] {
        // The stream is never closed, yet "kept" must reach the file.
        stream_puts("kept", stream_open("C:\\OPEN.TXT", "w"));
        // 0x1FE is 510; its low 8 bits give 0xFE, 254.
        return 0x1FE;
    });
    EXPECT_EQ(0xFE, code);
    EXPECT_EQ("kept", sim_read_file("C:\\OPEN.TXT"));
    EXPECT_EQ(0, sim_open_file_handles());
    // 256 has low 8 bits of 0.
    EXPECT_EQ(0, run_program([] { return 256; }));
}

TEST(Environment, LookupMatchesTheWholeNameExactly)
{
    sim_reset();
    // PATHX before PATH and lower-case comspec before COMSPEC make a prefix or case-blind match
    // find the wrong entry; "A=b=c" shows the value runs from the first '=' on.
    sim_set_environment({"PATHX=1", "PATH=2", "comspec=lower", "COMSPEC=C:\\COMMAND.COM", "EMPTY=", "A=b=c"});
    struct {
        const char *name;
        const char *value;  // null: absent
    } cases[] = {
        {"COMSPEC", "C:\\COMMAND.COM"}, {"comspec", "lower"}, {"Comspec", nullptr},
        {"PATH", "2"}, {"PAT", nullptr}, {"EMPTY", ""}, {"A", "b=c"}, {"MISSING", nullptr},
    };
    for (auto &c : cases) {
        bool found = false;
        std::string value;
        // Starts at 1 so the check fails if the program never sets it.
        size_t in_use = 1;
        run_program([&] {
            size_t before = mem_in_use();
            char *got = env_lookup(c.name);
            found = got != nullptr;
            value = found ? got : "";
            mem_free(got);
            // Zero after freeing means the copy env_lookup returned is all it leaves allocated.
            in_use = mem_in_use() - before;
            return 0;
        });
        EXPECT_EQ(c.value != nullptr, found) << c.name;
        if (c.value != nullptr) {
            EXPECT_EQ(c.value, value) << c.name;
        }
        EXPECT_EQ(0u, in_use) << "the copy is the caller's to free";
    }
}

TEST(Environment, NoMemoryForTheCopyIsNoValue)
{
    sim_reset();
    sim_set_environment({"BIG=" + std::string(500, 'v')});
    // A 300-byte heap cannot hold a copy of the 500-byte value.
    sim_set_heap_size(300);
    char *got = (char *)1;
    run_program([&] { got = env_lookup("BIG"); return 0; });
    EXPECT_EQ(nullptr, got);
}

TEST(Heap, BlocksAreReusedAndResizeKeepsContent)
{
    sim_reset();
    sim_set_heap_size(4096);
    run_program([] {
        size_t before = mem_in_use();
        char *a = (char *)mem_alloc(10);
        str_copy(a, "abcdefghi");
        char *b = (char *)mem_alloc(10);
        // Growing from 10 to 2000 bytes must keep the nine characters and their terminator.
        a = (char *)mem_resize(a, 2000);
        EXPECT_STREQ("abcdefghi", a);
        EXPECT_EQ(nullptr, mem_alloc(4096)) << "more than the heap holds";
        mem_free(a);
        mem_free(b);
        // 2500 bytes is more than either freed block, 2000 or 10, so it needs freed space joined
        // into one block.
        void *big = mem_alloc(2500);
        EXPECT_NE(nullptr, big) << "freed blocks merge again";
        mem_free(big);
        // Back to the starting figure: nothing allocated here is left over.
        EXPECT_EQ(before, mem_in_use());
        return 0;
    });
}

}  // namespace
