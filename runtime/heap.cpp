// A first-fit heap over the area the platform hands out.  Blocks lie one
// after the other, each behind a header; free neighbours are merged when the
// heap is walked.  The programs hold a handful of small strings and buffers,
// so a list walk is all the speed that is needed.
#include "rt.h"
#include "internal.h"
#include "../platform/dos_services.h"

namespace {

typedef rt_heap_block block;

const size_t ALIGN = RT_HEAP_ALIGN;
const size_t HEADER = RT_HEAP_HEADER;

unsigned char *heap_start;
unsigned char *heap_end;

block *next_block(block *b)
{
    unsigned char *n = (unsigned char *)b + HEADER + b->size;
    return n < heap_end ? (block *)n : nullptr;
}

void merge_free_after(block *b)
{
    block *n;
    while ((n = next_block(b)) != nullptr && !n->used)
        b->size += HEADER + n->size;
}

// Cuts b down to size bytes when the rest is worth a block of its own.
void split(block *b, size_t size)
{
    if (b->size >= size + HEADER + ALIGN) {
        block *rest = (block *)((unsigned char *)b + HEADER + size);
        rest->size = b->size - size - HEADER;
        rest->used = 0;
        b->size = size;
    }
}

size_t round_up(size_t n)
{
    return (n + ALIGN - 1) / ALIGN * ALIGN;
}

}  // namespace

// Called by the start-up: every run begins with an empty heap.
void rt_heap_init(void)
{
    void *base;
    size_t size;
    dos_heap_area(&base, &size);
    uintptr_t a = ((uintptr_t)base + ALIGN - 1) / ALIGN * ALIGN;
    size -= a - (uintptr_t)base;
    size = size / ALIGN * ALIGN;
    heap_start = (unsigned char *)a;
    heap_end = heap_start + size;
    if (size <= HEADER) {
        heap_end = heap_start;
        return;
    }
    block *b = (block *)heap_start;
    b->size = size - HEADER;
    b->used = 0;
}

void *mem_alloc(size_t size)
{
    if (size > (size_t)(heap_end - heap_start))
        return nullptr;
    size = round_up(size == 0 ? 1 : size);
    for (block *b = heap_start < heap_end ? (block *)heap_start : nullptr; b; b = next_block(b)) {
        if (b->used)
            continue;
        merge_free_after(b);
        if (b->size >= size) {
            split(b, size);
            b->used = 1;
            return (unsigned char *)b + HEADER;
        }
    }
    return nullptr;
}

void mem_free(void *p)
{
    if (p == nullptr)
        return;
    block *b = (block *)((unsigned char *)p - HEADER);
    b->used = 0;
    merge_free_after(b);
}

void *mem_resize(void *p, size_t size)
{
    if (p == nullptr)
        return mem_alloc(size);
    if (size > (size_t)(heap_end - heap_start))
        return nullptr;
    block *b = (block *)((unsigned char *)p - HEADER);
    size_t want = round_up(size == 0 ? 1 : size);
    merge_free_after(b);
    if (b->size >= want) {
        split(b, want);
        return p;
    }
    void *q = mem_alloc(size);
    if (q == nullptr)
        return nullptr;
    mem_copy(q, p, b->size);
    mem_free(p);
    return q;
}
