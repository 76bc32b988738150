// Replaces the C allocation entry points for this test binary only. Each one
// forwards to glibc's own allocator, so memory from either side can be freed
// by the other; the only addition is a count of calls made by a thread that
// has opened a counting window. operator new and the framework's HeapBlock
// both end up here, so one hook sees every heap allocation.
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C"
{
void* __libc_malloc (size_t) noexcept;
void* __libc_calloc (size_t, size_t) noexcept;
void* __libc_realloc (void*, size_t) noexcept;
void* __libc_memalign (size_t, size_t) noexcept;
}

namespace
{
// Plain thread-locals of the executable live in its static TLS block, so
// reading them never allocates (which would recurse into malloc).
thread_local bool countingOnThisThread = false;
std::atomic<long> counted { 0 };

inline void note() noexcept
{
    if (countingOnThisThread)
        counted.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

namespace sorvane::test::allocations
{
void start()
{
    counted.store (0);
    countingOnThisThread = true;
}

long stop()
{
    countingOnThisThread = false;
    return counted.load();
}
} // namespace sorvane::test::allocations

extern "C"
{
void* malloc (size_t size) noexcept
{
    note();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size) noexcept
{
    note();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, size_t size) noexcept
{
    note();
    return __libc_realloc (pointer, size);
}

void* memalign (size_t alignment, size_t size) noexcept
{
    note();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    note();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size) noexcept
{
    note();
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    void* pointer = __libc_memalign (alignment, size);
    if (pointer == nullptr)
        return ENOMEM;

    *result = pointer;
    return 0;
}
}
