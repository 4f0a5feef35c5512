/*
 * Tests the running engine: preparation, parameter handling, block processing, crossfades,
 * allocation and bad input. A Rig feeds a repeatable signal whose value depends only on channel
 * and sample number, so delayed outputs can be predicted without storing inputs. PlainEngine
 * repeats the processing in its simplest order, taking the tables and designs from the prepared
 * engine, and serves as the reference for the engine's own loop. Parameter changes reach both
 * between blocks: the engine designs a pending set, and processing takes it up when no fade is
 * running. Many tests read the engine's internal state directly, so they depend on when that state
 * is snapped, stepped or cleared.
 */
#include "LadderModel.h"

#include "dsp/OrvellDsp.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace TWK::Test
{
namespace
{
    // Input samples, at each oversampling factor: the centre of the 33 upsampler taps is tap 16,
    // and the dry delay has 16 slots to match.
    constexpr int latency = 16;

    /** Channel buffers for in-place processing. */
    template <typename Sample>
    struct Buffers
    {
        // The pointers lead into the vectors of data, so a channel must not grow afterwards. The
        // tests refill channels with assign at the same length, which keeps the storage in place.
        // Samples start at zero.
        Buffers (int channels, int length) : data ((size_t) channels, std::vector<Sample> ((size_t) length))
        {
            for (auto& d : data)
                pointers.push_back (d.data());
        }

        Sample* const* get() { return pointers.data(); }

        std::vector<std::vector<Sample>> data;
        std::vector<Sample*> pointers;
    };

    // Two slow sines plus a jagged part that exercises high frequencies. The remainder is an
    // integer from 0 to 2002, so the bracket lies between -1 and 1 and the whole stays within 0.9.
    // For channel 0 and n = 0 both sines are 0 and the result is -0.2.
    double testSignal (int channel, long n)
    {
        return 0.4 * std::sin (0.031 * n + channel) + 0.3 * std::sin (0.0047 * n * (channel + 1))
             + 0.2 * ((n * 7919 + channel * 104729) % 2003 / 1001.0 - 1.0);
    }

    /** An engine prepared at 48 kHz, stereo, with a counter of the samples fed so far. */
    struct Rig
    {
        // The engine is prepared for blocks of 512, but run may hand it longer ones, as several
        // tests do.
        explicit Rig (double rate = 48000.0, int channels = 2) : engine (nullptr), channels (channels)
        {
            engine.prepare (rate, 512, channels, channels);
        }

        /** Processes numSamples of the test signal in place and returns the outputs. */
        std::vector<std::vector<double>> run (int numSamples, bool bypassed = false)
        {
            Buffers<double> buffers (channels, numSamples);

            // The signal continues from the samples fed before, so cutting a run into different
            // blocks does not change the input.
            for (int c = 0; c < channels; ++c)
                for (int n = 0; n < numSamples; ++n)
                    buffers.data[(size_t) c][(size_t) n] = testSignal (c, fed + n);

            if (bypassed)
                engine.processBypassed (numSamples, buffers.get(), buffers.get());
            else
                engine.process (numSamples, buffers.get(), buffers.get());

            // Advances for bypassed blocks too, which keeps the signal continuous across a switch
            // between the two modes.
            fed += numSamples;
            return buffers.data;
        }

        /** Runs until the fade that the first block starts has ended. */
        void settle()
        {
            // 60 ms against the 50 ms of a fade: at 48 kHz about 2880 samples, where a fade takes
            // 2400.
            run ((int) (0.06 * engine.sampleRate));
        }

        OrvellDsp engine;
        int channels;
        long fed = 0;
    };

    //==============================================================================================
    /** The block processing in its plainest order, one sample, phase and channel at a time; it
        takes the engine's prepared tables and designs and is compared with the engine's own loop. */
    struct PlainEngine
    {
        // Must be built from a prepared engine that has not yet processed a block, because it
        // copies the tables, the smoother and the fade position and starts with empty delays. The
        // channel count is capped at 8, the width of the state arrays.
        explicit PlainEngine (const OrvellDsp& e)
            : os (e.oversampling), channels (std::min ({ e.numInputs, e.numOutputs, 8 })),
              smoothing (e.smoothingCoefficient), mix (e.powerMix), fadeStep (e.crossfadeIncrement),
              fade (e.crossfadePosition), current (e.currentCoefficients), next (e.nextCoefficients),
              history ((size_t) channels * 33), dry ((size_t) channels * 16)
        {
            // Copies all four phases as one flat run of 132 values; process reads only the first
            // os of them.
            std::copy (&e.upsamplerCoefficients[0][0], &e.upsamplerCoefficients[0][0] + 4 * 33, &taps[0][0]);
        }

        /** What setParameter changed since the last block. */
        void follow (const OrvellDsp& e)
        {
            // Call this after setParameter and before the engine processes the block: processing
            // lowers newCoefficientsPending when it takes up a design, and the reference would
            // then miss the change.
            mixTarget = e.powerMixTarget;
            pending = e.pendingCoefficients;
            waiting = e.newCoefficientsPending;
        }

        // One biquad in transposed direct form II. s[0] must be updated before s[1], since it
        // needs the old s[1]. From rest, an input of 1 returns b0 and leaves b1 - a1 * b0 in s[0],
        // which is the next output for an input of 0.
        static double section (const OrvellDsp::Section& k, double (&s)[2], double x)
        {
            const double y = k[OrvellDsp::b0] * x + s[0];
            s[0] = k[OrvellDsp::b1] * x - k[OrvellDsp::a1] * y + s[1];
            s[1] = k[OrvellDsp::b2] * x - k[OrvellDsp::a2] * y;
            return y;
        }

        void process (std::vector<std::vector<double>>& io)
        {
            const int numSamples = (int) io[0].size();

            // The first block after a prepare runs the design in force and the power target from
            // its first sample; only later designs fade in.
            if (std::exchange (startsAfterPrepare, false))
            {
                if (waiting)
                    next = pending;

                // With both sets equal and the fade at 1, the first block has nothing to fade
                // from, and the mix starts on its target.
                current = next;
                waiting = false;
                fade = 1.0;
                mix = mixTarget;
            }

            // pending cannot change inside a block, so at most one design is taken up per call.
            bool takeUpAllowed = waiting;

            for (int n = 0; n < numSamples; ++n, ++written)
            {
                // Stepped once per input sample and before it is used, whatever the oversampling
                // factor; the fade below steps once per phase instead.
                mix = mix + (mixTarget - mix) * smoothing;
                double u[8][4], dryNow[8];

                for (int c = 0; c < channels; ++c)
                {
                    const double x = io[(size_t) c][(size_t) n];
                    // Read before the slot is overwritten, which makes the delay exactly 16
                    // samples: when sample 20 arrives, slot 4 still holds sample 4.
                    dryNow[c] = dry[(size_t) (c * 16 + written % 16)];
                    dry[(size_t) (c * 16 + written % 16)] = x;
                    history[(size_t) (c * 33 + written % 33)] = x;

                    for (int p = 0; p < os; ++p)
                    {
                        u[c][p] = 0.0;

                        // j counts back in time from the newest sample. Adding 33 * 33 keeps the
                        // dividend positive without changing the remainder: for written = 0 and j
                        // = 32 it is 1057, which gives slot 1.
                        for (int j = 0; j < 33; ++j)
                            u[c][p] += taps[p][j] * history[(size_t) (c * 33 + (written - j + 33 * 33) % 33)];
                    }
                }

                for (int p = 0; p < os; ++p)
                {
                    // The position moves before the check for a take-up, so a waiting design
                    // starts on the very step on which the running fade reaches 1. The clamp makes
                    // that end exactly 1.0.
                    fade = std::min (fade + fadeStep, 1.0);

                    if (fade >= 1.0 && takeUpAllowed)
                    {
                        takeUpAllowed = waiting = false;
                        fade = 0.0;
                        // The order matters: the filter now heard moves to current together with
                        // its state and goes on without a jump, and only then does the new design
                        // replace next. The new filter starts from silence, which is not heard
                        // because its weight is 0 at this step.
                        current = next;
                        next = pending;
                        std::copy (&nextState[0][0][0], &nextState[0][0][0] + 3 * 8 * 2, &currentState[0][0][0]);
                        std::fill (&nextState[0][0][0], &nextState[0][0][0] + 3 * 8 * 2, 0.0);
                    }

                    for (int c = 0; c < channels; ++c)
                    {
                        // Both cascades get the same upsampled input and keep running even when
                        // only one is heard, so their states stay current.
                        double yc = u[c][p], yn = u[c][p];

                        for (int i = 0; i < 3; ++i)
                        {
                            yc = section (current[(size_t) i], currentState[i][c], yc);
                            yn = section (next[(size_t) i], nextState[i][c], yn);
                        }

                        // A position of 0 gives the old filter alone, and 1 gives the new one.
                        u[c][p] = yc + (yn - yc) * fade;
                    }
                }

                for (int c = 0; c < channels; ++c)
                    io[(size_t) c][(size_t) n] = dryNow[c] + (u[c][0] - dryNow[c]) * mix;
            }
        }

        int os, channels;
        double taps[4][33];
        double smoothing, mix, mixTarget = 1.0, fadeStep, fade;
        OrvellDsp::CoefficientSet current, next, pending {};
        bool waiting = false;
        bool startsAfterPrepare = true;
        double currentState[3][8][2] = {}, nextState[3][8][2] = {};
        std::vector<double> history, dry;
        long written = 0;
    };

    // The divisor is at least 1, so an empty vector gives 0 and not a division by zero.
    double rms (const std::vector<double>& v)
    {
        double sum = 0.0;

        for (double x : v)
            sum += x * x;

        return std::sqrt (sum / (double) std::max<size_t> (v.size(), 1));
    }

    // std::max keeps m when the other value is a NaN, so a NaN does not show in the result. Check
    // for finite samples separately.
    double peak (const std::vector<double>& v)
    {
        double m = 0.0;

        for (double x : v)
            m = std::max (m, std::abs (x));

        return m;
    }
} // namespace

//==================================================================================================
TEST (Prepare, OversamplingAndFadeLengthFollowTheRate)
{
    struct Case { double rate; int oversampling; };
    // The cases sit on both sides of the limits: just under 50 kHz still gives 4, 50 kHz itself
    // gives 2, and 100 kHz gives 1.
    const Case cases[] = { { 44100.0, 4 }, { 48000.0, 4 }, { 49999.9, 4 }, { 50000.0, 2 },
                           { 88200.0, 2 }, { 96000.0, 2 }, { 100000.0, 1 }, { 192000.0, 1 } };

    for (const auto& c : cases)
    {
        OrvellDsp engine (nullptr);
        engine.prepare (c.rate, 256, 2, 2);
        EXPECT_EQ (engine.oversampling, c.oversampling) << c.rate;
        // The increment is one over the number of oversampled steps in 50 ms: 88200 Hz with a
        // factor of 2 gives 8820 steps.
        EXPECT_DOUBLE_EQ (engine.crossfadeIncrement * 0.05 * c.rate * c.oversampling, 1.0) << c.rate;
        EXPECT_EQ (engine.latencySamples, latency);
    }

    // 48 kHz times 4 and 192 kHz times 1 are the same section rate, so both have 9600 steps to a
    // fade. The same engine is prepared twice to show that the increment follows the new rate.
    OrvellDsp engine (nullptr);
    engine.prepare (48000.0, 256, 2, 2);
    EXPECT_DOUBLE_EQ (engine.crossfadeIncrement, 1.0 / 9600.0);
    engine.prepare (192000.0, 256, 2, 2);
    EXPECT_DOUBLE_EQ (engine.crossfadeIncrement, 1.0 / 9600.0);
}

TEST (Prepare, UpsamplerPhasesAreNormalisedAndCentredOnSixteenSamples)
{
    for (const double rate : { 48000.0, 96000.0, 192000.0 })
    {
        OrvellDsp engine (nullptr);
        engine.prepare (rate, 256, 1, 1);
        const int os = engine.oversampling;
        SCOPED_TRACE (os);

        EXPECT_NEAR (engine.upsamplerCoefficients[0][16], os == 1 ? 1.0 : 0.95, 1e-15);

        for (int p = 0; p < os; ++p)
        {
            double sum = 0.0;

            for (int j = 0; j < 33; ++j)
                sum += engine.upsamplerCoefficients[p][j];

            // Each phase must pass a constant at nearly the same level. If the sums differed, a
            // steady input would come out as a ripple at the input rate.
            EXPECT_GE (sum, 0.9998);
            EXPECT_LE (sum, 1.0001);

            if (p > 0)
            {
                // Under the mirroring checked below, tap 32 of a later phase would pair with tap
                // -1, which does not exist, so it has to be zero.
                EXPECT_EQ (engine.upsamplerCoefficients[p][32], 0.0);
            }
        }

        // Without oversampling the upsampler is a plain delay of 16 samples, with nothing but
        // rounding residue beside the centre tap. For other factors the condition leaves the loop
        // empty.
        for (int j = 0; os == 1 && j < 33; ++j)
        {
            if (j != 16)
            {
                EXPECT_LT (std::abs (engine.upsamplerCoefficients[0][j]), 1e-16) << j;
            }
        }

        // The prototype is symmetric about its centre: phase p, tap j mirrors phase os - p, tap 31 - j.
        for (int p = 1; p < os; ++p)
            for (int j = 0; j < 32; ++j)
                EXPECT_NEAR (engine.upsamplerCoefficients[p][j], engine.upsamplerCoefficients[os - p][31 - j], 1e-15);
    }
}

TEST (Prepare, SameFormatKeepsTheChoicesButClearsTheAudioHistory)
{
    Rig rig;
    auto& engine = rig.engine;
    engine.setParameter (OrvellDsp::lowCutParameter, 4.0f);
    engine.setParameter (OrvellDsp::powerParameter, 0.0f);
    rig.run (300);
    // One tap and the address of the ring are noted here, to show afterwards that neither was
    // rebuilt in a way that changes them.
    const auto upsampler = engine.upsamplerCoefficients[1][5];
    const auto* history = engine.historyBuffer.get();

    engine.prepare (48000.0, 512, 2, 2);

    EXPECT_EQ (engine.lowCutIndex, 4);
    EXPECT_FALSE (engine.powerOn);
    // The mix sits exactly on its target for the power state that was kept, not on a smoothed
    // value on the way there.
    EXPECT_EQ (engine.powerMix, 0.0);
    EXPECT_EQ (engine.upsamplerCoefficients[1][5], upsampler);
    EXPECT_EQ (engine.historyBuffer.get(), history);
    EXPECT_EQ (engine.crossfadePosition, 1.0);
    // The flag is up although the three sets are already equal. The first block after a prepare
    // clears it without a fade.
    EXPECT_TRUE (engine.newCoefficientsPending);
    EXPECT_EQ (engine.currentCoefficients, engine.pendingCoefficients);
    EXPECT_EQ (engine.nextCoefficients, engine.pendingCoefficients);

    for (const auto* ring : { engine.historyBuffer.get(), engine.dryDelay.get() })
        for (int c = 0; c < ring->numChannels; ++c)
        {
            EXPECT_EQ (ring->writeIndex[(size_t) c], 0);

            // A ring stores two lengths of samples per channel, so the whole storage is checked
            // and not just the first half.
            for (int k = 0; k < 2 * ring->length; ++k)
                EXPECT_EQ (ring->data[(size_t) c][k], 0.0);
        }

    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 8; ++c)
            for (int s = 0; s < 2; ++s)
                EXPECT_EQ (engine.currentState[i][c][s] + engine.nextState[i][c][s], 0.0);
}

