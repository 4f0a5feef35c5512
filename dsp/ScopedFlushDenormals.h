#pragma once

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

namespace TWK
{

/** Subnormal arithmetic is many times slower; the decaying tails of the filters would reach it
    after a loud passage. Flushes such values to zero while an instance lives. */
class ScopedFlushDenormals
{
public:
   #if defined(__SSE__)
    ScopedFlushDenormals() noexcept : previous (_mm_getcsr()) { _mm_setcsr (previous | flushToZero | denormalsAreZero); }
    ~ScopedFlushDenormals() { _mm_setcsr (previous); }

private:
    static constexpr unsigned flushToZero = 0x8000, denormalsAreZero = 0x0040;
    unsigned previous;
   #endif

    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;
};

} // namespace TWK
