#pragma once

#include <cstddef>

namespace TWK
{

/** Counts the heap allocations made while it exists, through a replaced global operator new that
    links into every test executable using this class.

    @code
        AllocationCounter counter;            // this thread only
        engine.process (n, channels, channels);
        EXPECT_EQ (counter.count(), 0u);
    @endcode

    Counters nest and never disturb each other; AllThreads also sees allocations on other threads.
*/
class AllocationCounter
{
public:
    enum class Scope { ThisThread, AllThreads };

    explicit AllocationCounter (Scope scopeToCount = Scope::ThisThread) noexcept;

    /** Allocations since construction (or since the last restart). */
    std::size_t count() const noexcept;

    void restart() noexcept;

private:
    std::size_t currentTotal() const noexcept;

    Scope scope;
    std::size_t start = 0;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;
};

} // namespace TWK
