// The factory-made processor on its real engine at the edges of a session: the first samples after
// a prepare, sample rates that make no sense, the way out of the host's bypass, and single samples
// that make no sense.

#include "dsp/OrvellDsp.h"
#include "processor/BaseProcessor.h"
#include "processor/OrvellProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace TWK::Testing
{
namespace
{

constexpr int latency = 16;
constexpr double rate = 48000.0;
constexpr double pi = 3.141592653589793238462643383279502884;

std::unique_ptr<BaseProcessor> makeOrvell()
{
    auto processor = std::unique_ptr<BaseProcessor> (dynamic_cast<BaseProcessor*> (createPluginFilter()));
    EXPECT_NE (processor, nullptr);
    return processor;
}

void setIndex (BaseProcessor& processor, const char* id, int index)
{
    auto* parameter = processor.parameterState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
}

/** Switch positions by parameter ID: "Pow", "LowCut", "HiCut", "Z". */
struct Settings
{
    const char* name;
    int pow, lowCut, hiCut, impedance;

    void applyTo (BaseProcessor& processor) const
    {
        setIndex (processor, "Pow", pow);
        setIndex (processor, "LowCut", lowCut);
        setIndex (processor, "HiCut", hiCut);
        setIndex (processor, "Z", impedance);
    }
};

constexpr Settings defaults { "defaults", 1, 0, 10, 0 };
constexpr Settings telephone { "Telephone", 1, 9, 0, 0 };    // 1500 CPS, 1.5 KCS
constexpr Settings lowCut2000 { "LowCut 2000 CPS", 1, 10, 10, 0 };
constexpr Settings powerOff2000 { "power off, LowCut 2000 CPS", 0, 10, 10, 0 };

std::function<float (long)> sine (double frequency, double amplitude = 0.5)
{
    return [=] (long n) { return (float) (amplitude * std::sin (2.0 * pi * frequency * (double) n / rate)); };
}

/** Feeds a processor a signal, the same on both channels, block by block, and keeps both output
    channels of everything it processed. */
struct Player
{
    Player (BaseProcessor& p, std::function<float (long)> s) : processor (p), signal (std::move (s)) {}

    /** Runs numSamples more of the signal, processed or bypassed, in blocks of blockSize. */
    void play (int numSamples, int blockSize = 512, bool bypassed = false)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int done = 0; done < numSamples; done += blockSize)
        {
            const int n = std::min (blockSize, numSamples - done);
            buffer.setSize (2, n, false, false, true);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, input (fed + i));

            if (bypassed)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                output[(size_t) c].insert (output[(size_t) c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n);

            fed += n;
        }
    }

    float input (long n) const
    {
        if (n == replacedAt)
            return replacement;

        return signal (n);
    }

    BaseProcessor& processor;
    std::function<float (long)> signal;
    long fed = 0;
    long replacedAt = -1;            // one input sample that the signal does not give
    float replacement = 0.0f;
    std::vector<float> output[2];
};

long samples (double seconds) { return std::lround (seconds * rate); }

/** The largest magnitude on either channel in [from, to). */
double peakBetween (const Player& player, long from, long to)
{
    double peak = 0.0;

    for (const auto& channel : player.output)
        for (long n = from; n < to; ++n)
            peak = std::max (peak, std::abs ((double) channel[(size_t) n]));

    return peak;
}

/** The largest difference between two players' outputs on either channel in [from, to). */
double largestDifference (const Player& a, const Player& b, long from, long to)
{
    double largest = 0.0;

    for (size_t c = 0; c < 2; ++c)
        for (long n = from; n < to; ++n)
            largest = std::max (largest, std::abs ((double) a.output[c][(size_t) n] - b.output[c][(size_t) n]));

    return largest;
}

/** The largest step from one output sample to the next on either channel in [from, to). */
double largestStep (const Player& player, long from, long to)
{
    double largest = 0.0;

    for (const auto& channel : player.output)
        for (long n = std::max (from, 1L); n < to; ++n)
            largest = std::max (largest, std::abs ((double) channel[(size_t) n] - channel[(size_t) n - 1]));

    return largest;
}

//==================================================================================================
// After any prepare the output follows the switches from its first sample: nothing of a default
// filter fades out, and the power switch is where the user left it.

struct PrepareCase
{
    const char* name;
    std::function<void (BaseProcessor&, const Settings&)> setUp;   // ends with the prepare under test
    bool freshInstance;            // the processor was never prepared before
};

