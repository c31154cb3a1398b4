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

// Size of the buffer behind standard output when it is not a device.  The
// host programs are built with one as large as their file buffers.
#ifndef RT_STDOUT_BUFFER
#define RT_STDOUT_BUFFER 1024
#endif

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
#define RT_COPY_CHUNK 32768
#endif

// Bytes the text streams check at a time when they look for the few byte
// values that the text rules change.  On a host, a block (a multiple of 16)
// in a form that compilers turn into vector code; on DOS, where code size
// counts, one.
#if defined(DOS_TARGET)
#define RT_SCAN_BLOCK 1
#else
#define RT_SCAN_BLOCK 128
#endif

// Whether file streams move a run as large as their buffer straight between
// the caller's memory and the system, past the buffer.  The host programs
// copy whole files that way; the DOS programs copy in pieces smaller than
// their buffers, so they go without the code.
#if defined(DOS_TARGET)
#define RT_BYPASS_BUFFER 0
#else
#define RT_BYPASS_BUFFER 1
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
