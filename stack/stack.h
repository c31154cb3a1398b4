// The directory stack: a text file of entries separated by single blanks,
// the top entry first, kept in the directory that TMPDIR names.
#ifndef STACK_STACK_H
#define STACK_STACK_H

#include "../runtime/rt.h"

// The directory of the two files, always ending in "/" or "\", and the
// paths of the stack file and of the scratch file that replaces it.
extern char *stack_dir;
extern char *stack_path;
extern char *scratch_path;

// Forms the three paths from TMPDIR.  Returns 0, or -1 when no memory is
// left for them.
int form_stack_paths(void);

int program_main(int argc, char **argv);

#endif
