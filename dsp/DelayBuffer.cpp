/*
 * Sets up, replaces and zeroes the doubled delay rings, whose channels share one contiguous
 * allocation.
 */
#include "dsp/DelayBuffer.h"

#include <algorithm>

namespace TWK
{

DelayBuffer::DelayBuffer (int channels, int ringLength)
    : numChannels (std::max (channels, 0)),
      length (std::max (ringLength, 0)),
      data ((size_t) numChannels, nullptr),
      writeIndex ((size_t) numChannels, 0),
      storage ((size_t) numChannels * 2 * (size_t) length, 0.0)
{
    // Channels lie 2 L apart: with L = 4, channel 1 starts at element 8.
    for (int c = 0; c < numChannels; ++c)
        data[(size_t) c] = storage.data() + (size_t) c * 2 * (size_t) length;
}

void DelayBuffer::resize (std::unique_ptr<DelayBuffer>& ring, int channels, int ringLength)
{
    // Dropping the older buffer first stops retired buffers from chaining up, one more with each
    // resize.
    if (ring != nullptr)
        ring->retired.reset();

    auto replacement = std::make_unique<DelayBuffer> (channels, ringLength);
    replacement->retired = std::move (ring);
    ring = std::move (replacement);
}

void DelayBuffer::clear() noexcept
{
    std::fill (storage.begin(), storage.end(), 0.0);
    std::fill (writeIndex.begin(), writeIndex.end(), 0);
}

} // namespace TWK
