// The DOS services that the programs and their run time use, one function
// each.  Every program touches the system only through this header.
//
// A service returns 0 when it succeeded and the DOS error code (a positive
// number) when it failed; results come back through pointer arguments.  Each
// platform (real DOS, the POSIX host, the simulated DOS of the tests)
// implements all of them; the build picks one at link time.
//
// The names say whose a service is: dos_ for a DOS service, which every
// platform provides as DOS does; platform_ for what DOS has no service for
// but every platform provides in its own way (on DOS mostly nothing); host_
// for what only a host has, which only host code calls.
#ifndef PLATFORM_DOS_SERVICES_H
#define PLATFORM_DOS_SERVICES_H

#include "compiler.h"

// DOS error codes that the platforms produce.
enum {
    DOS_ERR_INVALID_FUNCTION = 1,
    DOS_ERR_FILE_NOT_FOUND = 2,
    DOS_ERR_PATH_NOT_FOUND = 3,
    DOS_ERR_TOO_MANY_OPEN = 4,
    DOS_ERR_ACCESS_DENIED = 5,
    DOS_ERR_INVALID_HANDLE = 6,
    DOS_ERR_NO_MEMORY = 8,
    DOS_ERR_BAD_FORMAT = 11,
    DOS_ERR_INVALID_DRIVE = 15,
    DOS_ERR_NOT_SAME_DEVICE = 17,
    DOS_ERR_WRITE_PROTECT = 19,     // 19 to 31: the critical errors 0 to 0Ch
    DOS_ERR_NOT_READY = 21,
    DOS_ERR_WRITE_FAULT = 29,
    DOS_ERR_READ_FAULT = 30,
    DOS_ERR_GENERAL_FAILURE = 31,
    DOS_ERR_LOCK_VIOLATION = 33,
    DOS_ERR_DISK_FULL = 39,
    DOS_ERR_FAIL_ON_INT24 = 83,     // a critical error answered Fail
};

// Access codes for dos_open (INT 21h 3Dh).
enum { DOS_OPEN_READ = 0, DOS_OPEN_WRITE = 1, DOS_OPEN_READ_WRITE = 2 };

// Device information word (INT 21h 44h/00h): bit 7 set means a character
// device such as the console.
enum { DOS_DEVICE_CHAR = 0x80 };

// A far pointer as DOS takes it in a parameter block.  On real DOS it is
// offset and segment; elsewhere the address itself stands in for both.
// The structures that DOS reads are laid out byte by byte.
#pragma pack(push, 1)
#if defined(DOS_TARGET)
struct dos_far_ptr {
    uint16_t offset;
    uint16_t segment;
};
#else
struct dos_far_ptr {
    const void *address;
};
#endif

// Makes a far pointer to an object in the program's own data segment.
dos_far_ptr dos_far_pointer(const void *p);

// The EXEC (4Bh/00h) parameter block.
struct dos_exec_block {
    uint16_t environment_segment;   // 0: the child gets a copy of ours
    dos_far_ptr command_tail;       // count byte, bytes, carriage return
    dos_far_ptr fcb1;               // copied to the child's PSP at 5Ch
    dos_far_ptr fcb2;               // copied to the child's PSP at 6Ch
};
#pragma pack(pop)

// INT 21h 37h/00h: get the switch character (DL).  A DOS without the
// function answers AL = FFh: then DOS_ERR_INVALID_FUNCTION, *ch unchanged.
int dos_get_switch_char(uint8_t *ch);

// INT 21h 25h/23h: from here to the program's end, a Ctrl-C or Ctrl-Break
// that DOS notices during a call lets the call go on, as if no key had been
// pressed.  DOS puts the previous handler back when the program ends.
void dos_ignore_break(void);

// INT 21h 35h/24h and 25h/24h: from here to the program's end, a critical
// error ("not ready reading drive A") is first put to the handler that was
// there before, the user's "Abort, Retry, Fail?".  On DOS 3.0 and later an
// Abort or Ignore answer becomes Fail, so the call returns an error instead
// of ending the program or reporting a failed write as done; on DOS 2.x,
// which has no Fail, the answer stays.  With own_calls_only, only errors
// in the program's own calls are treated so: a program it runs keeps the
// user's handling.  DOS puts the previous handler back at the program's end.
// Called once: a second call would take this handler for the previous one.
void dos_fail_critical_errors(bool own_calls_only);

// INT 21h 48h with BX = FFF0h: a request DOS refuses, which makes it report
// the largest free block in paragraphs.
int dos_largest_free_block(uint16_t *paragraphs);

