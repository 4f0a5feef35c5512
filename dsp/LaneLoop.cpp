#include "dsp/LaneLoop.h"

#include "dsp/TargetClones.h"

#include <cmath>

// The arithmetic of the lane loop's builds (TargetClones.h) may differ in its last bits: only the
// ones with fused multiply-adds fuse them.

// Every helper below is inlined into filterPair, so that each of its builds runs them with its own
// instruction set.
#define ORVELL_LANE_INLINE [[gnu::always_inline]] inline

namespace TWK::LaneLoop
{

void layOutUpsampler (const double (&phases)[OrvellDsp::maxOversampling][OrvellDsp::upsamplerTaps], int os,
                      UpsamplerLanes& lanes) noexcept
{
    for (int j = 0; j < OrvellDsp::upsamplerTaps; ++j)
        for (int lane = 0; lane < upsamplerLanes; ++lane)
            lanes[j][lane] = phases[(lane / 2) % os][j];
}

namespace
{
    using UpsamplerVector = double __attribute__ ((vector_size (upsamplerLanes * sizeof (double))));
    using Skew = double __attribute__ ((vector_size (8 * sizeof (double))));
    using LaneBits = long long __attribute__ ((vector_size (8 * sizeof (double))));
    using UnsignedLaneBits = unsigned long long __attribute__ ((vector_size (8 * sizeof (double))));
    using Quad = double __attribute__ ((vector_size (4 * sizeof (double))));
    using QuadBits = long long __attribute__ ((vector_size (4 * sizeof (double))));

    constexpr int S = OrvellDsp::numSections;

    // The upsampler fills four vectors at a time: enough independent sums to keep the processor's
    // multiply-add units busy.
    constexpr int vectorsPerGroup = 4;
    constexpr int stepsPerGroup = vectorsPerGroup * upsamplerLanes / 2;

    template <typename Vector>
    ORVELL_LANE_INLINE Vector load (const double* source) noexcept
    {
        Vector v;
        __builtin_memcpy (&v, source, sizeof (Vector));
        return v;
    }

    template <typename Vector>
    ORVELL_LANE_INLINE void store (double* destination, const Vector& v) noexcept
    {
        __builtin_memcpy (destination, &v, sizeof (Vector));
    }

    //==============================================================================================
    /** Three biquads in transposed direct form II, one cascade per lane. */
    template <typename Lanes>
    struct Cascade
    {
        Lanes b0[S], b1[S], a1[S], b2[S], a2[S];
        Lanes s1[S], s2[S];

        /** Each state is summed so that the output of a section reaches each of its next states
            through a single multiply-add, the shortest chain from one step to the next: b2 x is
            kept out of the fusing, so that the product with y is the one that fuses. */
        ORVELL_LANE_INLINE Lanes run (Lanes x) noexcept
        {
            #pragma GCC unroll 3
            for (int i = 0; i < S; ++i)
            {
                const Lanes y = b0[i] * x + s1[i];
                s1[i] = (b1[i] * x + s2[i]) - a1[i] * y;
                s2[i] = __builtin_assoc_barrier (b2[i] * x) - a2[i] * y;
                x = y;
            }

            return x;
        }
    };

    /** The plain form (Cascade::run) with its output substituted into its states
        (y = b0 x + s1, s1' = c1 x + s2 - a1 s1, s2' = c2 x - a2 s1, with c1 = b1 - a1 b0 and
        c2 = b2 - a2 b0), and s2 substituted into s1 in turn:
            s1[k + 1] = (c1 x[k] + c2 x[k - 1]) - a2 s1[k - 1] - a1 s1[k].
        Each state then reaches the next ones through one multiply-add instead of two (y, then
        s1), which halves the chain from one step to the next; but the input now reaches the next
        section's input through four, so the sections lie further apart. The sums round
        differently from the plain form's, far below what the output holds. Between passes the
        states are the plain form's: a lane's first step of a pass takes its s2, and every step
        that may be a lane's last keeps s2 up to date. */
    struct SubstitutedSections
    {
        static constexpr int skew = 4;

        /** c1 and c2 are small differences of numbers near 1 and 2 where a pole lies near 0 Hz,
            so the product is not rounded before the difference. */
        ORVELL_LANE_INLINE void load (int lane, const OrvellDsp::Section& k, const double (&state)[2]) noexcept
        {
            b0[lane] = k[OrvellDsp::b0];
            c1[lane] = std::fma (-k[OrvellDsp::a1], k[OrvellDsp::b0], k[OrvellDsp::b1]);
            c2[lane] = std::fma (-k[OrvellDsp::a2], k[OrvellDsp::b0], k[OrvellDsp::b2]);
            a1[lane] = k[OrvellDsp::a1];
            a2[lane] = k[OrvellDsp::a2];
            s1[lane] = state[0];
            s2[lane] = state[1];
        }