TEST (Prepare, AChangedFormatReturnsToTheDefaultChoicesAndRebuildsTheRings)
{
    struct Change { double rate; int block, inputs, outputs; int ringChannels; };
    // The rows build on each other, each changing one thing from the state before: first the block
    // size, then the number of outputs, then the rate. The rings get as many channels as the
    // smaller of inputs and outputs.
    const Change changes[] = { { 48000.0, 1024, 2, 2, 2 }, { 48000.0, 1024, 2, 1, 1 }, { 96000.0, 1024, 2, 1, 1 } };

    Rig rig;
    auto& engine = rig.engine;
    const auto defaultDesign = engine.pendingCoefficients;
    const DelayBuffer* previous = engine.historyBuffer.get();

    for (const auto& change : changes)
    {
        // Moves each choice off its default first, so that a return to the defaults can be seen.
        engine.setParameter (OrvellDsp::lowCutParameter, 4.0f);
        engine.setParameter (OrvellDsp::hiCutParameter, 2.0f);
        engine.setParameter (OrvellDsp::impedanceParameter, 1.0f);
        engine.setParameter (OrvellDsp::powerParameter, 0.0f);

        engine.prepare (change.rate, change.block, change.inputs, change.outputs);

        EXPECT_TRUE (engine.powerOn);
        EXPECT_EQ (engine.powerMix, 1.0);
        EXPECT_EQ (engine.lowCutIndex, 0);
        EXPECT_EQ (engine.hiCutIndex, 10);
        EXPECT_EQ (engine.impedanceIndex, 0);
        EXPECT_EQ (engine.historyBuffer->numChannels, change.ringChannels);
        EXPECT_EQ (engine.dryDelay->numChannels, change.ringChannels);
        EXPECT_EQ (engine.historyBuffer->length, 33);
        EXPECT_EQ (engine.dryDelay->length, 16);

        // The newest ring retires the one before, which no longer holds one of its own.
        EXPECT_EQ (engine.historyBuffer->retired.get(), previous);
        EXPECT_EQ (engine.historyBuffer->retired->retired, nullptr);
        previous = engine.historyBuffer.get();

        // The default design was noted at 48 kHz, and coefficients depend on the rate, so only
        // those rows can be compared with it.
        if (change.rate == 48000.0)
        {
            EXPECT_EQ (engine.pendingCoefficients, defaultDesign);
        }
    }
}

