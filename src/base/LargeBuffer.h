#pragma once

#include <cstddef>

// Memory for large buffers: pictures, entries extracted whole. The system
// hands out new memory a 4 KiB page at a time, each page costing a fault on
// its first touch; a picture of a few megabytes takes hundreds of them, which
// on some machines (virtual ones above all) is a large part of the time spent
// making a page. A buffer of at least kLargeBufferSize is therefore rounded up
// to whole 2 MiB blocks, aligned to one, and offered to the kernel for huge
// pages (one fault per block) where it has them. Smaller sizes are plain
// malloc. Either way the memory is released with std::free; nullptr when
// memory runs out.
constexpr size_t kLargeBufferSize = size_t(1) << 20;

void* AllocateBuffer(size_t size);