        template <bool everyLaneSteps>
        ORVELL_LANE_INLINE Skew step (Skew x, LaneBits starts, LaneBits steps) noexcept
        {
            const Skew y = b0 * x + s1;
            const Skew onward = __builtin_assoc_barrier (c1 * x + c2 * xBefore) - a2 * s1Before;

            if constexpr (everyLaneSteps)
            {
                xBefore = x;
                s1Before = s1;
                s1 = __builtin_assoc_barrier (onward) - a1 * s1;
            }
            else
            {
                const Skew fed = starts ? c1 * x + s2 : onward;
                const Skew nextS1 = __builtin_assoc_barrier (fed) - a1 * s1;
                s2 = steps ? __builtin_assoc_barrier (c2 * x) - a2 * s1 : s2;
                xBefore = steps ? x : xBefore;
                s1Before = steps ? s1 : s1Before;
                s1 = steps ? nextS1 : s1;
            }

            return y;
        }

        ORVELL_LANE_INLINE void save (int lane, double (&state)[2]) const noexcept
        {
            state[0] = s1[lane];
            state[1] = s2[lane];
        }

        Skew b0 {}, c1 {}, c2 {}, a1 {}, a2 {}, s1 {}, s2 {}, s1Before {}, xBefore {};
    };

    /** Both channels through the next cascade alone, its three sections skewed by `skew` steps
        each: on iteration k, lanes 2 i and 2 i + 1 run section i of step k - skew i on the left
        and the right channel, fed by what section i - 1 gave skew iterations before. One vector
        operation thus serves all three sections, and moving the outputs across the lanes, which
        takes longer than a multiply-add, stays off the chain from one step to the next. The first
        iterations of a pass fill the pipeline and the last ones drain it; on those, the sections
        outside the pass leave their states alone.

        In the plain form the chain from one step to the next, two multiply-adds, is what bounds
        the loop at every factor; the substituted form halves it, and its extra sums find room
        beside the upsampler's. */
    template <int os>
    struct SettledPair
    {
        using Sections = SubstitutedSections;
        static constexpr int skew = Sections::skew;
        static constexpr int delay = skew * (S - 1);   // iterations from a step's input to its output
        static constexpr LaneBits lagOfLane = { 0, 0, skew, skew, 2 * skew, 2 * skew, 3 * skew, 3 * skew };
        static constexpr LaneBits feedLanes = { 8, 9, 0, 1, 2, 3, 6, 7 };  // shuffle: input, then each section's output moved on

        ORVELL_LANE_INLINE explicit SettledPair (const PairPass& p) noexcept
            : pass (p), filtered { p.filtered[0], p.filtered[1] }, numSteps (p.numSamples * os)
        {
            const int channels[] = { pass.channel, pass.numChannels > 1 ? pass.channel + 1 : pass.channel };

            for (int i = 0; i < S; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    sections.load (2 * i + ch, (*pass.next)[(size_t) i], (*pass.nextState)[i][channels[ch]]);
        }

        template <bool everySectionStepsOnward>
        ORVELL_LANE_INLINE void iterate (int k, Skew input) noexcept
        {
            const Skew x = __builtin_shuffle (outputs[skew - 1], input, feedLanes);
            // 0 <= lag < numSteps as one unsigned comparison: the compiler lowers the pair of
            // signed ones to a lane at a time.
            const LaneBits lag = k - lagOfLane;
            const LaneBits steps = (UnsignedLaneBits) lag < (unsigned long long) numSteps;
            const Skew y = sections.template step<everySectionStepsOnward> (x, lag == 0, steps);

            #pragma GCC unroll 4
            for (int j = skew - 1; j > 0; --j)
                outputs[j] = outputs[j - 1];

            outputs[0] = y;
            const int step = k - delay;

            if (step >= 0 && step % os == 0)
            {
                filtered[0][step / os] = y[2 * (S - 1)];
                filtered[1][step / os] = y[2 * (S - 1) + 1];
            }
        }

        /** Some sections stand still on the iterations that fill and drain the pipeline. Where a
            section's first and last steps of the pass differ from the others, they lie on the
            iteration that ends the filling and on the one before the drain. */
        ORVELL_LANE_INLINE void step (int k, const double* upsampled) noexcept
        {
            const Skew input = { upsampled[0], upsampled[1] };
            const bool passEnd = k == delay || k == numSteps - 1;

            if (k < delay || passEnd)
                iterate<false> (k, input);
            else
                iterate<true> (k, input);
        }

        ORVELL_LANE_INLINE void finish() noexcept
        {
            for (int k = numSteps; k < numSteps + delay; ++k)
                iterate<false> (k, Skew {});
        }

        ORVELL_LANE_INLINE void save() noexcept
        {
            for (int ch = 0; ch < pass.numChannels; ++ch)
                for (int i = 0; i < S; ++i)
                    sections.save (2 * i + ch, (*pass.nextState)[i][pass.channel + ch]);
        }

        const PairPass& pass;
        double* const filtered[2];
        const int numSteps;
        Sections sections;
        Skew outputs[skew] {};   // what the sections gave on the last skew iterations, the latest first
    };

