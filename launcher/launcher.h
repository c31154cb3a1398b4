// The batch launcher: runs a command line through the command processor
// named by COMSPEC and comes back when it has ended.
#ifndef LAUNCHER_LAUNCHER_H
#define LAUNCHER_LAUNCHER_H

#include "../platform/compiler.h"

// The longest command text that fits a command tail with its switch
// character, "C " and closing carriage return.
enum { COMMAND_TEXT_MAX = 123 };

// Smallest largest-free-block, in paragraphs, that a child is started in.
enum { LEAST_FREE_PARAGRAPHS = 0x440 };

// Why run_via_comspec started nothing, besides DOS's error codes (which
// are positive) for a command processor that could not be loaded.
enum {
    RUN_TOO_LONG = -1,      // the text exceeds COMMAND_TEXT_MAX
    RUN_NO_MEMORY = -2,     // too little free memory, or none for COMSPEC's copy
    RUN_NO_COMSPEC = -3,    // COMSPEC not set, or set to nothing
    RUN_NOT_A_PROGRAM = -4, // COMSPEC names no .COM or .EXE program
};

// Reads one line of standard input into buf, at most size - 1 bytes, without
// its line feed.  Returns buf when a byte was stored, else a null pointer.
char *read_line(char *buf, int16_t size);

// Runs text through the command processor that COMSPEC names.  Returns 0
// when it ran, whatever it did; else one of the RUN_ codes above, or the
// DOS error code for a command processor that could not be loaded, with
// COMSPEC's value in *comspec (in the heap, which the caller frees) for the
// message.
int16_t run_via_comspec(const char *text, char **comspec);

// The switch character that DOS is set to, normally "/".
uint8_t get_switch_char(void);

int program_main(int argc, char **argv);

#endif
