#include "dsp/OrvellDsp.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

// The block loop runs on four lanes at once (two channels times the fading-out and the fading-in
// cascade). Where the compiler can, it is built three times, for the baseline, for AVX2 and for
// AVX-512 (whose 32 vector registers hold every coefficient and state of the cascades at once),
// and the loader picks the one the processor runs. The arithmetic is the same in all three:
// -ffp-contract=off keeps the multiplies and adds unfused.
#if defined(__GNUC__) && defined(__x86_64__) && ! defined(__clang__) && defined(__ELF__)
 #define ORVELL_LANE_CLONES __attribute__ ((target_clones ("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
 #define ORVELL_LANE_CLONES
#endif

namespace TWK
{

const double OrvellDsp::componentTable[51] = {
    0.0,
    // R by impedance: "500 Ohm", "600 Ohm"
    500.0, 600.0,
    // C1 by low cut: "Off", "50 CPS" ... "2000 CPS"
    1e-4, 5.13e-6, 4.13e-6, 3.13e-6, 2.13e-6, 1.13e-6, 6.3e-7, 3.8e-7, 2.6e-7, 1.9e-7, 1.3e-7,
    0.0,
    // L1 by low cut
    15.6, 0.8, 0.5, 0.39, 0.26, 0.16, 0.08, 0.052, 0.039, 0.026, 0.02,
    0.0,
    // C2 by high cut: "1.5 KCS" ... "15 KCS", "Off"
    4e-7, 3.3e-7, 2.2e-7, 1.5e-7, 1.066e-7, 1e-7, 7.5e-8, 6.8e-8, 5e-8, 3.9e-8, 7.7e-10,
    0.0,
    // L2 by high cut
    0.08, 0.052, 0.034, 0.025, 0.02, 0.016, 0.013, 0.01, 0.008, 0.0065, 0.001,
    0.0
};

namespace
{
    constexpr double pi = 3.141592653589793238462643383279502884;
    constexpr double fadeSeconds = 0.05;
    constexpr double smootherSeconds = 0.05;
    constexpr double bilinearMatchHz = 2000.0;
    constexpr int defaultLowCut = 0, defaultHiCut = 10, defaultImpedance = 0;

    constexpr int resistanceColumn = 1, c1Column = 3, l1Column = 15, c2Column = 27, l2Column = 39;

    // Samples per pass of the block loop; the working storage of a pass lives on the stack.
    constexpr int chunkLength = 64;
    constexpr int historyLength = OrvellDsp::upsamplerTaps - 1;
    constexpr int samplesPerUpsamplerGroup = 4;

    using Lanes = double __attribute__ ((vector_size (4 * sizeof (double))));
    using LaneBits = long long __attribute__ ((vector_size (4 * sizeof (double))));

    constexpr LaneBits fadedInLanes = { 1, 1, 3, 3 };      // shuffle: each channel's fading-in lane
    constexpr LaneBits fadingOutLanes = { -1, 0, -1, 0 };  // mask: keep the fading-out lanes only

    //==============================================================================================
    int choiceIndex (float rawValue, int highest) noexcept
    {
        if (! (rawValue >= 1.0f))       // also a NaN
            return 0;

        if (rawValue >= (float) highest)
            return highest;

        return (int) rawValue;
    }

    /** Stable, and allocates nothing (std::stable_sort may ask for a buffer). */
    void sortByMagnitude (RootList& roots) noexcept
    {
        for (size_t i = 1; i < roots.size(); ++i)
        {
            const auto root = roots[i];
            auto j = i;

            for (; j > 0 && compareRootMagnitude (root, roots[j - 1]); --j)
                roots[j] = roots[j - 1];

            roots[j] = root;
        }
    }

    /** Complex roots first, each with the one that follows it (its conjugate), then the real ones;
        both groups keep the sorted order. ordered must have the capacity of sorted. */
    void pairRoots (const RootList& sorted, RootList& ordered) noexcept
    {
        ordered.clear();

        for (size_t i = 0; i < sorted.size(); ++i)
        {
            if (sorted[i].imag() == 0.0)
                continue;

            ordered.push_back (sorted[i]);

            if (i + 1 < sorted.size())
                ordered.push_back (sorted[++i]);
        }

        for (const auto& root : sorted)
            if (root.imag() == 0.0)
                ordered.push_back (root);
    }

    /** s2 s^2 + s1 s + s0 */
    struct Quadratic
    {
        double s2, s1, s0;
    };

