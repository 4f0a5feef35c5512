/*
 * Checks a delay ring with separate state per channel, owned through a unique_ptr that resize
 * replaces. Pushed samples must come back in order across wraps, whether written singly or in
 * blocks. After a resize the new ring starts from zero, and the one it replaced stays reachable
 * through retired.
 */
#include "dsp/DelayBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace TWK
{

TEST (DelayBuffer, DelaysByExactlyItsLengthAndKeepsTheHistoryContiguous)
{
    constexpr int length = 5;
    auto ring = std::make_unique<DelayBuffer>();
    DelayBuffer::resize (ring, 2, length);

    for (int n = 1; n <= 23; ++n)
    {
        // The 23 pushes wrap the ring several times; at n = 6 the first sample, 1, comes out.
        const double delayed = ring->pushAndReadDelayed (1, n);
        EXPECT_EQ (delayed, n > length ? n - length : 0.0) << n;

        // After the write, the last length - 1 samples before the next one run oldest to newest.
        const double* history = ring->recentHistory (1);

        for (int k = 0; k < length - 1; ++k)
        {
            // At n = 6 the four values are 3, 4, 5, 6, so the newest is the sample just pushed.
            const int sample = n - (length - 2) + k;
            EXPECT_EQ (history[k], sample > 0 ? sample : 0.0) << n << ", " << k;
        }
    }

    EXPECT_EQ (ring->pushAndReadDelayed (0, 7.0), 0.0);   // channels are independent
}

TEST (DelayBuffer, BlockPushesMatchSinglePushes)
{
    auto single = std::make_unique<DelayBuffer>();
    auto blocks = std::make_unique<DelayBuffer>();
    DelayBuffer::resize (single, 1, 16);
    DelayBuffer::resize (blocks, 1, 16);

    std::vector<double> input (50);

    for (size_t n = 0; n < input.size(); ++n)
        input[n] = (double) n * 0.5 - 3.0;

    blocks->pushBlock (0, input.data(), 7);
    // 43 samples exceed the ring's 16, so this one call must wrap and keep only the tail.
    blocks->pushBlock (0, input.data() + 7, 43);

    for (const double x : input)
        single->pushAndReadDelayed (0, x);

    EXPECT_EQ (blocks->writeIndex, single->writeIndex);

    // Both rings hold the last 16 inputs, oldest first.
    for (int k = 0; k < 16; ++k)
    {
        // 50 inputs less the 16 held leave index 34 as the oldest.
        EXPECT_EQ (blocks->lastSamples (0)[k], input[34 + (size_t) k]) << k;
        EXPECT_EQ (single->lastSamples (0)[k], input[34 + (size_t) k]) << k;
    }
}

TEST (DelayBuffer, ResizeStartsFromZeroAndKeepsOneRetiredGeneration)
{
    auto ring = std::make_unique<DelayBuffer>();
    EXPECT_EQ (ring->numChannels, 0);
    EXPECT_EQ (ring->retired, nullptr);

    // These raw pointers own nothing and serve only for comparing addresses, as resize may have
    // freed older rings.
    std::vector<const DelayBuffer*> generations { ring.get() };

    for (int i = 0; i < 3; ++i)
    {
        DelayBuffer::resize (ring, 2, 33);
        generations.push_back (ring.get());
        ring->pushAndReadDelayed (0, 1.0);
    }

    ASSERT_NE (ring->retired, nullptr);
    EXPECT_EQ (ring.get(), generations[3]);
    EXPECT_EQ (ring->retired.get(), generations[2]);
    EXPECT_EQ (ring->retired->retired, nullptr);

    DelayBuffer::resize (ring, 1, 16);
    EXPECT_EQ (ring->numChannels, 1);
    EXPECT_EQ (ring->length, 16);
    EXPECT_EQ (ring->writeIndex, std::vector<int> { 0 });

    for (int k = 0; k < 32; ++k)
        EXPECT_EQ (ring->data[0][k], 0.0);

    // The two-channel ring from before the last resize must still accept pushes on channel 1.
    ring->retired->pushAndReadDelayed (1, 2.0);
    ring->retired->clear();
    EXPECT_EQ (ring->retired->writeIndex, (std::vector<int> { 0, 0 }));
}

} // namespace TWK