    /** Lanes 0 and 2 hold the fading-out cascade of the two channels, lanes 1 and 3 the fading-in
        one; their outputs are crossfaded on every output step. */
    template <int os>
    struct FadingPair
    {
        static constexpr QuadBits fadedInLanes = { 1, 1, 3, 3 };      // shuffle: each channel's fading-in lane
        static constexpr QuadBits fadingOutLanes = { -1, 0, -1, 0 };  // mask: keep the fading-out lanes only

        ORVELL_LANE_INLINE explicit FadingPair (const PairPass& p) noexcept
            : pass (p), filtered { p.filtered[0], p.filtered[1] }, second (p.numChannels > 1 ? p.channel + 1 : p.channel)
        {
            loadCoefficients (*pass.current, *pass.next);
            const auto& out = *pass.currentState;
            const auto& in = *pass.nextState;
            const int first = pass.channel;

            #pragma GCC unroll 3
            for (int i = 0; i < S; ++i)
            {
                cascade.s1[i] = Quad { out[i][first][0], in[i][first][0], out[i][second][0], in[i][second][0] };
                cascade.s2[i] = Quad { out[i][first][1], in[i][first][1], out[i][second][1], in[i][second][1] };
            }
        }

        ORVELL_LANE_INLINE void loadCoefficients (const OrvellDsp::CoefficientSet& fadingOut,
                                                  const OrvellDsp::CoefficientSet& fadingIn) noexcept
        {
            #pragma GCC unroll 3
            for (int i = 0; i < S; ++i)
            {
                const auto& out = fadingOut[(size_t) i];
                const auto& in = fadingIn[(size_t) i];
                cascade.b0[i] = Quad { out[OrvellDsp::b0], in[OrvellDsp::b0], out[OrvellDsp::b0], in[OrvellDsp::b0] };
                cascade.b1[i] = Quad { out[OrvellDsp::b1], in[OrvellDsp::b1], out[OrvellDsp::b1], in[OrvellDsp::b1] };
                cascade.a1[i] = Quad { out[OrvellDsp::a1], in[OrvellDsp::a1], out[OrvellDsp::a1], in[OrvellDsp::a1] };
                cascade.b2[i] = Quad { out[OrvellDsp::b2], in[OrvellDsp::b2], out[OrvellDsp::b2], in[OrvellDsp::b2] };
                cascade.a2[i] = Quad { out[OrvellDsp::a2], in[OrvellDsp::a2], out[OrvellDsp::a2], in[OrvellDsp::a2] };
            }
        }

        /** The faded-in cascade carries on as the fading-out one; the new one starts at rest. */
        ORVELL_LANE_INLINE void takeUp() noexcept
        {
            #pragma GCC unroll 3
            for (int i = 0; i < S; ++i)
            {
                cascade.s1[i] = (Quad) ((QuadBits) __builtin_shuffle (cascade.s1[i], fadedInLanes) & fadingOutLanes);
                cascade.s2[i] = (Quad) ((QuadBits) __builtin_shuffle (cascade.s2[i], fadedInLanes) & fadingOutLanes);
            }

            loadCoefficients (*pass.next, *pass.pending);
        }

        ORVELL_LANE_INLINE void step (int k, const double* upsampled) noexcept
        {
            if (k == pass.takeUpStep)
                takeUp();

            const Quad y = cascade.run (Quad { upsampled[0], upsampled[0], upsampled[1], upsampled[1] });

            if (k % os == 0)
            {
                const double position = pass.fade[k];
                filtered[0][k / os] = y[0] + (y[1] - y[0]) * position;
                filtered[1][k / os] = y[2] + (y[3] - y[2]) * position;
            }
        }

