/*
 * Replaces the malloc family and the global operator new and delete overloads with versions that
 * forward to glibc's internal __libc_ entry points. While counting is on, each one bumps a
 * thread-local count. start() zeroes the count and turns counting on, and stop() turns it off and
 * returns the count. Every allocation counts one and every non-null release counts one, so a
 * balanced new and delete pair adds two.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

// glibc's own entry points, which the replacements below forward to.
extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
    void* __libc_valloc(std::size_t);
    void* __libc_pvalloc(std::size_t);
    void __libc_free(void*);
}

namespace
{
// Plain thread-local integers: reading them allocates nothing, and other threads (JUCE's timer,
// the message thread) are not counted.
thread_local bool counting = false;
// A single count that covers allocations and releases together.
thread_local std::size_t events = 0;

void note()
{
    // While counting is off, calls go through uncounted, so work between stop() and the next
    // start() is free.
    if (counting)
        ++events;
}

void* allocateAligned(std::size_t alignment, std::size_t size)
{
    note();
    // Shared by memalign, aligned_alloc, posix_memalign and aligned operator new, so each of them
    // counts exactly once.
    return __libc_memalign(alignment, size);
}
} // namespace

void AllocationCounter::start()
{
    events = 0;
    counting = true;
}

std::size_t AllocationCounter::stop()
{
    counting = false;
    return events;
}

extern "C"
{
    void* malloc(std::size_t size)
    {
        note();
        // Forwarding to __libc_malloc rather than malloc keeps this replacement from calling
        // itself.
        return __libc_malloc(size);
    }

    void* calloc(std::size_t count, std::size_t size)
    {
        note();
        return __libc_calloc(count, size);
    }

    void* realloc(void* pointer, std::size_t size)
    {
        note();
        return __libc_realloc(pointer, size);
    }

    void free(void* pointer)
    {
        // free(nullptr) is not counted, the same as delete of nullptr below, so releasing nothing
        // adds nothing.
        if (pointer != nullptr)
            note();
        __libc_free(pointer);
    }

    void* memalign(std::size_t alignment, std::size_t size)
    {
        return allocateAligned(alignment, size);
    }

    void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        return allocateAligned(alignment, size);
    }

    int posix_memalign(void** result, std::size_t alignment, std::size_t size)
    {
        void* pointer = allocateAligned(alignment, size);
        if (pointer == nullptr)
            return 12; // ENOMEM
        *result = pointer;
        return 0;
    }

    void* valloc(std::size_t size)
    {
        note();
        return __libc_valloc(size);
    }

    void* pvalloc(std::size_t size)
    {
        note();
        return __libc_pvalloc(size);
    }
}

void* operator new(std::size_t size)
{
    note();
    // A zero-size request asks for one byte, so new never returns null for a zero size.
    if (void* pointer = __libc_malloc(size == 0 ? 1 : size))
        return pointer;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    // Array forms forward to the scalar ones, so each array allocation counts once, not twice.
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    note();
    return __libc_malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    // Counted inside allocateAligned, so there is no separate note() here.
    if (void* pointer = allocateAligned(static_cast<std::size_t>(alignment), size == 0 ? 1 : size))
        return pointer;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return operator new(size, alignment);
}

// Every delete overload below ends up here, so the sized and aligned forms each count once, and
// aligned memory goes to __libc_free like the rest.
void operator delete(void* pointer) noexcept
{
    if (pointer != nullptr)
        note();
    __libc_free(pointer);
}

void operator delete[](void* pointer) noexcept
{
    operator delete(pointer);
}

void operator delete(void* pointer, std::size_t) noexcept
{
    operator delete(pointer);
}

void operator delete[](void* pointer, std::size_t) noexcept
{
    operator delete(pointer);
}

void operator delete(void* pointer, std::align_val_t) noexcept
{
    operator delete(pointer);
}

void operator delete[](void* pointer, std::align_val_t) noexcept
{
    operator delete(pointer);
}

void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept
{
    operator delete(pointer);
}

void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept
{
    operator delete(pointer);
}