const PrepareCase prepareCases[] {
    { "re-prepare with a new block size",
      [] (BaseProcessor& p, const Settings& s) { s.applyTo (p); p.prepareToPlay (rate, 512); Player (p, sine (100.0)).play (samples (0.3)); p.prepareToPlay (rate, 1024); }, false },
    { "re-prepare at a new rate",
      [] (BaseProcessor& p, const Settings& s) { s.applyTo (p); p.prepareToPlay (44100.0, 512); Player (p, sine (100.0)).play (samples (0.3)); p.prepareToPlay (rate, 512); }, false },
    { "re-prepare with the same format",
      [] (BaseProcessor& p, const Settings& s) { s.applyTo (p); p.prepareToPlay (rate, 512); Player (p, sine (100.0)).play (samples (0.3)); p.prepareToPlay (rate, 512); }, false },
    { "first prepare after a state restore",
      [] (BaseProcessor& p, const Settings& s)
      {
          const auto source = makeOrvell();
          s.applyTo (*source);
          juce::MemoryBlock state;
          source->getStateInformation (state);
          p.setStateInformation (state.getData(), (int) state.getSize());
          p.prepareToPlay (rate, 512);
      }, true },
    { "first prepare after the switches moved", [] (BaseProcessor& p, const Settings& s) { s.applyTo (p); p.prepareToPlay (rate, 512); }, true },
};

TEST (AfterPrepare, TheLowCutIsInForceFromTheFirstSample)
{
    // A 100 Hz sine through LowCut "2000 CPS" comes out more than 70 dB down. The history that the
    // prepare cleared gives a start-up transient, which is over within 2 ms at this cut-off.
    for (const auto& c : prepareCases)
    {
        SCOPED_TRACE (c.name);
        const auto processor = makeOrvell();
        c.setUp (*processor, lowCut2000);

        Player player (*processor, sine (100.0));
        player.play (samples (0.1));

        EXPECT_LT (peakBetween (player, samples (0.002), samples (0.05)), 1e-3);
        EXPECT_LT (peakBetween (player, samples (0.05), samples (0.1)), 1e-3);
    }
}

TEST (AfterPrepare, PowerOffPassesTheDelayedInputFromTheFirstSample)
{
    for (const auto& c : prepareCases)
    {
        SCOPED_TRACE (c.name);
        const auto processor = makeOrvell();
        c.setUp (*processor, powerOff2000);

        Player player (*processor, sine (100.0));
        player.play (samples (0.1));

        for (size_t ch = 0; ch < 2; ++ch)
            for (long n = 0; n < samples (0.1); ++n)
                ASSERT_EQ (player.output[ch][(size_t) n], n < latency ? 0.0f : player.input (n - latency)) << "sample " << n;
    }
}

TEST (AfterPrepare, ALaterChangeStillFadesInOverFiftyMilliseconds)
{
    // Only the first design after a prepare is taken up at once; a move of a switch while playing
    // glides from the old filter to the new one.
    const auto processor = makeOrvell();
    processor->prepareToPlay (rate, 512);
    Player player (*processor, sine (100.0));
    player.play (samples (0.2));

    setIndex (*processor, "LowCut", 10);
    const auto changedAt = player.fed;
    player.play (samples (0.2));

    // In the middle period of the fade the 100 Hz sine is still about half as loud as before (0.5
    // times 1 - 0.4 ... 0.6); after the fade it is gone.
    const auto midFade = peakBetween (player, changedAt + samples (0.02), changedAt + samples (0.03));
    EXPECT_GT (midFade, 0.18);
    EXPECT_LT (midFade, 0.32);
    EXPECT_LT (peakBetween (player, changedAt + samples (0.06), changedAt + samples (0.2)), 1e-3);
}

//==================================================================================================
// Whatever rate a host passes to prepare, the output is finite; at a rate the filter cannot run
// at, it is the input delayed by the latency, as with the power off.

struct RateCase
{
    double rate;
    bool filters;
};

const RateCase rateCases[] {
    { 0.0, false },
    { std::numeric_limits<double>::quiet_NaN(), false },
    { std::numeric_limits<double>::infinity(), false },
    { -std::numeric_limits<double>::infinity(), false },
    { -48000.0, false },
    { 1e-300, false },
    { 500.0, false },
    { 1e8, false },
    { 1e300, false },
    { 1000.0, true },
    { 8000.0, true },
    { 768000.0, true },
    { 1e6, true },
    { 1e7, true },
};