        ORVELL_LANE_INLINE void finish() noexcept {}

        ORVELL_LANE_INLINE void save() noexcept
        {
            auto& out = *pass.currentState;
            auto& in = *pass.nextState;

            for (int ch = 0; ch < pass.numChannels; ++ch)
            {
                for (int i = 0; i < S; ++i)
                {
                    out[i][pass.channel + ch][0] = cascade.s1[i][2 * ch];
                    out[i][pass.channel + ch][1] = cascade.s2[i][2 * ch];
                    in[i][pass.channel + ch][0] = cascade.s1[i][2 * ch + 1];
                    in[i][pass.channel + ch][1] = cascade.s2[i][2 * ch + 1];
                }
            }
        }

        const PairPass& pass;
        double* const filtered[2];
        const int second;
        Cascade<Quad> cascade;
    };

    //==============================================================================================
    /** The pair's signal with every sample repeated os times, left and right interleaved, so that
        a vector of it lines up with a vector of upsampler taps. */
    template <int os>
    ORVELL_LANE_INLINE void spread (const PairPass& pass, double* spreadSignal) noexcept
    {
        const double* left = pass.signal[0];
        const double* right = pass.signal[1];
        const int count = historyLength + pass.numSamples + readAhead;

        for (int n = 0; n < count; ++n)
        {
            #pragma GCC unroll 4
            for (int r = 0; r < os; ++r)
            {
                spreadSignal[2 * (n * os + r)] = left[n];
                spreadSignal[2 * (n * os + r) + 1] = right[n];
            }
        }
    }

    /** The upsampler's sums for stepsPerGroup oversampled steps of both channels from
        firstSample on, interleaved, added up one pair of taps at a time. Each lane sums its even
        and its odd taps apart, which halves the chain of dependent sums.

        At 4x a vector holds one input sample, so each load is one aligned row of the spread
        signal, and neighbouring vectors and taps share their loads. At 2x a vector holds two, and
        the odd taps' loads start half a row in, across a cache line: that is most of why a step
        costs more at 2x. Layouts that keep every load on one line (rows of a vector each, whose
        samples lie two or four apart) need twice the spread signal, and writing it costs what the
        crossing did; adding the 2x phases' symmetric taps in pairs before multiplying saves
        multiply-adds but not loads, and measured no faster. */
    template <int os>
    struct UpsamplerGroup
    {
        static constexpr int samplesPerVector = upsamplerLanes / (2 * os);
        static constexpr int stride = 2 * os;
        static constexpr int lastTap = OrvellDsp::upsamplerTaps - 1;
        static constexpr int tapPairs = lastTap / 2;

        ORVELL_LANE_INLINE UpsamplerGroup (const double* spreadSignal, const UpsamplerLanes& upsampler, int firstSample) noexcept
            : taps (upsampler), newest (spreadSignal + (historyLength + firstSample) * stride)
        {
        }

        /** Taps 2 pair and 2 pair + 1. */
        ORVELL_LANE_INLINE void addTaps (int pair) noexcept
        {
            const int j = 2 * pair;
            const auto evenTap = load<UpsamplerVector> (taps[j]);
            const auto oddTap = load<UpsamplerVector> (taps[j + 1]);

            #pragma GCC unroll 4
            for (int v = 0; v < vectorsPerGroup; ++v)
            {
                const double* x = newest + (v * samplesPerVector - j) * stride;
                even[v] += evenTap * load<UpsamplerVector> (x);
                odd[v] += oddTap * load<UpsamplerVector> (x - stride);
            }
        }

        /** Adds the last tap and writes the group's steps. */
        ORVELL_LANE_INLINE void finish (double* steps) noexcept
        {
            const auto tap = load<UpsamplerVector> (taps[lastTap]);

            #pragma GCC unroll 4
            for (int v = 0; v < vectorsPerGroup; ++v)
            {
                const double* x = newest + (v * samplesPerVector - lastTap) * stride;
                store (steps + v * upsamplerLanes, (even[v] + tap * load<UpsamplerVector> (x)) + odd[v]);
            }
        }

        const UpsamplerLanes& taps;
        const double* newest;
        UpsamplerVector even[vectorsPerGroup] {}, odd[vectorsPerGroup] {};
    };

    static_assert (UpsamplerGroup<4>::tapPairs <= stepsPerGroup, "a group's steps add up the next group's taps");