//==================================================================================================
TEST (SetParameter, TurnsRawValuesIntoChoicesAndClampsWhatIsOutOfRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float huge = 1e30f;

    struct Case { int index; float raw; int lowCut, hiCut, impedance; };
    // Each row changes one parameter and leaves the others at the defaults 0, 10 and 0. Fractions
    // are cut off (2.9 gives 2), values outside the range go to the nearest end (11 gives 10), and
    // a NaN gives index 0.
    const Case cases[] = {
        { OrvellDsp::lowCutParameter, 2.9f, 2, 10, 0 },
        { OrvellDsp::lowCutParameter, -0.5f, 0, 10, 0 },
        { OrvellDsp::lowCutParameter, 11.0f, 10, 10, 0 },
        { OrvellDsp::lowCutParameter, -huge, 0, 10, 0 },
        { OrvellDsp::lowCutParameter, nan, 0, 10, 0 },
        { OrvellDsp::hiCutParameter, huge, 0, 10, 0 },
        { OrvellDsp::hiCutParameter, 3.0f, 0, 3, 0 },
        { OrvellDsp::hiCutParameter, -7.0f, 0, 0, 0 },
        { OrvellDsp::impedanceParameter, 1.0f, 0, 10, 1 },
        { OrvellDsp::impedanceParameter, 2.0f, 0, 10, 1 },
        { OrvellDsp::impedanceParameter, nan, 0, 10, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.index) + " <- " + std::to_string (c.raw));
        // The second engine gets the expected indices directly through designFilter, which
        // separates the conversion of the raw value from the design itself.
        OrvellDsp engine (nullptr), expected (nullptr);
        engine.prepare (48000.0, 64, 2, 2);
        expected.prepare (48000.0, 64, 2, 2);
        engine.newCoefficientsPending = false;

        engine.setParameter (c.index, c.raw);
        expected.designFilter (c.lowCut, c.hiCut, c.impedance);

        EXPECT_EQ (engine.lowCutIndex, c.lowCut);
        EXPECT_EQ (engine.hiCutIndex, c.hiCut);
        EXPECT_EQ (engine.impedanceIndex, c.impedance);
        // Also holds for the rows that end on the default choice, such as -0.5 for the low cut:
        // setting a parameter to the index it already has still submits a design.
        EXPECT_TRUE (engine.newCoefficientsPending);
        EXPECT_EQ (engine.pendingCoefficients, expected.pendingCoefficients);
    }
}

