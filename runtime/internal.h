// What the parts of the run time call in each other: the start-up sets up
// the heap and the standard streams, and the end closes every stream.
#ifndef RUNTIME_INTERNAL_H
#define RUNTIME_INTERNAL_H

// The entries of the word list for a command line of n bytes: at most one
// word in every two bytes, word 0 and the closing null.
#define RT_MAX_WORDS(n) (((n) + 1) / 2 + 2)

void rt_heap_init(void);

// The heap's layout (heap.cpp), which the tests' count of the bytes in use
// walks too: blocks one after the other from the start of the heap, each
// behind a header that gives its size and whether it is in use.
struct rt_heap_block {
    size_t size;    // bytes after the header
    size_t used;
};
const size_t RT_HEAP_ALIGN = sizeof(void *) > 4 ? sizeof(void *) : 4;
const size_t RT_HEAP_HEADER = (sizeof(rt_heap_block) + RT_HEAP_ALIGN - 1) / RT_HEAP_ALIGN * RT_HEAP_ALIGN;

void rt_streams_init(void);
void rt_streams_close_all(void);

// The bytes that standard output holds and has not yet written, for a
// last act that writes them itself: their count, and *bytes set to them.
size_t rt_stdout_held(const uint8_t **bytes);

#endif
