#pragma once

#include <algorithm>
#include <memory>
#include <vector>

namespace TWK
{

/** One delay ring per channel, each of length L stored twice over (2 L doubles).

    Every sample is written at data[c][i] and at data[c][i + L]. So before the write at position i,
    data[c][i + L] still holds the sample written L samples earlier, and after it the last L samples
    lie contiguously at data[c][i + 1] .. data[c][i + L], newest last: a filter of up to L taps reads
    its history without wrapping.

    A resize keeps the buffer that it replaced alive as `retired` until the next resize, so a ring
    that is swapped from the audio thread is never freed under a reader of the previous one.
*/
class DelayBuffer
{
public:
    DelayBuffer() = default;
    DelayBuffer (int channels, int ringLength);

    /** Replaces ring by a new zeroed buffer of the given shape that retires the old one, after
        destroying whatever the old one had retired. If the allocation throws, ring is unchanged. */
    static void resize (std::unique_ptr<DelayBuffer>& ring, int channels, int ringLength);

    /** Fills every ring with zeros and sets every write position to 0. */
    void clear() noexcept;

    /** Returns the sample written length samples ago on channel c, then writes x in its place. */
    double pushAndReadDelayed (int c, double x) noexcept
    {
        const int i = writeIndex[c];
        double* ring = data[c];
        const double delayed = ring[i + length];
        ring[i] = x;
        ring[i + length] = x;
        writeIndex[c] = (i + 1 == length) ? 0 : i + 1;
        return delayed;
    }

    /** Writes x on channel c. */
    void push (int c, double x) noexcept
    {
        const int i = writeIndex[c];
        data[c][i] = x;
        data[c][i + length] = x;
        writeIndex[c] = (i + 1 == length) ? 0 : i + 1;
    }

    /** Writes numSamples samples in a row. Only the last length of them survive, so only those
        are written, where single writes would have left them. */
    void pushBlock (int c, const double* x, int numSamples) noexcept
    {
        if (numSamples <= 0 || length <= 0)
            return;

        const int kept = std::min (numSamples, length);
        const double* tail = x + (numSamples - kept);
        const int first = (int) (((long long) writeIndex[c] + numSamples - kept) % length);
        const int beforeWrap = std::min (kept, length - first);

        writeTwice (c, first, tail, beforeWrap);
        writeTwice (c, 0, tail + beforeWrap, kept - beforeWrap);
        writeIndex[c] = (int) (((long long) writeIndex[c] + numSamples) % length);
    }

    /** The length - 1 samples before the next write on channel c, oldest first. */
    const double* recentHistory (int c) const noexcept { return data[c] + writeIndex[c] + 1; }

    /** The length samples before the next write on channel c, oldest first. */
    const double* lastSamples (int c) const noexcept { return data[c] + writeIndex[c]; }

    int numChannels = 0;
    int length = 0;
    std::vector<double*> data;
    std::vector<int> writeIndex;
    std::unique_ptr<DelayBuffer> retired;

private:
    void writeTwice (int c, int position, const double* x, int count) noexcept
    {
        std::copy (x, x + count, data[c] + position);
        std::copy (x, x + count, data[c] + position + length);
    }

    std::vector<double> storage;

    DelayBuffer (const DelayBuffer&) = delete;
    DelayBuffer& operator= (const DelayBuffer&) = delete;
};

} // namespace TWK
