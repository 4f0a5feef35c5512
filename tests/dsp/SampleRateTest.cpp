#include "EngineRun.h"
#include "LadderModel.h"

#include <gtest/gtest.h>

#include <string>

namespace TWK::Test
{
namespace
{
    constexpr int latency = 16;

    /** The complex gain of a steady sine through the engine, from a least-squares fit of the output
        once the filter's transient has died away. */
    Complex measuredGain (OrvellDsp& engine, double rate, double hz)
    {
        const int settle = (int) (0.04 * rate), window = (int) (0.02 * rate);
        const double w = 2.0 * pi * hz / rate;
        constexpr double amplitude = 0.5;
        Channels audio (1, std::vector<double> ((size_t) (settle + window)));

        for (size_t n = 0; n < audio[0].size(); ++n)
            audio[0][n] = amplitude * std::sin (w * (double) n);

        processInBlocks (engine, audio, 512);

        double cc = 0.0, ss = 0.0, cs = 0.0, yc = 0.0, ys = 0.0;

        for (int n = settle; n < settle + window; ++n)
        {
            const double c = std::cos (w * n), s = std::sin (w * n), y = audio[0][(size_t) n];
            cc += c * c;
            ss += s * s;
            cs += c * s;
            yc += y * c;
            ys += y * s;
        }

        // y = a cos + b sin = amplitude * Im (G e^{jwn})
        const double det = cc * ss - cs * cs;
        const double a = (yc * ss - ys * cs) / det, b = (ys * cc - yc * cs) / det;
        return Complex (b, a) / amplitude;
    }
} // namespace

TEST (SampleRate, OutputFollowsTheLadderAtTheOversampledRate)
{
    // Sines through a band-pass setting, against the ladder warped by the bilinear transform at
    // the section rate (rate times the oversampling factor) and delayed by the latency. A wrong
    // factor warps the band differently (1 to 30 percent of the gain near the corners); the
    // upsampler's ripple and images stay below 1.5e-4. At 2 kHz, where the transform is exact,
    // every factor agrees: that tone pins the match frequency.
    constexpr int lowCut = 5, hiCut = 2, impedance = 0;   // "250 CPS", "3 KCS", "500 Ohm"
    const auto components = Components::forChoices (lowCut, hiCut, impedance);
    const double tones[] = { 100.0, 300.0, 1000.0, 2000.0, 3000.0, 5000.0, 8000.0, 12000.0, 20000.0 };
    constexpr double tolerance = 5e-4, smallestScale = 0.01;

    for (const auto& c : rateCases)
    {
        for (const double hz : tones)
        {
            if (hz > 0.4 * c.rate)
                continue;

            SCOPED_TRACE (std::to_string (c.rate) + " Hz rate, " + std::to_string (hz) + " Hz tone");
            OrvellDsp engine (nullptr);
            prepareSettled (engine, c.rate, 1, lowCut, hiCut, impedance);

            const Complex expected = ladderGain (components, prewarped (hz, c.rate * c.oversampling))
                                   * std::polar (1.0, -2.0 * pi * hz * latency / c.rate);
            const Complex measured = measuredGain (engine, c.rate, hz);

            EXPECT_LT (std::abs (measured - expected) / std::max (std::abs (expected), smallestScale), tolerance)
                << "gain " << std::abs (measured) << " against " << std::abs (expected);
        }
    }
}

} // namespace TWK::Test
