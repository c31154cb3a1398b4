// Compiler and target differences, kept in one place.
//
// The same sources build three ways: as real-mode .COM programs with g++ -m16
// (DOS_TARGET defined), as host programs over POSIX, and as host objects for
// the unit tests over the simulated DOS.  Only this header and the platform
// folders may look at which one it is.
#ifndef PLATFORM_COMPILER_H
#define PLATFORM_COMPILER_H

#include <stddef.h>
#include <stdint.h>

#if defined(DOS_TARGET)
// Everything lives in one 64 KB segment: pointers are 32-bit values whose
// low 16 bits are the offset in that segment.
#define DOS_NORETURN __attribute__((noreturn))
#else
#define DOS_NORETURN [[noreturn]]
#endif

#define DOS_PACKED __attribute__((packed))

// Size of the buffer behind standard output when it is not a device.
#define RT_STDOUT_BUFFER 1024

// Room that a current directory may add to a path made absolute: on DOS
// the drive, the 256 bytes that INT 21h 47h is given, a separator and the
// closing NUL.  What is not used is handed back to the heap at once.
#if defined(DOS_TARGET)
#define RT_PATH_EXTRA 264
#else
#define RT_PATH_EXTRA 4096
#endif

// Bytes a program copies from one stream to another at a time, on its
// stack.
#if defined(DOS_TARGET)
#define RT_COPY_CHUNK 128
#else
#define RT_COPY_CHUNK 4096
#endif

// How many file streams a program may have open at once, besides the
// three standard ones.
#ifndef RT_FILE_STREAMS
#define RT_FILE_STREAMS 4
#endif

// Size of the buffer behind each file stream.
#ifndef RT_FILE_BUFFER
#define RT_FILE_BUFFER 512
#endif

#endif
