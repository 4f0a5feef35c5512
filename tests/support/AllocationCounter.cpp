/*
 * Replaces the global operator new and delete so that allocations through them can be counted.
 * Every form of new goes through one of two helpers, which add to a process-wide and a per-thread
 * total before asking the C library for memory. Those totals only grow; an AllocationCounter
 * remembers the total at its start and reports the difference, which is why several can overlap
 * without disturbing each other. Frees are not counted, nor are direct calls to malloc.
 */
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
    // Both totals start from constants, with no constructor to run, so they are ready for
    // allocations made during static initialisation, before main.
    std::atomic<std::size_t> allocationsInProcess { 0 };
    thread_local std::size_t allocationsOnThisThread = 0;

    void noteAllocation() noexcept
    {
        // Relaxed order is enough, as the total is just a number and no other data is published
        // through it.
        allocationsInProcess.fetch_add (1, std::memory_order_relaxed);
        ++allocationsOnThisThread;
    }

    void* allocate (std::size_t size) noexcept
    {
        noteAllocation();
        // malloc may return null for zero bytes, which orThrow would take for a failure, while new
        // must give a valid pointer.
        return std::malloc (size == 0 ? 1 : size);
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment) noexcept
    {
        noteAllocation();
        // posix_memalign needs an alignment that is a multiple of the pointer size, so with 8-byte
        // pointers a request for 4 is raised to 8.
        const auto align = std::max (static_cast<std::size_t> (alignment), sizeof (void*));
        void* memory = nullptr;
        return posix_memalign (&memory, align, size == 0 ? 1 : size) == 0 ? memory : nullptr;
    }

    void* orThrow (void* memory)
    {
        if (memory == nullptr)
            throw std::bad_alloc();

        return memory;
    }
} // namespace

namespace TWK
{

AllocationCounter::AllocationCounter (Scope scopeToCount) noexcept : scope (scopeToCount)
{
    restart();
}

std::size_t AllocationCounter::count() const noexcept   { return currentTotal() - start; }
void AllocationCounter::restart() noexcept              { start = currentTotal(); }

std::size_t AllocationCounter::currentTotal() const noexcept
{
    // The per-thread total is that of the calling thread, so a ThisThread counter must be read on
    // the thread that started it.
    return scope == Scope::ThisThread ? allocationsOnThisThread
                                      : allocationsInProcess.load (std::memory_order_relaxed);
}

} // namespace TWK

//==================================================================================================
void* operator new (std::size_t size)                                  { return orThrow (allocate (size)); }
void* operator new[] (std::size_t size)                                { return orThrow (allocate (size)); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a)              { return orThrow (allocateAligned (size, a)); }
void* operator new[] (std::size_t size, std::align_val_t a)            { return orThrow (allocateAligned (size, a)); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept   { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateAligned (size, a); }

// Memory from malloc and from posix_memalign is both released by free, so every form of delete can
// share it, whatever size or alignment it is given.
void operator delete (void* p) noexcept                                  { std::free (p); }
void operator delete[] (void* p) noexcept                                { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                     { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                   { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept           { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept         { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept                { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept              { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept   { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept   { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
