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
};

// Forms the paths from TMPDIR (on a host from DIRSTACK_DIR first):
// STACK_TAKEN, STACK_NO_MEMORY, STACK_NO_PLACE or STACK_NO_DIR.
int form_stack_paths(void);

// Forms the paths and, on a host, takes the lock that keeps two programs
// from rewriting the stack at once: any of the results above.
int take_stack(void);

// Writes a message about a file that the stack needs, such as "dirpush:
// can't lock", and returns 1, the exit code.  Where the system tells why its
// call failed (on a host), the file and the reason follow: "dirpush: can't
// lock /tmp/x/dirstack.lck: Permission denied"; elsewhere just " stack".
int fail_on_file(const char *message, const char *path);

int program_main(int argc, char **argv);

#endif