bool holdsOnlyFiniteNumbers (const OrvellDsp& engine)
{
    std::vector<double> numbers { engine.smoothingCoefficient, engine.powerMix, engine.powerMixTarget,
                                  engine.crossfadePosition, engine.crossfadeIncrement };

    for (const auto* set : { &engine.currentCoefficients, &engine.nextCoefficients, &engine.pendingCoefficients })
        for (const auto& section : *set)
            numbers.insert (numbers.end(), section.begin(), section.end());

    for (const auto* state : { &engine.currentState, &engine.nextState })
        numbers.insert (numbers.end(), &(*state)[0][0][0], &(*state)[0][0][0] + sizeof (OrvellDsp::FilterState) / sizeof (double));

    numbers.insert (numbers.end(), &engine.upsamplerCoefficients[0][0], &engine.upsamplerCoefficients[0][0] + sizeof (engine.upsamplerCoefficients) / sizeof (double));

    return std::all_of (numbers.begin(), numbers.end(), [] (double x) { return std::isfinite (x); });
}

TEST (OddSampleRates, GiveFiniteOutputAndLeaveNothingBehindForTheNextPrepare)
{
    const auto signal = [] (long n) { return (float) (0.4 * std::sin (0.031 * (double) n) + 0.2 * ((n * 7919) % 2003 / 1001.0 - 1.0)); };

    for (const auto& c : rateCases)
    {
        SCOPED_TRACE (juce::String (c.rate).toStdString());
        const auto processor = makeOrvell();
        setIndex (*processor, "LowCut", 3);
        processor->prepareToPlay (c.rate, 512);
        ASSERT_EQ (processor->getLatencySamples(), latency);

        Player player (*processor, signal);
        player.play (4000);

        for (size_t ch = 0; ch < 2; ++ch)
            for (long n = 0; n < 4000; ++n)
            {
                const float y = player.output[ch][(size_t) n];
                ASSERT_TRUE (std::isfinite (y)) << "sample " << n;

                if (! c.filters)
                {
                    ASSERT_EQ (y, n < latency ? 0.0f : player.input (n - latency)) << "sample " << n;
                }
            }

        // Nor do bypassed blocks at the odd rate leave anything behind.
        player.play (600, 512, true);
        EXPECT_TRUE (holdsOnlyFiniteNumbers (dynamic_cast<const OrvellDsp&> (*processor->dsp)));

        processor->prepareToPlay (rate, 512);

        const auto reference = makeOrvell();
        setIndex (*reference, "LowCut", 3);
        reference->prepareToPlay (rate, 512);

        Player after (*processor, signal), fresh (*reference, signal);
        after.play (samples (0.5));
        fresh.play (samples (0.5));

        for (size_t ch = 0; ch < 2; ++ch)
            ASSERT_EQ (after.output[ch], fresh.output[ch]) << "channel " << ch;
    }
}

//==================================================================================================
// Leaving the host's bypass is seamless: the output continues from the dry signal that the host
// heard and glides to the filtered one.

struct BypassCase
{
    Settings settings;
    const Settings* duringBypass;  // what the switches move to while bypassed, if anything
};

const BypassCase bypassCases[] {
    { defaults, nullptr },
    { telephone, nullptr },
    { lowCut2000, nullptr },
    { defaults, &lowCut2000 },
    { telephone, &defaults },
};

