// What the parts of the run time call in each other: the start-up sets up
// the heap and the standard streams, and the end closes every stream.
#ifndef RUNTIME_INTERNAL_H
#define RUNTIME_INTERNAL_H

void rt_heap_init(void);
void rt_streams_init(void);
void rt_streams_close_all(void);

#endif
