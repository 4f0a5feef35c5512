// Cost of the filter engine on the audio thread.
//
// Run a Release build pinned to one core with many short repetitions, and quote the fastest (`min`)
// beside the medians:
//   taskset -c 14 build/<dir>/bench/orvell_dsp_bench --benchmark_repetitions=20 --benchmark_min_time=0.1 --benchmark_report_aggregates_only=true
// Every processing benchmark reports `frame` (seconds per input frame of all its channels, so 20n is
// 20 ns) and `cpu` (seconds of CPU per second of audio, so 1m is 1 ms per second).
// Targets, stereo: at most 25 ns per frame at 44.1 and 48 kHz (28 with a redesign in every block),
// no more CPU per second of audio at 88.2 to 192 kHz than at 48 kHz, at most 20 us per design, and
// silence after a loud passage no slower than signal.

#include "dsp/DesignCache.h"
#include "dsp/OrvellDsp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    constexpr int blockLength = 512;
    constexpr int stereo = 2;

    /** A prepared engine with a 512-sample block of noise-like programme material per channel. */
    template <typename Sample>
    struct Rig
    {
        Rig (double sampleRate, int numChannels)
            : engine (nullptr),
              channels ((size_t) numChannels, std::vector<Sample> (blockLength)),
              sources ((size_t) numChannels, std::vector<Sample> (blockLength))
        {
            for (size_t c = 0; c < channels.size(); ++c)
            {
                inputs.push_back (sources[c].data());
                outputs.push_back (channels[c].data());
            }

            engine.prepare (sampleRate, blockLength, numChannels, numChannels);
            engine.setParameter (TWK::OrvellDsp::lowCutParameter, 3.0f);
            engine.setParameter (TWK::OrvellDsp::hiCutParameter, 6.0f);
            fill (0.5);
            runFor (0.1 * sampleRate);      // past the first crossfade
        }

        void fill (double amplitude)
        {
            unsigned state = 12345u;

            for (size_t c = 0; c < sources.size(); ++c)
            {
                for (int n = 0; n < blockLength; ++n)
                {
                    state = state * 1664525u + 1013904223u;
                    const double noise = (state >> 8) * (2.0 / 16777216.0) - 1.0;
                    const double sine = std::sin (0.05 * (double) (n * (int) (c + 1)));
                    sources[c][(size_t) n] = (Sample) (amplitude * (c % 2 == 0 ? noise : sine));
                }
            }
        }

        /** Every block starts from the same input; the output goes elsewhere, so that the
            figures hold the engine's work alone. */
        void processBlock()
        {
            engine.process (blockLength, inputs.data(), outputs.data());
        }

        void runFor (double samples)
        {
            for (double done = 0.0; done < samples; done += blockLength)
                processBlock();
        }

        TWK::OrvellDsp engine;
        std::vector<std::vector<Sample>> channels, sources;
        std::vector<const Sample*> inputs;
        std::vector<Sample*> outputs;
    };

    void reportCost (benchmark::State& state, double sampleRate)
    {
        const auto perUnit = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
        state.counters["frame"] = benchmark::Counter ((double) blockLength, perUnit);
        state.counters["cpu"] = benchmark::Counter ((double) blockLength / sampleRate, perUnit);
    }

    template <typename Sample>
    void timeBlocks (benchmark::State& state, Rig<Sample>& rig, bool redesignEveryBlock)
    {
        int lowCut = 0;

        for (auto _ : state)
        {
            if (redesignEveryBlock)
            {
                lowCut = (lowCut + 1) % TWK::OrvellDsp::numLowCutChoices;
                rig.engine.setParameter (TWK::OrvellDsp::lowCutParameter, (float) lowCut);
            }

            rig.processBlock();
            benchmark::ClobberMemory();
        }

        reportCost (state, rig.engine.sampleRate);
    }

    void processSteady (benchmark::State& state)
    {
        Rig<float> rig ((double) state.range (0), stereo);
        timeBlocks (state, rig, false);
    }

    void processWithRedesignEveryBlock (benchmark::State& state)
    {
        Rig<float> rig ((double) state.range (0), stereo);
        timeBlocks (state, rig, true);
    }

    void processSilenceAfterLoudSignal (benchmark::State& state)
    {
        const double sampleRate = (double) state.range (0);
        Rig<float> rig (sampleRate, stereo);
        rig.fill (1.0);
        rig.runFor (sampleRate);
        rig.fill (0.0);
        // Long enough for the slowest tail (the 3 Hz low-cut pole) to decay past the normal range.
        rig.runFor (90.0 * sampleRate);
        timeBlocks (state, rig, false);
    }

    void processChannels (benchmark::State& state)
    {
        Rig<float> rig (48000.0, (int) state.range (0));
        timeBlocks (state, rig, false);
    }

    void processDoubleSteady (benchmark::State& state)
    {
        Rig<double> rig (48000.0, stereo);
        timeBlocks (state, rig, false);
    }

    /** The solver's cost: every design is one the engine has not made before. */
    void designFilter (benchmark::State& state)
    {
        TWK::OrvellDsp engine (nullptr);
        engine.prepare (48000.0, blockLength, stereo, stereo);
        int combination = 0;

        for (auto _ : state)
        {
            if (combination == 0)
            {
                state.PauseTiming();
                engine.designCache->forgetAll();
                state.ResumeTiming();
            }

            engine.designFilter (combination % 11, (combination / 11) % 11, combination / 121);
            benchmark::DoNotOptimize (engine.pendingCoefficients);
            combination = (combination + 1) % 242;
        }
    }

    /** Work that shares the core only ever adds time, so on a busy machine the fastest of
        several repetitions is the steadiest figure of the engine's own cost. */
    void reportFastest (benchmark::internal::Benchmark* b)
    {
        b->ComputeStatistics ("min", [] (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); });
    }

    void everyRate (benchmark::internal::Benchmark* b)
    {
        for (const int rate : { 44100, 48000, 88200, 96000, 176400, 192000 })
            b->Arg (rate);

        reportFastest (b);
    }
} // namespace

BENCHMARK (processSteady)->Apply (everyRate);
BENCHMARK (processWithRedesignEveryBlock)->Apply (everyRate);
BENCHMARK (processSilenceAfterLoudSignal)->Arg (48000)->Arg (192000)->Apply (reportFastest);
BENCHMARK (processChannels)->Arg (1)->Arg (8)->Apply (reportFastest);
BENCHMARK (processDoubleSteady)->Apply (reportFastest);
BENCHMARK (designFilter)->Unit (benchmark::kMicrosecond)->Apply (reportFastest);
