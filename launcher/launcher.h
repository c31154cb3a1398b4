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

// Reads one line of standard input into buf, at most size - 1 bytes, without
// its line feed.  Returns buf when a byte was stored, else a null pointer.
char *read_line(char *buf, int16_t size);

// Runs text through the command processor.  Returns 0 when it ran, the DOS
// error code when it could not be loaded, and -1 when it was not started
// (text too long, too little memory, COMSPEC not set).
int16_t run_via_comspec(const char *text);

// The switch character that DOS is set to, normally "/".
uint8_t get_switch_char(void);

int program_main(int argc, char **argv);

#endif
