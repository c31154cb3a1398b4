// The directory stack: a text file of entries separated by single blanks,
// the top entry first, kept in the directory that TMPDIR names.
#ifndef STACK_STACK_H
#define STACK_STACK_H

#include "../runtime/rt.h"

// The directory of the files, always ending in "/" or "\"; the paths of
// the stack file, of the scratch file that replaces it, and of the lock file
// that keeps two pops on a multitasking host from running at once.
extern char *stack_dir;
extern char *stack_path;
extern char *scratch_path;
extern char *lock_path;

// What forming the paths and taking the lock came to.
enum {
    STACK_TAKEN = 0,
    STACK_NO_MEMORY = -1,   // no memory left for the paths
    STACK_NO_PLACE = -2,    // a relative TMPDIR could not be made absolute,
                            // or a host has no place of the user's own
    STACK_NO_LOCK = -3,     // on a host: no lock could be had
    STACK_NO_DIR = -4,      // on a host: the place the stack's variable
                            // names is no directory and cannot be made
    STACK_RELATIVE_DIR = -5,    // on a host: the stack's variable names a
                                // relative path, which would give each
                                // directory a stack of its own
    STACK_NO_DRIVE = -6,        // on DOS: TMPDIR names a drive that is not
                                // there (stack_dir then holds TMPDIR)
};

// Forms the paths from TMPDIR (on a host from DIRSTACK_DIR first):
// STACK_TAKEN, STACK_NO_MEMORY, STACK_NO_PLACE, STACK_NO_DIR,
// STACK_RELATIVE_DIR or STACK_NO_DRIVE.
int form_stack_paths(void);

// Forms the paths and, on a host, takes the lock that keeps two programs
// from rewriting the stack at once: any of the results above.
int take_stack(void);

// A message that only a host's programs write takes no room on DOS.
#if defined(STACK_DIR_VARIABLE)
#define HOST_TEXT(text) text
#else
#define HOST_TEXT(text) nullptr
#endif

// The messages that the stack's shared steps write, each whole with its
// program's name: dirpush's in its own file (stack_messages), dirback's,
// which dirpush's -b gives too, in stack.cpp (pop_messages).  A "%s" in a
// message stands for a word that the message names: in those about a
// file, on a host the file and the system's reason ("dirpush: can't lock
// /tmp/x/dirstack.lck: Permission denied"), on DOS the word "stack" where
// no reason is given.
struct stack_texts {
    const char *no_memory;      // no memory for the paths
    const char *no_place;       // no place for the stack to be read from
    const char *cant_make;      // on a host: the stack's directory
    const char *cant_read;      // the stack file
    const char *cant_rewrite;   // the scratch or the stack file
    const char *cant_lock;      // on a host: the lock file
    const char *lock_lost;      // on a host: the lock no longer holds
    const char *relative_dir;   // on a host: the stack's variable
    const char *no_drive;       // on DOS: TMPDIR's drive is not there
    const char *no_dir;         // on DOS: TMPDIR's directory is not there
    const char *left;           // a stack left in the scratch file
};
extern const stack_texts stack_messages;
extern const stack_texts pop_messages;

// The pop's messages, which dirback writes, and dirpush's -b as dirback
// would (with "dirback: no entry %s" of its own).
extern const char POP_EMPTY[];
extern const char POP_CANT_CHANGE[];

// Writes the message in texts for a take_stack() that found no stack to
// take (no memory, no place, a place that cannot be made, a drive that is
// not there) and returns 1; returns 0 when the paths are formed, with or
// without the lock, which each program reports where its own checks come
// to it.
int fail_to_take(const stack_texts &texts, int taken);

// After the stack file failed to open for reading: 0 when it is simply not
// there, and the caller goes on as without a stack file (clearing, also
// when it is there but could not be opened); otherwise writes why with
// texts ("can't read FILE: REASON", on DOS a TMPDIR that is not there as
// such) and returns 1.
int fail_unless_absent(const stack_texts &texts, bool clearing);

