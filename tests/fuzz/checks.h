// Checks of one input each, shared by the fuzz targets and by the tests
// that replay the inputs kept from fuzzing.  A check that fails prints what
// it found and aborts.
#ifndef TESTS_FUZZ_CHECKS_H
#define TESTS_FUZZ_CHECKS_H

#include <stddef.h>
#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Stops the run, as a fuzz target must, when ok is false.
inline void require(bool ok, const char *what, const std::string &got, const std::string &want)
{
    if (ok)
        return;
    std::fprintf(stderr, "%s: got [%s], want [%s]\n", what, got.c_str(), want.c_str());
    std::abort();
}

// A pop.  Byte 0: bits 0-1 choose TMPDIR (C:\TMP, C:\TMP\, c:/tmp, or the
// following bytes up to a line feed), bit 2 a console for standard output,
// bit 3 a failure from then on rather than once, bit 4 no stack file.
// Byte 1 chooses the service to fail, byte 2 its call (0: none).  The rest
// is the stack file.
void check_pop(const uint8_t *data, size_t size);

// The prompted line: the input is standard input.
void check_read_line(const uint8_t *data, size_t size);

// The words: the input is the command line.
void check_words(const uint8_t *data, size_t size);

// The text streams.  Bytes 0-1 seed the sizes of the pieces read and
// written, bit 0 of byte 2 makes standard output a console.  The rest is a
// file, read back through a stream and written through one to a file and to
// standard output.
void check_streams(const uint8_t *data, size_t size);

#endif
