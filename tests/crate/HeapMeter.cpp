/*
 * Keeps a running count and peak of the bytes held on the C heap by wrapping malloc, calloc,
 * realloc, free, strdup and wcsdup around their __real_ versions. Each block counts its usable
 * size as the allocator reports it, which can exceed the size asked for. Start zeroes both counts,
 * and Peak reports the highest total since then.
 */
#include "HeapMeter.h"

#include <malloc.h>

#include <cstddef>
#include <cstring>
#include <cwchar>

namespace {

int64_t g_held = 0;
int64_t g_peak = 0;

// Sizes as the allocator sees them; blocks made before Start and freed
// after it only lower the count, which the peak ignores.
void Gain(void* block)
{
    if (!block)
        return;
    g_held += static_cast<int64_t>(malloc_usable_size(block));
    if (g_held > g_peak)
        g_peak = g_held;
}

void Lose(void* block)
{
    if (block)
        g_held -= static_cast<int64_t>(malloc_usable_size(block));
}

}  // namespace

namespace heapmeter {

void Start()
{
    g_held = 0;
    g_peak = 0;
}

int64_t Peak()
{
    return g_peak;
}

}  // namespace heapmeter

extern "C" {

void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
void __real_free(void* block);

void* __wrap_malloc(size_t size)
{
    void* block = __real_malloc(size);
    Gain(block);
    return block;
}

void* __wrap_calloc(size_t count, size_t size)
{
    void* block = __real_calloc(count, size);
    Gain(block);
    return block;
}

void* __wrap_realloc(void* block, size_t size)
{
    // The old size is read first because realloc may free the old block.
    const int64_t before = block ? static_cast<int64_t>(malloc_usable_size(block)) : 0;
    void* moved = __real_realloc(block, size);
    // If realloc fails with a nonzero size, the old block is still held, so the counts stay as
    // they are.
    if (moved || size == 0) {
        g_held -= before;
        Gain(moved);
    }
    return moved;
}

void __wrap_free(void* block)
{
    // The size is read here, before the block is freed.
    Lose(block);
    __real_free(block);
}

char* __wrap_strdup(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    // The copy goes through the malloc wrapper, so it is counted.
    char* copy = static_cast<char*>(__wrap_malloc(size));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

wchar_t* __wrap_wcsdup(const wchar_t* text)
{
    const size_t size = (std::wcslen(text) + 1) * sizeof(wchar_t);
    wchar_t* copy = static_cast<wchar_t*>(__wrap_malloc(size));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

}  // extern "C"