TEST (SetParameter, PowerSwitchesAtOneHalfAndOtherIndicesChangeNothing)
{
    OrvellDsp engine (nullptr);
    engine.prepare (48000.0, 64, 2, 2);

    // The threshold belongs to "off": 0.5 is off, 0.51 is on. The NaN is sent while the power is
    // on, so its effect shows.
    engine.setParameter (OrvellDsp::powerParameter, 0.5f);
    EXPECT_FALSE (engine.powerOn);
    EXPECT_EQ (engine.powerMixTarget, 0.0);
    engine.setParameter (OrvellDsp::powerParameter, 0.51f);
    EXPECT_TRUE (engine.powerOn);
    EXPECT_EQ (engine.powerMixTarget, 1.0);
    engine.setParameter (OrvellDsp::powerParameter, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE (engine.powerOn);

    engine.newCoefficientsPending = false;
    const auto pending = engine.pendingCoefficients;

    // None of these indices names a parameter, and they must neither submit a design nor alter a
    // choice.
    for (const int index : { -1, 4, 7 })
        engine.setParameter (index, 1.0f);

    EXPECT_FALSE (engine.newCoefficientsPending);
    EXPECT_EQ (engine.pendingCoefficients, pending);
    EXPECT_EQ (engine.lowCutIndex, 0);
    EXPECT_EQ (engine.hiCutIndex, 10);
    EXPECT_EQ (engine.impedanceIndex, 0);
}

//==================================================================================================
TEST (Process, MatchesThePlainSampleBySampleOrder)
{
    // The engine may schedule and fuse its arithmetic as it likes, but its output stays within
    // 1e-9 of the signal's RMS of the plain order (-180 dB, far below what a float holds): at every
    // rate and factor; with one, two, an odd number and eight channels; with block sizes that do
    // and do not fall on the engine's inner chunking; settled, mid-fade, with changes inside a
    // fade, with the power toggled, and at the settings whose poles lie closest to the unit
    // circle (the 3 Hz low cut at 192 kHz) or spread widest (the top low cut, no high cut).
    struct Scenario { double rate; int channels; };
    // A change is applied just before the block of that number, counted from 0. The one for block
    // 3 comes 71 samples after the one for block 1 (7 + 64), well inside a fade of 50 ms.
    struct Change { int block; int parameter; float value; };

    const Scenario scenarios[] = { { 48000.0, 2 }, { 44100.0, 1 }, { 88200.0, 8 }, { 96000.0, 3 },
                                   { 176400.0, 2 }, { 192000.0, 1 }, { 192000.0, 3 } };
    // The last two blocks are long enough that every rate runs settled for many passes after
    // the last fade.
    const int blocks[] = { 1, 7, 64, 65, 500, 3, 4096, 129, 2000, 1000, 5000, 333, 3000, 700, 6000, 20000, 12000 };
    const Change changes[] = { { 1, OrvellDsp::lowCutParameter, 5.0f },
                               { 3, OrvellDsp::hiCutParameter, 1.0f },       // inside the fade
                               { 6, OrvellDsp::powerParameter, 0.0f },
                               { 8, OrvellDsp::impedanceParameter, 1.0f },
                               { 8, OrvellDsp::powerParameter, 1.0f },
                               { 10, OrvellDsp::lowCutParameter, 10.0f },
                               { 10, OrvellDsp::hiCutParameter, 10.0f },
                               { 12, OrvellDsp::lowCutParameter, 0.0f },
                               { 13, OrvellDsp::hiCutParameter, 4.0f } };
    constexpr double relativeTolerance = 1e-9;

    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE (std::to_string (scenario.rate) + " Hz, " + std::to_string (scenario.channels) + " channels");
        const auto numChannels = (size_t) scenario.channels;
        Rig rig (scenario.rate, scenario.channels);
        // Built before the first block, while the engine is still in the state that prepare left.
        PlainEngine plain (rig.engine);
        std::vector<std::vector<double>> expected (numChannels), actual (numChannels);
        int blockNumber = 0;
        long fed = 0;

        for (const int length : blocks)
        {
            for (const auto& change : changes)
                if (change.block == blockNumber)
                    rig.engine.setParameter (change.parameter, change.value);

            ++blockNumber;
            // Has to come before rig.run, which may lower the pending flag that is copied here.
            plain.follow (rig.engine);
            std::vector<std::vector<double>> block (numChannels, std::vector<double> ((size_t) length));

            // The same signal and sample numbers that the rig generates for itself; both counters
            // advance by the same lengths.
            for (size_t c = 0; c < numChannels; ++c)
                for (int n = 0; n < length; ++n)
                    block[c][(size_t) n] = testSignal ((int) c, fed + n);

            fed += length;
            plain.process (block);
            const auto processed = rig.run (length);

            for (size_t c = 0; c < numChannels; ++c)
            {
                expected[c].insert (expected[c].end(), block[c].begin(), block[c].end());
                actual[c].insert (actual[c].end(), processed[c].begin(), processed[c].end());
            }

            EXPECT_EQ (rig.engine.newCoefficientsPending, plain.waiting) << blockNumber - 1;
            // Exact equality is expected here, unlike for the audio: both sides add the same step
            // the same number of times, so even the rounding agrees.
            EXPECT_EQ (rig.engine.crossfadePosition, plain.fade) << blockNumber - 1;
        }

        for (size_t c = 0; c < numChannels; ++c)
        {
            // The tolerance follows the level of each channel over the whole run, not that of a
            // single block.
            const double tolerance = relativeTolerance * rms (expected[c]);
            double worst = 0.0;
            size_t worstAt = 0;

            for (size_t n = 0; n < expected[c].size(); ++n)
            {
                const double error = std::abs (actual[c][n] - expected[c][n]);

                if (! (error <= worst))
                {
                    worst = error;
                    worstAt = n;
                }
            }

            EXPECT_LE (worst, tolerance) << "channel " << c << ", sample " << worstAt;
        }
    }
}

