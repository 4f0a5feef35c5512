#include "EngineRun.h"
#include "LadderModel.h"

#include <gtest/gtest.h>

#include <string>

namespace TWK::Test
{
namespace
{
    struct Choices { int lowCut, hiCut, impedance; };

    void choose (OrvellDsp& engine, const Choices& c)
    {
        engine.setParameter (OrvellDsp::lowCutParameter, (float) c.lowCut);
        engine.setParameter (OrvellDsp::hiCutParameter, (float) c.hiCut);
        engine.setParameter (OrvellDsp::impedanceParameter, (float) c.impedance);
    }

    double music (int channel, double seconds)
    {
        const double t = 2.0 * pi * seconds;

        if (channel == 0)
            return 0.3 * std::sin (100.0 * t) + 0.3 * std::sin (700.0 * t) + 0.2 * std::sin (2500.0 * t);

        return 0.4 * std::sin (130.0 * t + 1.0) + 0.3 * std::sin (1100.0 * t + 2.0);
    }

    /** Samples first to first + length of the test signal. */
    Channels signal (double rate, long first, int length)
    {
        auto audio = silence (2, length);

        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < length; ++n)
                audio[(size_t) c][(size_t) n] = music (c, (double) (first + n) / rate);

        return audio;
    }

    constexpr int blockLength = 256;
    constexpr int upsamplerReach = OrvellDsp::upsamplerTaps - 1;
} // namespace

TEST (CrossfadeOutput, AChangeMixesTheOldAndTheNewFilterLinearlyForFiftyMilliseconds)
{
    // The engine runs with the old choices, then all three change between two blocks. During the
    // fade its output must be the old filter's output (an engine that keeps the old choices) mixed
    // with the new filter's, which starts at rest at the change (an engine with the new choices
    // that hears only what follows the change), by the weight n / (0.05 rate) after n samples.
    //
    // The signal pauses for the upsampler's reach just before the change, so that the new filter
    // of both engines sees the same upsampled input from rest. The old filter still rings from
    // what came before the pause (its 50 Hz low cut carries the 100 Hz tone on), so a take-up that
    // restarted it would show as well as a switch without a fade.
    const Choices before { 1, 10, 0 };   // "50 CPS", "Off", "500 Ohm"
    const Choices after { 6, 2, 1 };     // "500 CPS", "3 KCS", "600 Ohm"

    for (const auto& r : rateCases)
    {
        SCOPED_TRACE (std::to_string (r.rate) + " Hz");
        const double fadeSamples = 0.05 * r.rate;
        const long change = 20 * blockLength;
        const int length = (int) (2.5 * fadeSamples);

        OrvellDsp fading (nullptr), oldFilter (nullptr), newFilter (nullptr);
        prepareSettled (fading, r.rate, 2, before.lowCut, before.hiCut, before.impedance);
        prepareSettled (oldFilter, r.rate, 2, before.lowCut, before.hiCut, before.impedance);
        prepareSettled (newFilter, r.rate, 2, after.lowCut, after.hiCut, after.impedance);

        auto lead = signal (r.rate, 0, (int) change);

        for (auto& channel : lead)
            std::fill (channel.end() - upsamplerReach, channel.end(), 0.0);

        auto leadCopy = lead;
        auto nothing = silence (2, (int) change);
        processInBlocks (fading, lead, blockLength);
        processInBlocks (oldFilter, leadCopy, blockLength);
        processInBlocks (newFilter, nothing, blockLength);

        choose (fading, after);
        auto out = signal (r.rate, change, length);
        auto oldOut = out, newOut = out;
        processInBlocks (fading, out, blockLength);
        processInBlocks (oldFilter, oldOut, blockLength);
        processInBlocks (newFilter, newOut, blockLength);

        // The fade ends with the last sample that still differs from the new filter alone.
        int measuredFade = 0;
        double worst = 0.0;
        int worstSample = -1;

        for (int c = 0; c < 2; ++c)
        {
            for (int n = 0; n < length; ++n)
            {
                const double o = oldOut[(size_t) c][(size_t) n], v = newOut[(size_t) c][(size_t) n];
                const double weight = std::min (n / fadeSamples, 1.0);
                const double y = out[(size_t) c][(size_t) n];

                if (std::abs (y - (o + (v - o) * weight)) > worst)
                {
                    worst = std::abs (y - (o + (v - o) * weight));
                    worstSample = n;
                }

                if (std::abs (v - o) > 0.01 && std::abs (y - v) > 1e-6 * std::abs (v - o))
                    measuredFade = std::max (measuredFade, n + 1);
            }
        }

        EXPECT_LT (worst, 1e-7) << "departs from the mix most " << worstSample << " samples after the change";
        EXPECT_EQ (measuredFade, (int) std::ceil (fadeSamples)) << "samples of fade";
    }
}

} // namespace TWK::Test