    /** At oversampling 1 the upsampler is a delay of upsamplerDelay samples: its other taps lie
        below 1e-16. */
    template <typename Pass>
    ORVELL_LANE_INLINE void runDelayed (const PairPass& pass, Pass& lanes) noexcept
    {
        const double* left = pass.signal[0] + historyLength - upsamplerDelay;
        const double* right = pass.signal[1] + historyLength - upsamplerDelay;

        for (int n = 0; n < pass.numSamples; ++n)
        {
            const double delayed[] = { left[n], right[n] };
            lanes.step (n, delayed);
        }
    }

    /** The upsampler runs one group ahead of the cascades, a pair of its taps between two
        cascade steps: its sums do not depend on the cascades, and interleaved with them, they
        let the processor run both at once. */
    template <int os, typename Pass>
    ORVELL_LANE_INLINE void runUpsampled (const PairPass& pass, const double* spreadSignal, Pass& lanes) noexcept
    {
        using Group = UpsamplerGroup<os>;
        constexpr int samplesPerGroup = stepsPerGroup / os;
        const int numGroups = (pass.numSamples + samplesPerGroup - 1) / samplesPerGroup;
        const int numSteps = pass.numSamples * os;

        alignas (64) double steps[maxPassSteps * 2];

        {
            Group first (spreadSignal, *pass.upsampler, 0);

            for (int pair = 0; pair < Group::tapPairs; ++pair)
                first.addTaps (pair);

            first.finish (steps);
        }

        for (int group = 0; group + 1 < numGroups; ++group)
        {
            Group ahead (spreadSignal, *pass.upsampler, (group + 1) * samplesPerGroup);
            const int firstStep = group * stepsPerGroup;

            #pragma GCC unroll 4
            for (int q = 0; q < stepsPerGroup; ++q)
            {
                if (q < Group::tapPairs)
                    ahead.addTaps (q);

                lanes.step (firstStep + q, steps + 2 * (firstStep + q));
            }

            ahead.finish (steps + 2 * (firstStep + stepsPerGroup));
        }

        for (int k = (numGroups - 1) * stepsPerGroup; k < numSteps; ++k)
            lanes.step (k, steps + 2 * k);
    }

    template <int os, typename Pass>
    ORVELL_LANE_INLINE void run (const PairPass& pass) noexcept
    {
        Pass lanes (pass);

        if constexpr (os == 1)
        {
            runDelayed (pass, lanes);
        }
        else
        {
            alignas (64) double spreadSignal[(historyLength + passLength (os) + readAhead) * 2 * os];
            spread<os> (pass, spreadSignal);
            runUpsampled<os> (pass, spreadSignal, lanes);
        }

        lanes.finish();
        lanes.save();
    }

    template <template <int> class Pass>
    ORVELL_LANE_INLINE void runAtFactor (const PairPass& pass) noexcept
    {
        switch (pass.oversampling)
        {
            case 4:  run<4, Pass<4>> (pass); break;
            case 2:  run<2, Pass<2>> (pass); break;
            default: run<1, Pass<1>> (pass); break;
        }
    }

    template <typename Sample>
    ORVELL_LANE_INLINE void mixSamples (const double* dry, const double* filtered, const double* mix, double restingMix,
                                        Sample* output, int numSamples) noexcept
    {
        // Converted as it is written: the output is the only thing that the host's sample type touches.
        if (mix == nullptr)
            for (int n = 0; n < numSamples; ++n)
                output[n] = (Sample) (dry[n] + (filtered[n] - dry[n]) * restingMix);
        else
            for (int n = 0; n < numSamples; ++n)
                output[n] = (Sample) (dry[n] + (filtered[n] - dry[n]) * mix[n]);
    }
} // namespace

ORVELL_TARGET_CLONES
void mixOutput (const double* dry, const double* filtered, const double* mix, double restingMix,
                float* output, int numSamples) noexcept
{
    mixSamples (dry, filtered, mix, restingMix, output, numSamples);
}

ORVELL_TARGET_CLONES
void mixOutput (const double* dry, const double* filtered, const double* mix, double restingMix,
                double* output, int numSamples) noexcept
{
    mixSamples (dry, filtered, mix, restingMix, output, numSamples);
}

ORVELL_TARGET_CLONES
void filterPair (const PairPass& pass) noexcept
{
    if (pass.fade == nullptr)
        runAtFactor<SettledPair> (pass);
    else
        runAtFactor<FadingPair> (pass);
}

} // namespace TWK::LaneLoop