TEST (Process, DefaultFilterPassesAOneKilohertzSineAtUnityGain)
{
    Rig rig (48000.0, 1);
    Buffers<float> buffers (1, 48000);
    auto& x = buffers.data[0];

    for (size_t n = 0; n < x.size(); ++n)
        x[n] = (float) (0.5 * std::sin (2.0 * pi * 1000.0 * (double) n / 48000.0));

    const auto input = x;
    // One block of a full second, far longer than the 512 samples given to prepare.
    rig.engine.process ((int) x.size(), buffers.get(), buffers.get());

    // Amplitude of the steady second half, against the input delayed by the latency.
    double sumIn = 0.0, sumOut = 0.0;

    // Starts half a second in, when the start-up transient has died away. A 1 kHz sine has 48
    // samples per period, so the remaining 24000 samples are 500 whole periods and the phase does
    // not affect the sums.
    for (size_t n = 24000; n < x.size(); ++n)
    {
        sumIn += (double) input[n - latency] * input[n - latency];
        sumOut += (double) x[n] * x[n];
    }

    EXPECT_NEAR (10.0 * std::log10 (sumOut / sumIn), 0.0, 0.01);
}

TEST (Process, PowerOffGivesTheInputDelayedBySixteenSamples)
{
    // With the power off the choice of filter must not reach the output at all, so the result is
    // compared exactly for three different low cuts.
    for (const int lowCut : { 0, 6, 10 })
    {
        Rig rig;
        rig.engine.setParameter (OrvellDsp::lowCutParameter, (float) lowCut);
        rig.engine.setParameter (OrvellDsp::powerParameter, 0.0f);
        rig.engine.prepare (48000.0, 512, 2, 2);   // the smoother snaps to its target
        ASSERT_EQ (rig.engine.powerMix, 0.0);

        const auto out = rig.run (1000);

        // The first 16 outputs are the zeros that prepare left in the dry delay.
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < 1000; ++n)
                EXPECT_EQ (out[(size_t) c][(size_t) n], n < latency ? 0.0 : testSignal (c, n - latency));
    }
}

