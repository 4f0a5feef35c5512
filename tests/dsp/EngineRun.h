#pragma once

// Feeding an engine whole signals the way a host does, in blocks, for tests that judge the engine
// by what comes out of it.

#include "dsp/OrvellDsp.h"

#include <algorithm>
#include <vector>

namespace TWK::Test
{

/** The rates on either side of those where the oversampling factor changes, and low ones, with
    the factor each must run at. */
struct RateCase { double rate; int oversampling; };
inline const RateCase rateCases[] = { { 8000.0, 4 },  { 22050.0, 4 }, { 44100.0, 4 }, { 49999.0, 4 }, { 50000.0, 2 },
                                      { 88200.0, 2 }, { 99999.0, 2 }, { 100000.0, 1 }, { 192000.0, 1 } };

/** One vector of samples per channel. */
using Channels = std::vector<std::vector<double>>;

inline Channels silence (int channels, int length)
{
    return Channels ((size_t) channels, std::vector<double> ((size_t) length, 0.0));
}

/** Processes the signal in place, in consecutive blocks of at most blockLength samples. */
inline void processInBlocks (OrvellDsp& engine, Channels& audio, int blockLength)
{
    const int length = (int) audio[0].size();
    std::vector<double*> pointers;

    for (auto& channel : audio)
        pointers.push_back (channel.data());

    for (int start = 0; start < length; start += blockLength)
    {
        const int n = std::min (blockLength, length - start);
        engine.process (n, pointers.data(), pointers.data());

        for (auto& p : pointers)
            p += n;
    }
}

/** Prepares the engine, gives it the three filter choices and lets it run on silence for longer
    than a crossfade, so that whatever follows is filtered with those choices alone, from rest. */
inline void prepareSettled (OrvellDsp& engine, double rate, int channels, int lowCut, int hiCut, int impedance)
{
    engine.prepare (rate, 512, channels, channels);
    engine.setParameter (OrvellDsp::lowCutParameter, (float) lowCut);
    engine.setParameter (OrvellDsp::hiCutParameter, (float) hiCut);
    engine.setParameter (OrvellDsp::impedanceParameter, (float) impedance);

    auto quiet = silence (channels, (int) (0.06 * rate) + 1);
    processInBlocks (engine, quiet, 512);
}

} // namespace TWK::Test
