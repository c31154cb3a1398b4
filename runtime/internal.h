// What the parts of the run time call in each other: the start-up sets up
// the heap and the standard streams, and the end closes every stream.
#ifndef RUNTIME_INTERNAL_H
#define RUNTIME_INTERNAL_H

// The entries of the word list for a command line of n bytes: at most one
// word in every two bytes, word 0 and the closing null.
#define RT_MAX_WORDS(n) (((n) + 1) / 2 + 2)

void rt_heap_init(void);
void rt_streams_init(void);
void rt_streams_close_all(void);

// The bytes that standard output holds and has not yet written, for a
// last act that writes them itself: their count, and *bytes set to them.
size_t rt_stdout_held(const uint8_t **bytes);

#endif