TEST (Process, PowerSmootherFallsToOneOverEAfterFiftyMilliseconds)
{
    Rig rig;
    // The first block after a prepare takes the power target at once. Running before the change
    // makes sure that the smoother really has to travel.
    rig.settle();
    rig.engine.setParameter (OrvellDsp::powerParameter, 0.0f);
    // 2400 samples are 50 ms at 48 kHz, one time constant: the mix falls to about 0.368, and after
    // a second stretch to about 0.135.
    rig.run (2400);
    EXPECT_NEAR (rig.engine.powerMix, std::exp (-1.0), 1e-3);
    rig.run (2400);
    EXPECT_NEAR (rig.engine.powerMix, std::exp (-2.0), 1e-3);
}

TEST (Process, BypassContinuesTheDryDelayAndKeepsTheUpsamplerHistoryCurrent)
{
    Rig rig;
    rig.engine.setParameter (OrvellDsp::powerParameter, 0.0f);
    rig.engine.prepare (48000.0, 512, 2, 2);
    rig.run (100);

    // Processed, bypassed and processed stretches follow each other without a gap in the signal.
    // An output that is off by a sample at either switch would mean that the two modes do not
    // share one dry delay.
    const auto bypassed = rig.run (50, true);
    const auto processed = rig.run (50);

    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 50; ++n)
        {
            EXPECT_EQ (bypassed[(size_t) c][(size_t) n], testSignal (c, 100 + n - latency));
            EXPECT_EQ (processed[(size_t) c][(size_t) n], testSignal (c, 150 + n - latency));
        }

    // The upsampler saw the bypassed stretch as well: its history is that of an engine that
    // processed all of it.
    OrvellDsp& e = rig.engine;
    Rig reference;
    reference.engine.setParameter (OrvellDsp::powerParameter, 0.0f);
    reference.engine.prepare (48000.0, 512, 2, 2);
    // The same 200 samples as 100 + 50 + 50 above, but without a bypassed part.
    reference.run (200);

    for (int c = 0; c < 2; ++c)
    {
        // 66 is twice the ring length of 33, the complete storage of a channel. Equal contents are
        // not enough, so the write positions are compared as well.
        EXPECT_EQ (std::vector<double> (reference.engine.historyBuffer->data[(size_t) c], reference.engine.historyBuffer->data[(size_t) c] + 66),
                   std::vector<double> (e.historyBuffer->data[(size_t) c], e.historyBuffer->data[(size_t) c] + 66));
        EXPECT_EQ (reference.engine.historyBuffer->writeIndex[(size_t) c], e.historyBuffer->writeIndex[(size_t) c]);
    }
}

TEST (Process, FloatAndDoubleEntryPointsAgree)
{
    Rig floats, doubles;

    for (auto* rig : { &floats, &doubles })
        rig->engine.setParameter (OrvellDsp::lowCutParameter, 3.0f);

    const int length = 3000;
    Buffers<float> f (2, length);
    Buffers<double> d (2, length);

    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < length; ++n)
            d.data[(size_t) c][(size_t) n] = f.data[(size_t) c][(size_t) n] = (float) testSignal (c, n);

    floats.engine.process (length, f.get(), f.get());
    doubles.engine.process (length, d.get(), d.get());

    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < length; ++n)
            ASSERT_EQ (f.data[(size_t) c][(size_t) n], (float) d.data[(size_t) c][(size_t) n]) << c << ", " << n;

    // Only channel 0 is refilled and compared; channel 1 still holds its processed output. 0.25 is
    // exact in both types.
    f.data[0].assign ((size_t) length, 0.25f);
    d.data[0].assign ((size_t) length, 0.25);
    floats.engine.processBypassed (length, f.get(), f.get());
    doubles.engine.processBypassed (length, d.get(), d.get());

    for (int n = 0; n < length; ++n)
        ASSERT_EQ (f.data[0][(size_t) n], (float) d.data[0][(size_t) n]);
}