    /** gain times the product of (s - root) over entries first and first + 1 of roots, as far as
        they exist; real parts only. */
    Quadratic quadraticFromRoots (const RootList& roots, size_t first, double gain) noexcept
    {
        if (first + 1 < roots.size())
        {
            const auto r1 = roots[first], r2 = roots[first + 1];
            return { gain, -gain * (r1.real() + r2.real()),
                     gain * (r1.real() * r2.real() - r1.imag() * r2.imag()) };
        }

        if (first < roots.size())
            return { 0.0, gain, -gain * roots[first].real() };

        return { 0.0, 0.0, gain };
    }

    /** The analog section num(s) / den(s) with s = k (1 - z^-1) / (1 + z^-1). */
    OrvellDsp::Section bilinear (const Quadratic& num, const Quadratic& den, double k) noexcept
    {
        const double J = num.s2, L = num.s1, K0 = num.s0;
        const double P = den.s2, O = den.s1, Q0 = den.s0;
        const double kk = k * k;
        double a0, b0, b1, b2, a1, a2;

        if (J != 0.0 || P != 0.0)
        {
            a0 = P * kk + O * k + Q0;
            b0 = J * kk + L * k + K0;
            b1 = 2.0 * (K0 - J * kk);
            b2 = J * kk - L * k + K0;
            a1 = 2.0 * (Q0 - P * kk);
            a2 = P * kk - O * k + Q0;
        }
        else if (L != 0.0 || O != 0.0)
        {
            a0 = O * k + Q0;
            b0 = K0 + L * k;
            b1 = K0 - L * k;
            a1 = Q0 - O * k;
            b2 = a2 = 0.0;
        }
        else
        {
            a0 = Q0;
            b0 = K0;
            b1 = a1 = b2 = a2 = 0.0;
        }

        const double r = 1.0 / a0;
        return { b0 * r, b1 * r, a1 * r, b2 * r, a2 * r };
    }

    //==============================================================================================
    /** Dolph-Chebyshev window of order N, 72 dB side lobes, 1 at its centre; 0 beyond N. */
    class ChebyshevWindow
    {
    public:
        explicit ChebyshevWindow (int order) : N (order), x0 (std::cosh (acoshOfRipple / order))
        {
            centreSum = sumOfTerms (0, false);
        }

        double operator() (int n) const
        {
            if (n > N)
                return 0.0;

            return (1.0 + twiceRipple * sumOfTerms (n, true)) / (1.0 + twiceRipple * centreSum);
        }

    private:
        static constexpr double acoshOfRipple = 8.982453499564576;  // acosh (10^3.6)
        static constexpr double twiceRipple = 0.0005023772863019159; // 2 * 10^-3.6

        double chebyshev (double v) const
        {
            if (std::abs (v) <= 1.0)
                return std::cos (N * std::acos (v));

            return std::cosh (N * std::log (v + std::sqrt (v * v - 1.0)));
        }

        double sumOfTerms (int n, bool withPhase) const
        {
            double sum = 0.0;

            for (int k = 1; k <= N / 2; ++k)
            {
                const double term = chebyshev (x0 * std::cos (k * pi / (N + 1)));
                sum += withPhase ? term * std::cos (2.0 * pi * k * (n - N / 2) / (N + 1)) : term;
            }

            return sum;
        }

        int N;
        double x0;
        double centreSum = 0.0;
    };

    //==============================================================================================
    /** What the lane loop needs for one pass over one pair of channels. */
    struct PairPass
    {
        int numSamples;
        int oversampling;
        const double* signal[2];        // per channel: historyLength samples, then the new ones
        const double* fade;             // crossfade position per oversampled step
        int takeUpStep;                 // the step that takes the pending set up, or -1
        const double (*taps)[OrvellDsp::maxOversampling];
        const OrvellDsp::CoefficientSet* current;
        const OrvellDsp::CoefficientSet* next;
        const OrvellDsp::CoefficientSet* pending;
        double* filtered[2];            // per channel: the crossfaded sub-sample 0 per input sample
    };

    /** Lanes 0 and 2 hold the fading-out cascade of the two channels, lanes 1 and 3 the fading-in
        one: s1 and s2 per section. */
    struct PairState
    {
        Lanes s1[OrvellDsp::numSections];
        Lanes s2[OrvellDsp::numSections];
    };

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

