// Two doors lead to the heap, and each is watched here:
//
// - The global operator new, in every replaceable form, is defined by this
//   binary and counted. Test binaries that load a plug-in export it, so the
//   plug-in's own calls resolve to it too, as they do in validating hosts.
// - The C allocator, which the framework's HeapBlock (and so AudioBuffer)
//   uses directly. Without a sanitizer this binary replaces malloc and its
//   relatives, forwarding to glibc's own entry points so memory from either
//   side can be freed by the other. Under AddressSanitizer or
//   ThreadSanitizer the run-time owns malloc and must stay its only owner:
//   its allocation hook does the counting instead.
//
// operator new gets its memory from malloc; a thread-local flag keeps that one
// allocation from being counted twice.
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define SORVANE_SANITIZER_OWNS_MALLOC 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define SORVANE_SANITIZER_OWNS_MALLOC 1
 #endif
#endif

#ifndef SORVANE_SANITIZER_OWNS_MALLOC
 #define SORVANE_SANITIZER_OWNS_MALLOC 0
#endif

namespace
{
// Plain thread-locals of the executable live in its static TLS block, so
// reading them never allocates (which would recurse into the allocator).
thread_local bool countingOnThisThread = false;
thread_local bool insideOperatorNew = false;

constexpr int sizesKept = 8;
std::atomic<long> counted { 0 };
std::atomic<std::size_t> sizes[sizesKept];

inline void note (std::size_t size) noexcept
{
    if (! countingOnThisThread || insideOperatorNew)
        return;

    const long index = counted.fetch_add (1, std::memory_order_relaxed);
    if (index < sizesKept)
        sizes[index].store (size, std::memory_order_relaxed);
}

/** Memory for operator new, counted once as an operator new call. */
void* fromMalloc (std::size_t size, std::size_t alignment) noexcept
{
    note (size);
    insideOperatorNew = true;

    void* pointer = nullptr;
    if (alignment <= alignof (std::max_align_t))
        pointer = std::malloc (size == 0 ? 1 : size);
    else if (posix_memalign (&pointer, alignment, size == 0 ? alignment : size) != 0)
        pointer = nullptr;

    insideOperatorNew = false;
    return pointer;
}

void* newOrThrow (std::size_t size, std::size_t alignment)
{
    for (;;)
    {
        if (void* pointer = fromMalloc (size, alignment))
            return pointer;

        auto handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();

        handler();
    }
}

void* newOrNull (std::size_t size, std::size_t alignment) noexcept
{
    try
    {
        return newOrThrow (size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

#if SORVANE_SANITIZER_OWNS_MALLOC
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*onMalloc) (const volatile void*, std::size_t),
                                                         void (*onFree) (const volatile void*));

void onSanitizerMalloc (const volatile void*, std::size_t size) { note (size); }
void onSanitizerFree (const volatile void*) {}

void watchTheCAllocator()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks (onSanitizerMalloc, onSanitizerFree) != 0;
    (void) installed;
}
#else
void watchTheCAllocator() {}
#endif
} // namespace

namespace sorvane::test::allocations
{
void start()
{
    watchTheCAllocator();
    counted.store (0);
    countingOnThisThread = true;
}

long stop()
{
    countingOnThisThread = false;
    return counted.load();
}

std::vector<std::size_t> firstSizes()
{
    std::vector<std::size_t> result;
    const long n = counted.load();
    for (long i = 0; i < n && i < sizesKept; ++i)
        result.push_back (sizes[i].load());
    return result;
}
} // namespace sorvane::test::allocations

//==============================================================================
void* operator new (std::size_t size) { return newOrThrow (size, 0); }
void* operator new[] (std::size_t size) { return newOrThrow (size, 0); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return newOrNull (size, 0); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return newOrNull (size, 0); }
void* operator new (std::size_t size, std::align_val_t a) { return newOrThrow (size, static_cast<std::size_t> (a)); }
void* operator new[] (std::size_t size, std::align_val_t a) { return newOrThrow (size, static_cast<std::size_t> (a)); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return newOrNull (size, static_cast<std::size_t> (a)); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return newOrNull (size, static_cast<std::size_t> (a)); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }

//==============================================================================
#if ! SORVANE_SANITIZER_OWNS_MALLOC
extern "C"
{
void* __libc_malloc (size_t) noexcept;
void* __libc_calloc (size_t, size_t) noexcept;
void* __libc_realloc (void*, size_t) noexcept;
void* __libc_memalign (size_t, size_t) noexcept;

void* malloc (size_t size) noexcept
{
    note (size);
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size) noexcept
{
    note (count * size);
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, size_t size) noexcept
{
    note (size);
    return __libc_realloc (pointer, size);
}

void* memalign (size_t alignment, size_t size) noexcept
{
    note (size);
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    note (size);
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size) noexcept
{
    note (size);
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    void* pointer = __libc_memalign (alignment, size);
    if (pointer == nullptr)
        return ENOMEM;

    *result = pointer;
    return 0;
}
}
#endif