// INT 21h 4Bh/00h: load and run a program, waiting until it ends (on a
// host and in the simulated DOS; the DOS programs use dos_exec_last only).
int dos_exec(const char *path, const dos_exec_block *block);

// The bytes that the command tail (count byte through its carriage return)
// and what standard output still holds (line ends written as CR LF) may
// take together when dos_exec_last is called: on DOS both are kept in the
// PSP's last 128 bytes while the child runs.
enum { EXEC_LAST_ROOM = 128 };

// EXEC as the program's last act: the program has nothing left to do after
// its child but write what standard output still holds and end with exit
// code 0, or as the child ended where that was by Ctrl-C.  On DOS it keeps
// only a small resident part of itself while the child runs, so that the
// child gets nearly all of memory, and does not return once it has handed
// over: when DOS then cannot load the program after all, the resident part
// writes a message of its own and ends with exit code 1.  path must be a
// value in the environment (where the resident part reads it), and the
// tail and the held output must fit EXEC_LAST_ROOM, else it runs nothing
// and returns an error code.  Elsewhere it is dos_exec, and the program
// ends as usual after it (by the child's signal, where one ended it).
int dos_exec_last(const char *path, const dos_exec_block *block);

// Not a DOS service: whether the file at path is a program that EXEC runs
// as its maker meant, before anything is given up for it.  DOS's EXEC
// looks only at a file's first two bytes: what does not start with an
// .EXE's header ("MZ") it loads as a .COM image and jumps into, whatever
// it holds, so that a text or an empty file hangs the machine.  So on DOS
// the name must end in .COM or .EXE, an .EXE must start with its header
// and a .COM must hold at least one byte.  Returns 0 when it does,
// DOS_ERR_BAD_FORMAT when it does not, or the error code of the open or
// the read that failed (INT 21h 3Dh, 3Fh, 3Eh).  On a host, whose own exec
// refuses what is no program and says why, always 0.
int platform_check_program(const char *path);

// INT 21h 3Dh: open an existing file.
int dos_open(const char *path, uint8_t access, int *handle);

// INT 21h 3Ch: create a file, or cut an existing one to length 0.
int dos_create(const char *path, uint16_t attributes, int *handle);

// INT 21h 3Fh: read from a handle; *done is 0 at the end of the file.
int dos_read(int handle, void *buf, uint16_t size, uint16_t *done);

// INT 21h 40h: write to a handle; *done below size means the disk is full.
int dos_write(int handle, const void *buf, uint16_t size, uint16_t *done);

// INT 21h 3Eh: close a handle.
int dos_close(int handle);

// INT 21h 44h/00h: get device information for a handle.
int dos_device_info(int handle, uint16_t *info);

// The current directory of the current drive, with its drive: "C:\WORK",
// "C:\" (INT 21h 19h: current drive, 47h: its current directory).  On a
// host, the current directory as the user reached it: PWD when that is an
// absolute path to it without "." or ".." components, through symbolic
// links as the user went, else the path free of links.  out has room for
// size bytes.
int dos_current_directory(char *out, size_t size);

// The path made independent of the current directory: on DOS a path with
// no "\" or "/" after its drive gets the drive's current directory put in
// front (INT 21h 19h: current drive, 47h: its current directory), as in
// "TMP" -> "C:\WORK\TMP"; a path that needs nothing is copied unchanged.
// out has room for size bytes.
int dos_absolute_path(const char *path, char *out, size_t size);

// Attributes of a directory entry (INT 21h 4Eh): a directory.
enum { DOS_ATTR_DIRECTORY = 0x10 };

// INT 21h 4Eh: find the directory entry that path (no wildcards) names,
// directories too; *attributes its attributes.  The entry's data go to
// storage of the service's own (INT 21h 1Ah: set the disk transfer
// address).  On a host the file's kind, from stat().
int dos_find_first(const char *path, uint8_t *attributes);

// INT 21h 3Bh: change the current directory of the drive the path names.
int dos_chdir(const char *path);

// INT 21h 41h: delete a file.
int dos_delete(const char *path);

// INT 21h 56h: rename a file; an existing new name is refused.
int dos_rename(const char *old_path, const char *new_path);

// Puts the file at from in the place of the file at to: how a rewritten
// stack replaces the old one.  DOS cannot rename onto an existing name, so
// there it is two services, INT 21h 41h: delete to, then 56h: rename from
// to to; when the delete fails, from is deleted and to stays as it was;
// when the rename fails, from stays, the only copy.  On a host, from is
// made durable and then renamed over to in one step, so that to is at
// every moment the old file or the new one; when that fails, from is
// deleted and to stays as it was.  Nor is anything replaced once the lock
// that platform_lock_file took no longer holds (see platform_lock_held):
// both files may be another program's by then, and are left alone.
int dos_replace_file(const char *from, const char *to);