    /** Clears a cascade whose state is no longer finite (after a NaN or infinite input), so that
        the output recovers once the bad sample has left the upsampler. */
    void resetIfNotFinite (OrvellDsp::FilterState& state, int channel) noexcept
    {
        bool finite = true;

        for (int i = 0; i < OrvellDsp::numSections; ++i)
            finite = finite && std::isfinite (state[i][channel][0]) && std::isfinite (state[i][channel][1]);

        if (! finite)
            for (int i = 0; i < OrvellDsp::numSections; ++i)
                state[i][channel][0] = state[i][channel][1] = 0.0;
    }

    /** Subnormal arithmetic is many times slower; the decaying tails of the filters would reach it
        after a loud passage. Flushes such values to zero while the block loop runs. */
    class ScopedFlushDenormals
    {
    public:
       #if defined(__SSE__)
        ScopedFlushDenormals() noexcept : previous (_mm_getcsr()) { _mm_setcsr (previous | flushToZero | denormalsAreZero); }
        ~ScopedFlushDenormals() { _mm_setcsr (previous); }

    private:
        static constexpr unsigned flushToZero = 0x8000, denormalsAreZero = 0x0040;
        unsigned previous;
       #endif
    };
} // namespace

//==================================================================================================
OrvellDsp::OrvellDsp (BaseProcessor* owner)
    : BaseDsp (owner),
      historyBuffer (std::make_unique<DelayBuffer>()),
      dryDelay (std::make_unique<DelayBuffer>())
{
    latencySamples = dryDelayLength;

    zeros.reserve (3);
    orderedZeros.reserve (3);
    poles.reserve (6);
    orderedPoles.reserve (6);
}

OrvellDsp::~OrvellDsp()
{
    historyBuffer.reset();
    dryDelay.reset();
}

//==================================================================================================
void OrvellDsp::prepare (double newSampleRate, int newBlockSize, int newNumInputs, int newNumOutputs)
{
    if (newSampleRate != sampleRate || newBlockSize != blockSize
        || newNumInputs != numInputs || newNumOutputs != numOutputs)
        adoptFormat (newSampleRate, newBlockSize, newNumInputs, newNumOutputs);

    powerMix = powerMixTarget;
    historyBuffer->clear();
    dryDelay->clear();
    std::fill (&currentState[0][0][0], &currentState[0][0][0] + sizeof (FilterState) / sizeof (double), 0.0);
    std::fill (&nextState[0][0][0], &nextState[0][0][0] + sizeof (FilterState) / sizeof (double), 0.0);
    currentCoefficients = pendingCoefficients;
    nextCoefficients = pendingCoefficients;
    crossfadePosition = 1.0;
    newCoefficientsPending = true;
}

void OrvellDsp::adoptFormat (double newSampleRate, int newBlockSize, int newNumInputs, int newNumOutputs)
{
    blockSize = newBlockSize;
    sampleRate = newSampleRate;
    numInputs = newNumInputs;
    numOutputs = newNumOutputs;

    smoothingCoefficient = 1.0 - std::exp (-1.0 / (smootherSeconds * sampleRate));
    oversampling = sampleRate < 50000.0 ? 4 : (sampleRate < 100000.0 ? 2 : 1);
    crossfadeIncrement = 1.0 / (fadeSeconds * sampleRate * oversampling);
    designUpsampler();

    const int channels = numActiveChannels();
    DelayBuffer::resize (historyBuffer, channels, upsamplerTaps);
    DelayBuffer::resize (dryDelay, channels, dryDelayLength);

    powerOn = true;
    powerMixTarget = 1.0;
    lowCutIndex = defaultLowCut;
    hiCutIndex = defaultHiCut;
    impedanceIndex = defaultImpedance;
    designFilter (lowCutIndex, hiCutIndex, impedanceIndex);
}

int OrvellDsp::numActiveChannels() const noexcept
{
    return std::clamp (std::min (numInputs, numOutputs), 0, maxChannels);
}

void OrvellDsp::designUpsampler()
{
    // Zero-stuffing by os followed by one windowed-sinc prototype of length 32 os + 1, evaluated
    // only where the stuffed input is not zero: phase p, tap j is prototype tap j os + p.
    const int os = oversampling;
    const double cutoff = os > 1 ? 0.95 * pi / os : pi;
    const double gain = os * cutoff / pi;
    const int N = 32 * os;
    const double centre = N / 2;
    const ChebyshevWindow window (N);

    for (int p = 0; p < maxOversampling; ++p)
    {
        for (int j = 0; j < upsamplerTaps; ++j)
        {
            double coefficient = 0.0;

            if (p < os)
            {
                const int n = j * os + p;
                const double x = (n - centre) * cutoff;
                const double sinc = std::abs (x) <= 0x1p-52 ? 1.0 : std::sin (x) / x;
                coefficient = sinc * gain * window (n);
                upsamplerCoefficients[p][j] = coefficient;
            }

            upsamplerTapsByPhase[j][p] = coefficient;
        }
    }
}

//==================================================================================================
void OrvellDsp::designFilter (int lowCut, int hiCut, int impedance)
{
    const double R = componentTable[resistanceColumn + impedance];
    const double C1 = componentTable[c1Column + lowCut];
    const double L1 = componentTable[l1Column + lowCut];
    const double C2 = componentTable[c2Column + hiCut];
    const double L2 = componentTable[l2Column + hiCut];

    // Voltage transfer N(s) / D(s) of the ladder, ascending powers of s.
    const double numerator[] = { 0.0, 0.0, 0.0, R * C1 * C1 * L1 };
    const double denominator[] = {
        1.0,
        (2.0 * C1 + C2) * R,
        2.0 * C1 * L1 + (C1 * C2 + C1 * C1) * R * R + (2.0 * C1 + C2) * L2,
        2.0 * R * C1 * (C1 + C2) * (L1 + L2),
        2.0 * C1 * (C1 + C2) * L1 * L2 + R * R * C1 * C1 * C2 * (L1 + L2) + C1 * C2 * L2 * L2,
        R * C1 * C1 * C2 * L2 * (2.0 * L1 + L2),
        L1 * L2 * L2 * C1 * C1 * C2
    };

    const double rN = findPolynomialRoots (numerator, zeros, zeroFinder);

    if (! zeroFinder.converged())
        return;

    const double rD = findPolynomialRoots (denominator, poles, poleFinder);

    if (! poleFinder.converged())
        return;

    // The matched termination halves the pass-band gain; the factor 2 restores unity.
    const double K = (rD / rN) * ((R + R) / R);
    const double sectionGain = std::pow (K, 1.0 / numSections);

    sortByMagnitude (zeros);
    sortByMagnitude (poles);
    pairRoots (zeros, orderedZeros);
    pairRoots (poles, orderedPoles);

    // Prewarped so that the transform is exact at 2 kHz (or just below the Nyquist frequency).
    const double fo = sampleRate * oversampling;
    const double F = std::min (0.995 * fo * 0.5, bilinearMatchHz);
    const double k = 2.0 * pi * F / std::tan (pi * F / fo);

    for (size_t i = 0; i < (size_t) numSections; ++i)
        pendingCoefficients[i] = bilinear (quadraticFromRoots (orderedZeros, 2 * i, sectionGain),
                                           quadraticFromRoots (orderedPoles, 2 * i, 1.0), k);

    newCoefficientsPending = true;
}

//==================================================================================================
void OrvellDsp::setParameter (int index, float rawValue)
{
    switch (index)
    {
        case powerParameter:
            powerOn = rawValue > 0.5f;
            powerMixTarget = powerOn ? 1.0 : 0.0;
            return;

        case lowCutParameter:    lowCutIndex = choiceIndex (rawValue, numLowCutChoices - 1); break;
        case hiCutParameter:     hiCutIndex = choiceIndex (rawValue, numHiCutChoices - 1); break;
        case impedanceParameter: impedanceIndex = choiceIndex (rawValue, numImpedanceChoices - 1); break;
        default:                 return;
    }

    designFilter (lowCutIndex, hiCutIndex, impedanceIndex);
}

//==================================================================================================
void OrvellDsp::process (int numSamples, const float* const* inputs, float* const* outputs)
{
    processBlock (numSamples, inputs, outputs);
}

void OrvellDsp::process (int numSamples, const double* const* inputs, double* const* outputs)
{
    processBlock (numSamples, inputs, outputs);
}

void OrvellDsp::processBypassed (int numSamples, const float* const* inputs, float* const* outputs)
{
    processDryBlock (numSamples, inputs, outputs);
}

void OrvellDsp::processBypassed (int numSamples, const double* const* inputs, double* const* outputs)
{
    processDryBlock (numSamples, inputs, outputs);
}

template <typename Sample>
void OrvellDsp::processDryBlock (int numSamples, const Sample* const* inputs, Sample* const* outputs)
{
    const int channels = numActiveChannels();

    if (channels < 1 || numSamples < 1)
        return;

    for (int c = 0; c < channels; ++c)
    {
        const Sample* in = inputs[c];
        Sample* out = outputs[c];

        for (int n = 0; n < numSamples; ++n)
            out[n] = (Sample) dryDelay->pushAndReadDelayed (c, (double) in[n]);
    }
}

template <typename Sample>
void OrvellDsp::processBlock (int numSamples, const Sample* const* inputs, Sample* const* outputs)
{
    if (numSamples <= 0)
        return;

    const ScopedFlushDenormals flushDenormals;
    const int channels = numActiveChannels();
    const int os = oversampling;
    bool pendingWaiting = newCoefficientsPending;

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int length = std::min (chunkLength, numSamples - start);

        // The power smoother and the crossfade are shared by all channels: step them first.
        double mix[chunkLength];
        double fade[chunkLength * maxOversampling];
        int takeUpStep = -1;

        // Both are serial chains of a few cycles per step, which the processor cannot overlap
        // with the filtering that follows them. Once a step leaves one unchanged, every later step
        // of this chunk would too (nothing else moves it), so the rest of the chunk is filled.
        for (int n = 0; n < length; ++n)
        {
            const double stepped = powerMix + (powerMixTarget - powerMix) * smoothingCoefficient;

            if (stepped == powerMix)
            {
                std::fill (mix + n, mix + length, powerMix);
                break;
            }

            mix[n] = powerMix = stepped;
        }

        for (int step = 0; step < length * os; ++step)
        {
            const double stepped = std::min (crossfadePosition + crossfadeIncrement, 1.0);

            if (stepped == crossfadePosition && ! pendingWaiting)
            {
                std::fill (fade + step, fade + length * os, crossfadePosition);
                break;
            }

            crossfadePosition = stepped;

            if (crossfadePosition >= 1.0 && pendingWaiting)
            {
                pendingWaiting = false;
                newCoefficientsPending = false;
                crossfadePosition = 0.0;
                takeUpStep = step;
            }

            fade[step] = crossfadePosition;
        }

        for (int first = 0; first < channels; first += 2)
        {
            const int pairSize = std::min (2, channels - first);
            alignas (32) double signal[2][historyLength + chunkLength + samplesPerUpsamplerGroup] = {};
            double dry[2][chunkLength];
            double filtered[2][chunkLength];
            PairState state;

            for (int ch = 0; ch < pairSize; ++ch)
            {
                const int c = first + ch;
                const Sample* in = inputs[c] + start;
                std::copy (historyBuffer->recentHistory (c), historyBuffer->recentHistory (c) + historyLength, signal[ch]);

                double* x = signal[ch] + historyLength;

                for (int n = 0; n < length; ++n)
                    x[n] = (double) in[n];

                dryDelay->pushBlock (c, x, dry[ch], length);
                historyBuffer->pushBlock (c, x, length);
            }

            const int second = pairSize > 1 ? first + 1 : first;

            for (int i = 0; i < numSections; ++i)
            {
                state.s1[i] = Lanes { currentState[i][first][0], nextState[i][first][0], currentState[i][second][0], nextState[i][second][0] };
                state.s2[i] = Lanes { currentState[i][first][1], nextState[i][first][1], currentState[i][second][1], nextState[i][second][1] };
            }

            const PairPass pass { length, os, { signal[0], signal[1] }, fade, takeUpStep, upsamplerTapsByPhase,
                                  &currentCoefficients, &nextCoefficients, &pendingCoefficients,
                                  { filtered[0], filtered[1] } };
            filterPair (pass, state);

            for (int ch = 0; ch < pairSize; ++ch)
            {
                const int c = first + ch;

                for (int i = 0; i < numSections; ++i)
                {
                    currentState[i][c][0] = state.s1[i][2 * ch];
                    currentState[i][c][1] = state.s2[i][2 * ch];
                    nextState[i][c][0] = state.s1[i][2 * ch + 1];
                    nextState[i][c][1] = state.s2[i][2 * ch + 1];
                }

                resetIfNotFinite (currentState, c);
                resetIfNotFinite (nextState, c);

                Sample* out = outputs[c] + start;

                for (int n = 0; n < length; ++n)
                    out[n] = (Sample) (dry[ch][n] + (filtered[ch][n] - dry[ch][n]) * mix[n]);
            }
        }

        if (takeUpStep >= 0)
        {
            currentCoefficients = nextCoefficients;
            nextCoefficients = pendingCoefficients;
        }
    }
}

} // namespace TWK