// No stack file: a stack that a pop stopped between delete and rename left
// in the scratch file is named, with the way back (texts.left), and 1 is
// returned; else message is written and 1 returned unless it is null,
// which returns 0.  The scratch file is looked at only under the lock
// (taken is STACK_TAKEN), while no other program can be writing it, and
// is never changed here.
int no_stack(const stack_texts &texts, int taken, const char *message);

// Changes to path.  *back gets the directory of path's drive as it stood
// before, where a later failure changes back to (change_dir_back); a
// change that fails goes back there at once, as MS-DOS 2.00's CHDIR can go
// part of the way down a long path before it fails.  Returns 0, or -1 when
// the directory is as it was.  On a host, where a program's directory ends
// with it (the shell functions change theirs only on the program's
// answer), there is nothing to go back to: *back is null.
int change_dir_keeping(const char *path, char **back);
#if defined(HOST_PROGRAM)
inline void change_dir_back(const char *) {}
#else
// A plain change: wpp would call an inline function.
#define change_dir_back dir_change
#endif

// Writes a message, such as "dirback: Directory stack empty", to standard
// error and returns 1, the exit code.
int fail(const char *message);

// Writes a message with word in the place of its "%s", such as "dirpush:
// no entry %s", and returns 1.
int fail_with(const char *message, const char *word);

// Writes a message with word and, where the system tells why its call
// failed (see failure_reason), a colon and the reason in the
// place of its "%s", such as "dirpush: can't change path %s", and
// returns 1.
int fail_with_reason(const char *message, const char *word);

// Writes a message about a file that the stack needs, such as "dirpush:
// can't lock %s", and returns 1.  The "%s" becomes the file and the
// reason (see failure_reason); where a host's failure was no call of the
// system's, which gives no reason, the word "stack".
int fail_on_file(const char *message, const char *path);

// Why the last call on a file failed, for fail_on_file: on a host the
// system's own words (platform_failure_reason); on DOS, which gives only an
// error code, the words for it from a table ("path not found", "disk
// full"), or "error" and the number.
const char *failure_reason(void);

// Copies the rest of from to to and, unless it is null, to echo.  Returns
// whether a byte was copied.
bool copy_rest(stream *from, stream *to, stream *echo);

// How ending a rewrite went.
enum {
    REWRITE_DONE = 0,
    REWRITE_NOT_READ,       // the stack file could not be read to its end
    REWRITE_NOT_WRITTEN,    // the scratch file could not be written
    REWRITE_LOCK_LOST,      // another program holds the stack now
    REWRITE_NOT_PUT,        // the stack file could not be replaced or removed
};

// Ends a rewrite whose new stack is in scratch: closes both streams (stack
// is null when there was no stack file), and puts the scratch file in the
// stack file's place, or when nothing remains removes both files.  Whatever
// fails, the stack is whole in one of the two files.  Returns REWRITE_DONE
// or what failed.
int end_rewrite(stream *stack, stream *scratch, bool remains);

// Writes the message in texts for a failed rewrite, such as "dirpush:
// can't rewrite %s", with the file it concerns, and returns 1.
int fail_rewrite(const stack_texts &texts, int failure);

// The entries (stack/entries.cpp).

// Writes the platform's line end to s.
void put_line_end(stream *s);

// Writes entry to the stack file as a pop reads it back.  On a host a
// blank, a control byte and the backslash go as a backslash and three
// octal digits.
void put_entry(const char *entry, stream *to);

// How an entry was found: none (the data had ended), one that the data
// ended behind, or one that a blank ended.
enum { NO_ENTRY, LAST_ENTRY, ENTRY_AND_BLANK };

// The room an entry takes in memory: STACK_ENTRY_MAX bytes, 79 on DOS, as
// long as a path may be on a host, and its NUL.  On a host, where the file
// escapes bytes as a backslash and three octal digits, there is room for
// the digits of the last byte before they are read as the byte.
enum { STACK_ENTRY_ROOM = STACK_ENTRY_MAX + 1 + (STACK_ESCAPES ? 3 : 0) };

