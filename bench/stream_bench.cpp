// Micro-benchmarks of the text streams: reading and writing a file through
// the run time's buffers on the simulated DOS, in bytes per second.  They
// measure the run time's own cost per byte, which the host programs pay on
// top of the system calls.
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/sim/sim_dos.h"

namespace {

const size_t FILE_SIZE = 1 << 20;
benchmark::State *current;

int read_all(int, char **)
{
    for (auto _ : *current) {
        stream *s = stream_open("C:\\IN.TXT", "r");
        long n = 0;
        while (stream_getc(s) != STREAM_END)
            n++;
        stream_close(s);
        benchmark::DoNotOptimize(n);
    }
    return 0;
}

int write_all(int, char **)
{
    for (auto _ : *current) {
        stream *s = stream_open("C:\\OUT.TXT", "w");
        for (size_t i = 0; i < FILE_SIZE; i++)
            stream_putc(i % 64 == 63 ? '\n' : 'x', s);
        stream_close(s);
    }
    return 0;
}

void BM_TextRead(benchmark::State &state)
{
    sim_reset();
    std::string text;
    while (text.size() < FILE_SIZE)
        text += "entry\\one\r\n";
    sim_write_file("C:\\IN.TXT", text.substr(0, FILE_SIZE));
    current = &state;
    sim_run(read_all);
    state.SetBytesProcessed((int64_t)state.iterations() * FILE_SIZE);
}

void BM_TextWrite(benchmark::State &state)
{
    sim_reset();
    current = &state;
    sim_run(write_all);
    state.SetBytesProcessed((int64_t)state.iterations() * FILE_SIZE);
}

BENCHMARK(BM_TextRead);
BENCHMARK(BM_TextWrite);

}  // namespace

BENCHMARK_MAIN();