TEST (LeavingBypass, GlidesFromTheDrySignalWithoutAClick)
{
    // A 440 Hz sine of peak 0.5 moves by at most 0.0288 from one sample to the next.
    const double sineStep = 0.5 * 2.0 * pi * 440.0 / rate;

    for (const auto& c : bypassCases)
    {
        SCOPED_TRACE (std::string (c.settings.name) + (c.duringBypass != nullptr ? std::string (", then ") + c.duringBypass->name : std::string()));
        const auto bypassed = makeOrvell(), reference = makeOrvell();
        Player player (*bypassed, sine (440.0)), never (*reference, sine (440.0));

        for (auto* p : { bypassed.get(), reference.get() })
        {
            c.settings.applyTo (*p);
            p->prepareToPlay (rate, 512);
        }

        player.play (samples (0.3));
        never.play (samples (0.3));

        // Not a whole number of periods: the sine left behind before the bypass is out of phase.
        player.play (10000, 512, true);
        never.play (10000);

        if (c.duringBypass != nullptr)
            for (auto* p : { bypassed.get(), reference.get() })
                c.duringBypass->applyTo (*p);

        const auto leftAt = player.fed;
        player.play (samples (0.8));
        never.play (samples (0.8));

        EXPECT_LT (largestStep (player, leftAt - samples (0.001), leftAt + samples (0.001)), 1.1 * sineStep);

        // Within the first millisecond the output is still close to the dry signal.
        double furthestFromDry = 0.0;

        for (size_t ch = 0; ch < 2; ++ch)
            for (long n = leftAt; n < leftAt + samples (0.001); ++n)
                furthestFromDry = std::max (furthestFromDry, std::abs ((double) player.output[ch][(size_t) n] - player.input (n - latency)));

        EXPECT_LT (furthestFromDry, 0.03);

        // Half a second later it is the filtered signal of an instance that was never bypassed.
        EXPECT_LT (largestDifference (player, never, leftAt + samples (0.5), leftAt + samples (0.8)), 2e-4);

        if (c.settings.lowCut == 0 && c.duringBypass == nullptr)
        {
            // With the default filter, dry and filtered signal are nearly the same.
            EXPECT_LT (largestDifference (player, never, leftAt, leftAt + samples (0.001)), 0.01);
        }
    }
}

TEST (LeavingBypass, EnteringItStillSwitchesToTheDelayedInputAtOnce)
{
    const auto processor = makeOrvell();
    telephone.applyTo (*processor);
    processor->prepareToPlay (rate, 512);
    Player player (*processor, sine (440.0));
    player.play (samples (0.3));

    const auto enteredAt = player.fed;
    player.play (samples (0.1), 512, true);

    for (size_t ch = 0; ch < 2; ++ch)
        for (long n = enteredAt; n < player.fed; ++n)
            ASSERT_EQ (player.output[ch][(size_t) n], player.input (n - latency)) << "sample " << n;
}

//==================================================================================================
// A single absurd input sample, finite or not, is gone from the output as fast as a NaN.

/** Samples from a bad sample at badAt until the output stays within 1e-3 of the reference's. */
long recoveryTime (const Player& player, const Player& reference, long badAt)
{
    long lastOff = badAt - 1;

    for (size_t ch = 0; ch < 2; ++ch)
        for (long n = badAt; n < (long) player.output[ch].size(); ++n)
        {
            const double difference = std::abs ((double) player.output[ch][(size_t) n] - reference.output[ch][(size_t) n]);

            if (! (difference <= 1e-3))
                lastOff = std::max (lastOff, n);
        }

    return lastOff + 1 - badAt;
}

TEST (AbsurdInput, EveryBadSampleIsGoneWithinTwoMilliseconds)
{
    const float badSamples[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 1e30f, -1e30f,
                               std::numeric_limits<float>::max(), 1e10f };

    for (const auto& settings : { defaults, telephone })
        for (const float bad : badSamples)
        {
            SCOPED_TRACE (std::string (settings.name) + ", " + std::to_string (bad));
            const auto processor = makeOrvell(), clean = makeOrvell();
            Player player (*processor, sine (440.0)), reference (*clean, sine (440.0));
            const long badAt = samples (0.5);

            // The reference drops that one sample instead.
            player.replacedAt = reference.replacedAt = badAt;
            player.replacement = bad;

            for (auto* p : { processor.get(), clean.get() })
            {
                settings.applyTo (*p);
                p->prepareToPlay (rate, 512);
            }

            player.play (samples (3.0));
            reference.play (samples (3.0));

            EXPECT_LE (recoveryTime (player, reference, badAt), samples (0.002));
        }
}

TEST (AbsurdInput, ABadSampleJustBeforeTheBypassEndsIsGoneAsFast)
{
    // The bypass fills the upsampler's history, from which the filters start when it ends.
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), 1e30f })
    {
        SCOPED_TRACE (bad);
        const auto processor = makeOrvell(), clean = makeOrvell();
        Player player (*processor, sine (440.0)), reference (*clean, sine (440.0));
        const long leftAt = 10240, badAt = leftAt - 10;
        player.replacedAt = reference.replacedAt = badAt;
        player.replacement = bad;

        for (auto* p : { processor.get(), clean.get() })
            p->prepareToPlay (rate, 512);

        for (auto* p : { &player, &reference })
        {
            p->play (samples (0.1));
            p->play (leftAt - p->fed, 512, true);
            p->play (samples (1.0));
        }

        EXPECT_LE (recoveryTime (player, reference, badAt), samples (0.002));
    }
}

} // namespace
} // namespace TWK::Testing