// Reads the next entry of from into entry (STACK_ENTRY_ROOM bytes), on a
// host with its escapes decoded, and echoes it as the file holds it to
// echo unless that is null.  An entry that does not fit is echoed whole
// and marked too long.  Returns as copy_entry does.
int read_entry(stream *from, char *entry, stream *echo, bool *too_long);

// Copies the next entry of from as it stands to to and to echo, either of
// which may be null, without the blank that ends it.  Returns
// ENTRY_AND_BLANK when a blank ended it, LAST_ENTRY when the data ended
// behind at least one byte of it, NO_ENTRY when nothing was left.
int copy_entry(stream *from, stream *to, stream *echo);

// Copies every entry of from but entry n to to (and to echo unless that
// is null), in order, each with the blank behind it.  Returns whether
// there was an entry n; *copied tells whether a byte was written.
bool copy_all_but(stream *from, stream *to, stream *echo, unsigned n, bool *copied);

// Writes the entries of stack to standard output, the top entry first,
// each on a line of its own, as the pops would take them, with their
// bytes as the file holds them.  Numbered, each line starts with the
// entry's number, right-aligned in two columns, and two blanks.
void list_entries(stream *stack, bool numbered);

// An entry's number: decimal digits, at most 32767, more than a DOS
// program counts in an int.  Returns whether text is one, leaving it in *n.
bool entry_number(const char *text, unsigned *n);

// A rewrite that changes nothing after all: the scratch stream is closed
// and the scratch file goes, and the stack file stays as it was.  Returns
// code.
int give_up(stream *scratch, int code);

// Goes back to entry n in one step (taken: what take_stack gave), as
// "dirpush -r n" and then a pop would: changes to it, shows it, a blank and
// the other entries as dirback shows the stack, writes the stack without
// it and tells the shell functions where they asked.  Whatever fails
// changes nothing.  Its messages are dirback's, in texts.  Returns the
// exit code.
int go_back(const stack_texts &texts, int taken, unsigned n);

// What the host programs do for the shell functions, where these ask for it
// (stack/shell.cpp; SHELL_ANSWER_VARIABLE in platform/compiler.h).
#if defined(SHELL_ANSWER_VARIABLE)
// Where the functions asked: writes dir, the directory that the program
// changed to and the shell must go to, to the descriptor they named.
void tell_shell(const char *dir);

// Where the functions asked for names that are text in the locale only
// (yash): before a change to target, says so and returns 1 when target or
// the current directory is not; returns 0 when the change may go on.
// pop tells whose message it is: dirback's, or dirpush's.
int fail_if_shell_cannot_hold(const char *target, bool pop);

// After the change to entry n was refused (too_long: a name longer than a
// path may be): writes POP_CANT_CHANGE and, where the functions asked, on
// a line of its own why and how to drop the entry.  Returns 1.
int fail_to_change(unsigned n, bool too_long);

// dirback's words, which only the functions give: where they asked, "+n"
// leaves the number in *n and returns 0, "-h" and "--help" show the
// functions' usage and return 2, anything else is refused with a message
// and the short usage, and returns 1.  Without the request returns 1,
// having said nothing, as for any word.
int take_shell_words(int argc, char **argv, unsigned *n);

// Where completion asked (SHELL_NAMES_VARIABLE): lists the entries of
// stack to standard output as names, the top entry first, each with its
// bytes decoded and a NUL behind, and returns true.  Returns false, having
// read nothing, where it did not ask.
bool list_names(stream *stack);
#else
inline bool list_names(stream *)
{
    return false;
}

inline void tell_shell(const char *)
{
}

inline int fail_if_shell_cannot_hold(const char *, bool)
{
    return 0;
}

inline int fail_to_change(unsigned, bool)
{
    return fail(POP_CANT_CHANGE);
}

inline int take_shell_words(int, char **, unsigned *)
{
    return 1;
}
#endif

int program_main(int argc, char **argv);

#endif
