#include "dsp/LaneLoop.h"

#include <algorithm>

// The lane loop is built three times where the compiler can, for the baseline, for AVX2 and for
// AVX-512 (whose 32 vector registers hold every coefficient and state of the cascades at once),
// and the loader picks the one the processor runs. The arithmetic is the same in all three:
// -ffp-contract=off keeps the multiplies and adds unfused.
#if defined(__GNUC__) && defined(__x86_64__) && ! defined(__clang__) && defined(__ELF__)
 #define ORVELL_LANE_CLONES __attribute__ ((target_clones ("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
 #define ORVELL_LANE_CLONES
#endif

namespace TWK::LaneLoop
{

namespace
{
    using LaneBits = long long __attribute__ ((vector_size (4 * sizeof (double))));

    constexpr LaneBits fadedInLanes = { 1, 1, 3, 3 };      // shuffle: each channel's fading-in lane
    constexpr LaneBits fadingOutLanes = { -1, 0, -1, 0 };  // mask: keep the fading-out lanes only

    /** The lane loop for one oversampling factor, known at compile time so that the phases of
        a group unroll into straight code. */
    template <int os>
    [[gnu::always_inline]] inline void filterPairOversampled (const PairPass& pass, PairState& state) noexcept
    {
        constexpr int S = OrvellDsp::numSections;
        constexpr int G = samplesPerUpsamplerGroup;

        Lanes b0[S], b1[S], a1[S], b2[S], a2[S];

        auto loadCoefficients = [&] (const OrvellDsp::CoefficientSet& fadingOut, const OrvellDsp::CoefficientSet& fadingIn)
        {
            #pragma GCC unroll 3
            for (int i = 0; i < S; ++i)
            {
                const auto& out = fadingOut[(size_t) i];
                const auto& in = fadingIn[(size_t) i];
                b0[i] = Lanes { out[OrvellDsp::b0], in[OrvellDsp::b0], out[OrvellDsp::b0], in[OrvellDsp::b0] };
                b1[i] = Lanes { out[OrvellDsp::b1], in[OrvellDsp::b1], out[OrvellDsp::b1], in[OrvellDsp::b1] };
                a1[i] = Lanes { out[OrvellDsp::a1], in[OrvellDsp::a1], out[OrvellDsp::a1], in[OrvellDsp::a1] };
                b2[i] = Lanes { out[OrvellDsp::b2], in[OrvellDsp::b2], out[OrvellDsp::b2], in[OrvellDsp::b2] };
                a2[i] = Lanes { out[OrvellDsp::a2], in[OrvellDsp::a2], out[OrvellDsp::a2], in[OrvellDsp::a2] };
            }
        };

        loadCoefficients (*pass.current, *pass.next);

        Lanes s1[S], s2[S];

        #pragma GCC unroll 3
        for (int i = 0; i < S; ++i)
        {
            s1[i] = state.s1[i];
            s2[i] = state.s2[i];
        }

        // All phases of a few input samples in one vector per channel and sample, each summed
        // over the taps in order.
        auto upsample = [&pass] (int group, Lanes (&upsampled)[2][G])
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                const double* x = pass.signal[ch] + historyLength + group;

                for (int q = 0; q < G; ++q)
                    upsampled[ch][q] = Lanes {};

                for (int j = 0; j < OrvellDsp::upsamplerTaps; ++j)
                {
                    Lanes tap;
                    __builtin_memcpy (&tap, pass.taps[j], sizeof (tap));

                    #pragma GCC unroll 4
                    for (int q = 0; q < G; ++q)
                        upsampled[ch][q] += tap * x[q - j];
                }
            }
        };

        int step = 0;
        Lanes upsampled[2][G], ahead[2][G] = {};
        upsample (0, upsampled);

        // The upsampler runs one group ahead of the cascades: its long chains of sums over the taps
        // do not depend on the cascades, and written before the cascade steps that it overlaps,
        // they enter the processor early enough for it to run both at once.
        for (int group = 0; group < pass.numSamples; group += G)
        {
            if (group + G < pass.numSamples)
                upsample (group + G, ahead);

            const int groupLength = std::min (G, pass.numSamples - group);

            for (int q = 0; q < groupLength; ++q)
            {
                #pragma GCC unroll 4
                for (int p = 0; p < os; ++p, ++step)
                {
                    if (step == pass.takeUpStep)
                    {
                        // The faded-in cascade carries on as the fading-out one; the new one starts at rest.
                        #pragma GCC unroll 3
                        for (int i = 0; i < S; ++i)
                        {
                            s1[i] = (Lanes) ((LaneBits) __builtin_shuffle (s1[i], fadedInLanes) & fadingOutLanes);
                            s2[i] = (Lanes) ((LaneBits) __builtin_shuffle (s2[i], fadedInLanes) & fadingOutLanes);
                        }

                        loadCoefficients (*pass.next, *pass.pending);
                    }

                    const double u0 = upsampled[0][q][p], u1 = upsampled[1][q][p];
                    Lanes x = { u0, u0, u1, u1 };

                    // Transposed direct form II, in the plain order of its three equations, so that
                    // every lane rounds exactly like a sample-by-sample cascade.
                    #pragma GCC unroll 3
                    for (int i = 0; i < S; ++i)
                    {
                        const Lanes y = b0[i] * x + s1[i];
                        s1[i] = b1[i] * x - a1[i] * y + s2[i];
                        s2[i] = b2[i] * x - a2[i] * y;
                        x = y;
                    }

                    if (p == 0)
                    {
                        const double position = pass.fade[step];
                        pass.filtered[0][group + q] = x[0] + (x[1] - x[0]) * position;
                        pass.filtered[1][group + q] = x[2] + (x[3] - x[2]) * position;
                    }
                }
            }

            #pragma GCC unroll 4
            for (int q = 0; q < G; ++q)
            {
                upsampled[0][q] = ahead[0][q];
                upsampled[1][q] = ahead[1][q];
            }
        }

        #pragma GCC unroll 3
        for (int i = 0; i < S; ++i)
        {
            state.s1[i] = s1[i];
            state.s2[i] = s2[i];
        }
    }
} // namespace

ORVELL_LANE_CLONES
void filterPair (const PairPass& pass, PairState& state) noexcept
{
    switch (pass.oversampling)
    {
        case 4:  filterPairOversampled<4> (pass, state); break;
        case 2:  filterPairOversampled<2> (pass, state); break;
        default: filterPairOversampled<1> (pass, state); break;
    }
}

} // namespace TWK::LaneLoop
