// Compiler and target differences, kept in one place.
//
// The same sources build four ways: as real-mode .COM programs of 8086 code
// with Open Watcom's wpp (DOS_TARGET and __WATCOMC__ defined), as real-mode
// .COM programs for a 386 with g++ -m16 (DOS_TARGET), as host programs over
// POSIX (HOST_PROGRAM), and as host objects for the unit tests over the
// simulated DOS.
// Only this header and the platform folders may look at which one it is.
//
// The shared sources are written in the C++ that every one of these
// compilers takes: C++98 with the few macros below.  No constexpr, auto,
// lambdas, enum class or GNU extensions, and no attributes but the two
// that DOS_NORETURN and RT_NOINLINE spell for each compiler.  No switch
// either: in the .COM that wlink makes, the jump table wpp built for one
// sent DIRPUSH astray; a table of values does the same.  Wherever Open Watcom
// is found, and so in CI, every build compiles them with wpp too, so a
// construct it rejects fails at once.
#ifndef PLATFORM_COMPILER_H
#define PLATFORM_COMPILER_H

#include <stddef.h>
#include <stdint.h>

#if defined(__WATCOMC__)
// Small model: int, size_t and pointers are 16 bits, and everything lives
// in one 64 KB segment.  wpp takes nullptr only in some places.
#define DOS_NORETURN __declspec(aborts)
#undef nullptr
#define nullptr 0
#elif defined(DOS_TARGET)
// Everything lives in one 64 KB segment: pointers are 32-bit values whose
// low 16 bits are the offset in that segment.
#define DOS_NORETURN __attribute__((noreturn))
#else
#define DOS_NORETURN [[noreturn]]
#endif

// A function that stays out of its callers, so that its large locals take
// room on the stack only when it runs.  Only the host programs have one.
#if defined(HOST_PROGRAM) && !defined(DOS_TARGET) && defined(__GNUC__)
#define RT_NOINLINE __attribute__((noinline))
#else
#define RT_NOINLINE
#endif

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

// The longest entry the directory stack holds, in bytes, and the options
// and line ends of dirpush.  On DOS, and in the unit tests' build over the
// simulated DOS, an entry holds at most 79 bytes (dirback keeps the top
// entry in 80 bytes with its NUL), the options are DOS's ("/L", and "-l"
// too) and a line ends in CR LF.  The host programs are compiled with
// HOST_PROGRAM defined (see the top CMakeLists.txt): there an entry may be
// as long as the system lets a path be (PATH_MAX less its NUL), the options
// are "-l" and "--list" and the like, and a line ends in a line feed.
//
// On a host a directory's name may hold any byte but NUL, so there the
// stack file escapes what would end or change an entry (STACK_ESCAPES): a
// blank, every control byte (below 20h, and 7Fh) and the backslash itself
// are written as a backslash and three octal digits ("\040"), and read back
// to the byte.  DOS names hold none of them: the DOS programs, and the unit
// tests over the simulated DOS, keep the plain format and refuse a name
// with a blank or a control byte.  There, too, the stack's directory is
// joined to its file names with "\" (STACK_SEPARATOR) and dirpush's
// messages name the file and the reason from the DOS error code
// (STACK_DOS_REASONS), where a host gives the system's own words.  The
// stack's files have DOS's names in capitals, as DIR shows them and the
// manual names them; a host's are in small letters.
#if defined(DOS_TARGET) || !defined(HOST_PROGRAM)
#define STACK_ENTRY_MAX 79
#define STACK_DOS_OPTIONS 1
#define STACK_ESCAPES 0
#define STACK_SEPARATOR '\\'
#define STACK_DOS_REASONS 1
#define STACK_FILE_NAME "DIRSTACK.$$$"
#define STACK_SCRATCH_NAME "DIRSTACK.$0$"
#define STACK_LOCK_NAME "DIRSTACK.LCK"
#define RT_LINE_END "\r\n"
#else
#include <limits.h>
#if defined(PATH_MAX)
#define STACK_ENTRY_MAX (PATH_MAX - 1)
#else
#define STACK_ENTRY_MAX 4095
#endif
#define STACK_DOS_OPTIONS 0
#define STACK_ESCAPES 1
#define STACK_SEPARATOR '/'
#define STACK_DOS_REASONS 0
#define STACK_FILE_NAME "dirstack.$$$"
#define STACK_SCRATCH_NAME "dirstack.$0$"
#define STACK_LOCK_NAME "dirstack.lck"
#define RT_LINE_END "\n"
#endif

// On a host, the variable that names the stack's directory before TMPDIR
// does: a script and the shell that started it then share one stack,
// whatever TMPDIR each has.  DOS has only TMPDIR.
#if defined(HOST_PROGRAM) && !defined(DOS_TARGET)
#define STACK_DIR_VARIABLE "DIRSTACK_DIR"
#endif

// On a host, the variable by which the shell functions ask dirpush and
// dirback for the directory the shell must go to: it holds the number of
// a descriptor that the program writes that directory to, after its own
// change succeeded.  Set, it also has the programs end each line they
// write, and dirback take the functions' words (see stack/shell.cpp).  A
// shell that holds only names that are text in its locale (yash) also
// sets the second variable, and the programs then change to no other
// name.  Where the descriptor is a file that the shell opened by a name
// for that one call (bash, which then reads it with a builtin rather than
// forking for a command substitution), the third variable holds that name:
// the program removes the file at once, so that nothing of it outlives
// the shell, and rewinds the descriptor after its answer, which the shell
// reads from the start.  A program can change no shell's directory but its
// own, so DOS has none of this.
#if defined(HOST_PROGRAM) && !defined(DOS_TARGET)
#define SHELL_ANSWER_VARIABLE "DIRSTACK_CD_FD"
#define SHELL_TEXT_VARIABLE "DIRSTACK_CD_TEXT"
#define SHELL_ANSWER_FILE_VARIABLE "DIRSTACK_CD_FILE"
#endif

// On a host, the variable by which completion asks dirpush -l for the
// entries as names, each with its bytes as they stand and a NUL behind,
// rather than as the stack file holds them.
#if defined(HOST_PROGRAM) && !defined(DOS_TARGET)
#define SHELL_NAMES_VARIABLE "DIRSTACK_NAMES"
#endif

// On a host, whether a write to standard error first writes out what
// standard output holds, so that a message follows the output before it
// where both reach one screen (as the shell functions have it), while
// standard output is still written in whole buffers.  On DOS, standard
// output to the console is not held at all.
#if defined(HOST_PROGRAM) && !defined(DOS_TARGET)
#define RT_OUTPUT_BEFORE_MESSAGES 1
#else
#define RT_OUTPUT_BEFORE_MESSAGES 0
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

// Where not 0, the size each stream's buffer starts with, taking its full
// size only once filled, and the size of the first piece copied from one
// stream to another.  The host programs start small: each page of memory a
// process touches for the first time costs it a page fault, and the pages
// that full buffers touched cost a pop of a small stack more than all of
// its calls of the system beyond a plain copy's.
#ifndef RT_FIRST_BUFFER
#if defined(HOST_PROGRAM) && !defined(DOS_TARGET)
#define RT_FIRST_BUFFER 512
#else
#define RT_FIRST_BUFFER 0
#endif
#endif

#endif
