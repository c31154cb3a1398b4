// The run time that both programs link against, as a C library would be:
// start-up and end, strings, heap, environment and text streams.  It reaches
// the system only through platform/dos_services.h.
#ifndef RUNTIME_RT_H
#define RUNTIME_RT_H

#include "../platform/compiler.h"

// Start-up and end.  rt_run splits the command line into words, opens the
// standard streams, calls the main routine and then writes out and closes
// every stream.  It returns the exit code: the low 8 bits of the result.
typedef int (*main_routine)(int argc, char **argv);
int rt_run(main_routine main_fn);

// Strings: NUL-terminated bytes.
size_t str_len(const char *s);
char *str_copy(char *dst, const char *src);
char *str_append(char *dst, const char *src);
// The decimal digits of value, ending at end, which is where the NUL goes:
// the returned text starts in the room before it.
char *str_decimal(unsigned value, char *end);

// DOS's reason for the last service that failed (dos_last_error), in the
// words the messages use, as "file not found", or "error N" for a code
// they do not name.  Where a program's messages give the reason from DOS's
// code (see STACK_DOS_REASONS); a host gives the system's own words.
const char *dos_reason(void);

// Writes message to standard error with word, and ": " and the reason
// behind it unless that is null, in the place of its "%s".  Each part goes
// in one write, so that the message arrives whole where standard error has
// no buffer.
void put_message(const char *message, const char *word, const char *reason);
void mem_copy(void *dst, const void *src, size_t n);

// Heap.  mem_alloc and mem_resize return a null pointer when no block of
// that size is free; mem_resize keeps the content.
void *mem_alloc(size_t size);
void *mem_resize(void *p, size_t size);
void mem_free(void *p);

// Environment lookup: a heap copy of the value of the variable whose name
// matches exactly, or a null pointer when it is absent or no memory is left.
char *env_lookup(const char *name);
// The length of that value, or -1 when the variable is absent.
int env_length(const char *name);

// Directories and files, names passed to DOS as they stand: 0 on success,
// -1 on any failure.
int dir_change(const char *path);
int file_delete(const char *path);
int file_rename(const char *old_path, const char *new_path);
// Puts the file at from in the place of the file at to (see
// dos_replace_file): 0, or -1 when it failed.
int file_replace(const char *from, const char *to);

// A heap copy of the current directory ("C:\WORK" on DOS), or a null
// pointer when it cannot be had.
char *dir_current(void);

// A heap copy of the current directory of the drive that path names, or of
// the current drive when it names none ("D:\SRC" for "D:\WORK" on DOS; the
// current directory on a host), or a null pointer when it cannot be had.
char *dir_current_of(const char *path);

// A heap copy of path that names the same file whatever directory is
// current later, or a null pointer when no memory is left or the current
// directory that a relative path hangs on cannot be had.
char *path_absolute(const char *path);

// An exclusive lock on the file at path, held until the program ends, where
// other programs can run at the same time: 0, or -1 when none was had.
int file_lock(const char *path);
// 0 while that lock still locks the file at its path, -1 once the file has
// been removed or replaced.
int file_lock_held(void);

// Text streams.  Reading turns CR LF into LF, drops a CR at the end of the
// data, and stops for good at Ctrl-Z, the end of the file or a failed read.
// Writing turns LF into CR LF.
enum { STREAM_END = -1 };
struct stream;
stream *std_in(void);
stream *std_out(void);
stream *std_err(void);

// Mode "r" opens an existing file, "w" creates one or cuts it to length 0.
stream *stream_open(const char *path, const char *mode);
int stream_getc(stream *s);                  // a byte 0..255 or STREAM_END
int stream_putc(int c, stream *s);           // c, or -1 when the write failed
int stream_puts(const char *text, stream *s);   // 0, or -1
int stream_write(const char *text, size_t n, stream *s);   // 0, or -1
// Bytes as they stand, without the line feed rule (at most 32 KB at a
// time): for line ends in the host's own form.  0, or -1.
int stream_write_bytes(const char *bytes, size_t n, stream *s);
size_t stream_read(char *buf, size_t size, stream *s);    // bytes read; 0 at the end
int stream_error(const stream *s);           // nonzero after a failed read or write
int stream_close(stream *s);                 // 0, or -1 if anything was lost

#endif