// Not a DOS service: on a multitasking host, an exclusive advisory lock on
// the file at path (created when missing), held until the program ends, so
// that two programs never rewrite the same files at once.  DOS runs one
// program at a time, so there it does nothing.  Returns 0, or an error code
// when no lock could be had.
int platform_lock_file(const char *path);

// Not a DOS service: 0 while the lock that platform_lock_file took is the
// lock on the file at its path; an error code once that file has been
// removed or replaced, as another program may then hold a lock on the new
// one.  On DOS always 0.
int platform_lock_held(void);

// Not a DOS service: the directory that holds the stack when TMPDIR names
// none, ending in a separator, in storage the platform owns.  On DOS the
// root directory of the current drive, "\".  On a host, where the root is
// not the user's to write, a directory of the user's own:
// $XDG_STATE_HOME/dirstack/, or $HOME/.local/state/dirstack/ without that
// variable, made with mode 700 (its missing parents too) when missing.
// Returns 0, or an error code when neither variable is set; a directory
// that could not be made is still returned, as the files in it then fail
// with the system's reason.
int platform_default_stack_dir(const char **dir);

// Only on a host: makes the directory dir (ending in a separator) with
// mode 700, its missing parents too, as the default place is made.  Returns 0 when dir is a directory afterwards, else an
// error code, with the reason for platform_failure_reason.
int host_make_stack_dir(const char *dir);

// Not a DOS service: the system's own words for why the last service that
// failed did so, as "Permission denied", for a message that names the
// file; a null pointer where the system gives none (DOS, which gives an
// error code: see failure_reason in stack/stack.cpp) or where that
// failure was no call of the system's.
const char *platform_failure_reason(void);

// Not a DOS service: the DOS error code of the last service that failed,
// for a message that gives the reason (on DOS only in the programs built
// to keep it, see platform/dos/CMakeLists.txt); DOS_ERR_DISK_FULL when the last short write left bytes unwritten.
// A critical error answered Fail makes the call fail with
// DOS_ERR_FAIL_ON_INT24 (on MS-DOS; FreeDOS gives another code); for a call
// that met one it is the code that DOS gave the critical-error handler, in
// DOS's own numbers (DOS_ERR_WRITE_PROTECT and on).  0 when no service has
// failed.
int dos_last_error(void);

// INT 21h 4Ch: end the program with a return code.
DOS_NORETURN void dos_terminate(uint8_t code);

// The command line as the program was started with it (on DOS the command
// tail at PSP offset 81h, without its closing carriage return); *length is
// its length in bytes.  The platform owns the storage, which has room for a
// NUL behind the line; the run time splits it into words in place.
char *dos_command_line(size_t *length);

// Only on a host: the program's arguments as the system gave them, each
// whole, word 0 the program; *argc their count.
// The command line above joins them with blanks, as DOS would pass them,
// and the run time splits it again at every blank and tab; a program that
// takes a name, which on a host may hold blanks, takes these instead.
char **host_arguments(int *argc);

// Only on a host: the descriptor that the shell functions asked the
// program to write the directory they change to (SHELL_ANSWER_VARIABLE in
// platform/compiler.h), or -1 where they did not ask.
int host_shell_answer_handle(void);

// Only on a host, once the answer is written: where the shell functions
// read it from a file by the same open descriptor (SHELL_ANSWER_FILE_VARIABLE
// in platform/compiler.h), takes the descriptor back to the file's start,
// where the shell's read begins.
void host_rewind_shell_answer(void);

// Only on a host, where the shell functions asked: ends the line that
// standard output and standard error each have open, so that the shell's
// prompt starts on a line of its own.  A line left open on one of the two
// is also ended before anything goes to the other, so that a message and
// the stack each have lines of their own.
void host_end_open_lines(void);

// Only on a host: whether name is text in the locale the environment
// sets (LC_ALL, LC_CTYPE, LANG): bytes that each stand in a character.
bool host_is_text(const char *name);

// Byte offset of the environment block: "NAME=value" strings, each
// NUL-terminated, ended by an empty string.  On DOS the block lies in a
// segment of its own, so it is read a byte at a time.
char dos_environment_byte(size_t offset);

// The memory that the run time's heap may use.
void dos_heap_area(void **base, size_t *size);

#endif
