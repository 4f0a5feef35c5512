// Cost of the filter engine on the audio thread, per stereo input frame.
//
// Run a Release build: build/<dir>/bench/orvell_dsp_bench
// Targets: at most 40 ns per stereo frame at 48 kHz, at most 20 us per design, and silence after a
// loud passage no slower than signal.

#include "dsp/OrvellDsp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
    constexpr int blockLength = 512;
    constexpr int numChannels = 2;

    /** A prepared stereo engine with a 512-sample block of noise-like programme material. */
    struct Rig
    {
        explicit Rig (double sampleRate)
            : engine (nullptr), left (blockLength), right (blockLength), sourceLeft (blockLength), sourceRight (blockLength)
        {
            engine.prepare (sampleRate, blockLength, numChannels, numChannels);
            engine.setParameter (TWK::OrvellDsp::lowCutParameter, 3.0f);
            engine.setParameter (TWK::OrvellDsp::hiCutParameter, 6.0f);
            fill (0.5);
            runFor (0.1 * sampleRate);      // past the first crossfade
        }

        void fill (double amplitude)
        {
            unsigned state = 12345u;

            for (int n = 0; n < blockLength; ++n)
            {
                state = state * 1664525u + 1013904223u;
                sourceLeft[(size_t) n] = (float) (amplitude * ((state >> 8) * (2.0 / 16777216.0) - 1.0));
                sourceRight[(size_t) n] = (float) (amplitude * std::sin (0.05 * n));
            }
        }

        /** The block is processed in place: start every block from the same input. */
        void refill()
        {
            left = sourceLeft;
            right = sourceRight;
        }

        void processBlock()
        {
            refill();
            engine.process (blockLength, channels, channels);
        }

        void runFor (double samples)
        {
            for (double done = 0.0; done < samples; done += blockLength)
                processBlock();
        }

        TWK::OrvellDsp engine;
        std::vector<float> left, right, sourceLeft, sourceRight;
        float* channels[numChannels] { left.data(), right.data() };
    };

    void reportPerFrame (benchmark::State& state)
    {
        state.counters["per_frame"] = benchmark::Counter ((double) blockLength,
                                                          benchmark::Counter::kIsIterationInvariantRate
                                                              | benchmark::Counter::kInvert);
    }

    void processSteady (benchmark::State& state)
    {
        Rig rig ((double) state.range (0));

        for (auto _ : state)
        {
            rig.processBlock();
            benchmark::ClobberMemory();
        }

        reportPerFrame (state);
    }

    void processWithRedesignEveryBlock (benchmark::State& state)
    {
        Rig rig ((double) state.range (0));
        int lowCut = 0;

        for (auto _ : state)
        {
            lowCut = (lowCut + 1) % TWK::OrvellDsp::numLowCutChoices;
            rig.engine.setParameter (TWK::OrvellDsp::lowCutParameter, (float) lowCut);
            rig.processBlock();
            benchmark::ClobberMemory();
        }

        reportPerFrame (state);
    }

    void processSilenceAfterLoudSignal (benchmark::State& state)
    {
        const double sampleRate = (double) state.range (0);
        Rig rig (sampleRate);
        rig.fill (1.0);
        rig.runFor (sampleRate);
        rig.fill (0.0);
        // Long enough for the slowest tail (the 3 Hz low-cut pole) to decay past the normal range.
        rig.runFor (90.0 * sampleRate);

        for (auto _ : state)
        {
            rig.processBlock();
            benchmark::ClobberMemory();
        }

        reportPerFrame (state);
    }

    void designFilter (benchmark::State& state)
    {
        TWK::OrvellDsp engine (nullptr);
        engine.prepare (48000.0, blockLength, numChannels, numChannels);
        int combination = 0;

        for (auto _ : state)
        {
            combination = (combination + 1) % 242;
            engine.designFilter (combination % 11, (combination / 11) % 11, combination / 121);
            benchmark::DoNotOptimize (engine.pendingCoefficients);
        }
    }
} // namespace

BENCHMARK (processSteady)->Arg (48000)->Arg (96000)->Arg (192000);
BENCHMARK (processWithRedesignEveryBlock)->Arg (48000)->Arg (96000)->Arg (192000);
BENCHMARK (processSilenceAfterLoudSignal)->Arg (48000);
BENCHMARK (designFilter)->Unit (benchmark::kMicrosecond);