TEST (Process, WithoutChannelsStillStepsTheSmootherAndTheFade)
{
    OrvellDsp engine (nullptr);
    // No inputs means no channels to process, although the buffers passed in have two.
    engine.prepare (48000.0, 64, 0, 2);
    Buffers<float> buffers (2, 64);
    buffers.data[0].assign (64, 0.5f);
    engine.process (64, buffers.get(), buffers.get());   // the start after the prepare

    engine.setParameter (OrvellDsp::powerParameter, 0.0f);
    engine.setParameter (OrvellDsp::lowCutParameter, 5.0f);
    engine.process (64, buffers.get(), buffers.get());

    EXPECT_FALSE (engine.newCoefficientsPending);
    // 64 samples at a factor of 4 are 256 steps. The first one takes up the design and sets the
    // position to 0, which leaves 255 increments of 1 / 9600.
    EXPECT_NEAR (engine.crossfadePosition, (64 * 4 - 1) / 9600.0, 1e-12);
    EXPECT_LT (engine.powerMix, 1.0);
    EXPECT_EQ (buffers.data[0], std::vector<float> (64, 0.5f));

    // Blocks of zero or negative length must not move the fade.
    engine.process (0, buffers.get(), buffers.get());
    engine.process (-5, buffers.get(), buffers.get());
    EXPECT_NEAR (engine.crossfadePosition, (64 * 4 - 1) / 9600.0, 1e-12);
}

//==================================================================================================
/** Takes the engine one input sample at a time and records the set it fades in. */
struct FadeWatcher
{
    // Keeps a reference, so the rig must outlive the watcher.
    explicit FadeWatcher (Rig& r) : rig (r) {}

    void step (int samples)
    {
        for (int i = 0; i < samples; ++i)
        {
            rig.run (1);

            // Compares with the last recorded set only. The first step records the set already in
            // force, so entry 0 is the starting point and not a fade.
            if (faded.empty() || faded.back() != rig.engine.nextCoefficients)
            {
                faded.push_back (rig.engine.nextCoefficients);
                // fed has already been advanced past the sample, so the number is one higher than
                // its index. The tests use only differences, where this cancels out.
                startedAt.push_back (rig.fed);
            }
        }
    }

    Rig& rig;
    std::vector<OrvellDsp::CoefficientSet> faded;
    std::vector<long> startedAt;
};

TEST (Crossfade, AChangeWhileSettledIsTakenUpAtOnceAndFadesForFiftyMilliseconds)
{
    Rig rig;
    rig.settle();
    ASSERT_EQ (rig.engine.crossfadePosition, 1.0);
    ASSERT_FALSE (rig.engine.newCoefficientsPending);

    rig.engine.setParameter (OrvellDsp::lowCutParameter, 7.0f);
    const auto design = rig.engine.pendingCoefficients;
    rig.run (1);

    EXPECT_FALSE (rig.engine.newCoefficientsPending);
    EXPECT_EQ (rig.engine.nextCoefficients, design);
    // A sample has four steps at this rate: the first sets the position to 0 and the other three
    // move it.
    EXPECT_DOUBLE_EQ (rig.engine.crossfadePosition, 3.0 / 9600.0);   // taken up on the first step

    // 0.05 * 48000 samples later the position reaches 1.0, on the first step of that sample.
    rig.run (2399);
    EXPECT_LT (rig.engine.crossfadePosition, 1.0);
    rig.run (1);
    EXPECT_EQ (rig.engine.crossfadePosition, 1.0);
}

TEST (Crossfade, OnlyTheLastOfSeveralChangesInsideAFadeIsHeard)
{
    Rig rig;
    rig.settle();
    FadeWatcher watcher (rig);
    // Records the settled set, so the changes below appear as entries 1 and 2.
    watcher.step (1);
    const auto settled = watcher.faded.back();

    rig.engine.setParameter (OrvellDsp::lowCutParameter, 2.0f);
    const auto first = rig.engine.pendingCoefficients;
    watcher.step (500);
    // The fade that began at the first change still has about 1900 samples to run. Each design
    // from here on overwrites the one waiting, so the designs in between never become
    // nextCoefficients.
    rig.engine.setParameter (OrvellDsp::lowCutParameter, 4.0f);
    watcher.step (500);
    rig.engine.setParameter (OrvellDsp::hiCutParameter, 5.0f);
    watcher.step (500);
    rig.engine.setParameter (OrvellDsp::impedanceParameter, 1.0f);
    const auto last = rig.engine.pendingCoefficients;
    // Long enough for the rest of the first fade, about 900 samples, and the whole second one of
    // 2400.
    watcher.step (6000);

    ASSERT_EQ (watcher.faded.size(), 3u);
    EXPECT_EQ (watcher.faded[0], settled);
    EXPECT_EQ (watcher.faded[1], first);
    EXPECT_EQ (watcher.faded[2], last);
    // The waiting design starts as the running fade ends, 2400 samples after it began.
    EXPECT_EQ (watcher.startedAt[2] - watcher.startedAt[1], 2400);
    EXPECT_FALSE (rig.engine.newCoefficientsPending);
}

TEST (Crossfade, TheFadeGlidesFromTheOldFilterToTheNew)
{
    // A steady sine, one filter fading into another: the output stays between the two filters'
    // outputs' envelopes without a step at the take-up.
    Rig rig (48000.0, 1);
    rig.settle();
    // Supplies the last output before the change, so the step at the take-up itself is measured
    // too.
    auto before = rig.run (1);
    rig.engine.setParameter (OrvellDsp::hiCutParameter, 0.0f);
    double previous = before[0][0];
    double largestStep = 0.0;

    // 3000 samples cover the take-up and the end of the 2400-sample fade.
    for (int i = 0; i < 3000; ++i)
    {
        const double now = rig.run (1)[0][0];
        largestStep = std::max (largestStep, std::abs (now - previous));
        previous = now;
    }

    // The test signal moves by at most about 0.42 per sample; a jump would add to that.
    EXPECT_LT (largestStep, 0.45);
}

//==================================================================================================
TEST (RealTime, ProcessingAndRedesignAllocateNothingAfterPrepare)
{
    OrvellDsp engine (nullptr);
    engine.prepare (48000.0, 512, 2, 2);
    Buffers<float> f (2, 512);
    Buffers<double> d (2, 512);

    // Started after the engine and the buffers exist, so that only the work in the loop and the
    // final prepare is counted.
    AllocationCounter counter;

    for (int block = 0; block < 40; ++block)
    {
        // The low cut runs through all 11 choices. So does the high cut, because 3 and 11 share no
        // factor. Changing everything before each block puts both the solver and the fades under
        // the counter.
        engine.setParameter (OrvellDsp::lowCutParameter, (float) (block % 11));
        engine.setParameter (OrvellDsp::hiCutParameter, (float) ((block * 3) % 11));
        engine.setParameter (OrvellDsp::impedanceParameter, (float) (block % 2));
        engine.setParameter (OrvellDsp::powerParameter, (float) (block % 3 != 0));
        engine.designFilter (block % 11, 10, 0);
        engine.process (512, f.get(), f.get());
        engine.process (512, d.get(), d.get());
        engine.processBypassed (512, f.get(), f.get());
        engine.processBypassed (512, d.get(), d.get());
    }

    engine.prepare (48000.0, 512, 2, 2);   // same format: only clears
    EXPECT_EQ (counter.count(), 0u);
}

//==================================================================================================
TEST (BadInput, ANonFiniteSampleDoesNotSilenceTheEngineForGood)
{
    for (const double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        Rig rig;
        rig.engine.setParameter (OrvellDsp::lowCutParameter, 3.0f);
        // Lets the starting state pass first, so the bad sample meets a filter in steady
        // operation.
        rig.settle();

        Buffers<double> buffers (2, 512);
        // Only channel 0 is hit; the checks below cover channel 1 as well.
        buffers.data[0][100] = bad;
        rig.engine.process (512, buffers.get(), buffers.get());

        // The engine gets the rest of the bad block and two more blocks to recover; only the third
        // is judged.
        for (int block = 0; block < 2; ++block)
            rig.run (512);

        const auto out = rig.run (512);

        for (int c = 0; c < 2; ++c)
        {
            for (double x : out[(size_t) c])
                ASSERT_TRUE (std::isfinite (x)) << bad;

            // Finite output alone would also be met by an engine that had gone silent, so a
            // minimum level is required.
            EXPECT_GT (peak (out[(size_t) c]), 0.1);
        }
    }
}

TEST (BadInput, TheDryPathPassesASampleTheFiltersRefuseAsItCame)
{
    for (const double rate : { 48000.0, 96000.0, 192000.0 })
    {
        OrvellDsp engine (nullptr);
        engine.setParameter (OrvellDsp::powerParameter, 0.0f);
        engine.prepare (rate, 512, 2, 2);

        Buffers<double> buffers (2, 512);
        buffers.data[0][300] = 2.0e4;   // above the loudest signal a bus carries
        engine.process (512, buffers.get(), buffers.get());

        // The sample comes out at index 316, still inside the block of 512. It must be exact,
        // neither limited nor replaced by zero.
        EXPECT_EQ (buffers.data[0][300 + latency], 2.0e4) << rate;
    }
}

TEST (BadInput, MoreThanEightChannelsProcessEightAndLeaveTheRestAlone)
{
    OrvellDsp engine (nullptr);
    engine.prepare (48000.0, 256, 10, 10);
    EXPECT_EQ (engine.dryDelay->numChannels, 8);
    EXPECT_EQ (engine.historyBuffer->numChannels, 8);

    Buffers<float> buffers (10, 256);

    // All channels carry the same constant, so the eight processed ones must give identical
    // results.
    for (auto& channel : buffers.data)
        channel.assign (256, 0.75f);

    engine.process (256, buffers.get(), buffers.get());

    for (int c = 0; c < 10; ++c)
    {
        const auto expected = c < 8 ? buffers.data[0] : std::vector<float> (256, 0.75f);
        EXPECT_EQ (buffers.data[(size_t) c], expected) << c;   // filtered alike, or untouched
    }

    // Shows that channel 0 was really processed: its history starts out empty, so the first output
    // cannot be the input value.
    EXPECT_NE (buffers.data[0][0], 0.75f);

    for (int c = 0; c < 10; ++c)
        buffers.data[(size_t) c].assign (256, 0.5f);

    // The dry delay still holds the last 16 samples of the previous block. A processed channel
    // therefore starts with 0.75 and reaches the new 0.5 after 16 samples, long before index 255.
    engine.processBypassed (256, buffers.get(), buffers.get());

    for (int c = 0; c < 10; ++c)
    {
        const float expected = c < 8 ? 0.75f : 0.5f;     // the dry ring's last input, or untouched
        EXPECT_EQ (buffers.data[(size_t) c][0], expected) << c;
        EXPECT_EQ (buffers.data[(size_t) c][255], 0.5f) << c;
    }
}

} // namespace TWK::Test
