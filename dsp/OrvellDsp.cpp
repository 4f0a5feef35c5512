#include "dsp/OrvellDsp.h"

#include "dsp/DesignCache.h"
#include "dsp/LadderDesign.h"
#include "dsp/LaneLoop.h"
#include "dsp/ScopedFlushDenormals.h"
#include "dsp/TargetClones.h"
#include "dsp/UpsamplerDesign.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace TWK
{

namespace
{
    constexpr double fadeSeconds = 0.05;
    constexpr double smootherSeconds = 0.05;
    constexpr int defaultLowCut = 0, defaultHiCut = 10, defaultImpedance = 0;

    // The working storage of a pass of the block loop lives on the stack.
    constexpr int chunkLength = LaneLoop::maxPassSamples;
    constexpr int chunkSteps = LaneLoop::maxPassSteps;

    //==============================================================================================
    int choiceIndex (float rawValue, int highest) noexcept
    {
        if (! (rawValue >= 1.0f))       // also a NaN
            return 0;

        if (rawValue >= (float) highest)
            return highest;

        return (int) rawValue;
    }

    /** How many steps of the crossfade from position on stay inside position's binade, below 1,
        each adding the same increment rounded to that binade's spacing (which it writes into
        roundedIncrement); 0 where that does not hold. */
    int stepsInsideBinade (double position, double increment, double& roundedIncrement) noexcept
    {
        if (! (position > 0.0 && position < 1.0 && increment > 0.0))
            return 0;

        int exponent = 0;
        std::frexp (position, &exponent);       // position lies in [2^(exponent - 1), 2^exponent)
        const double binadeEnd = std::ldexp (1.0, exponent);

        // An increment halfway between two multiples of the spacing rounds to even: the rounded
        // increment then depends on the position.
        const double inSpacings = std::ldexp (increment, std::numeric_limits<double>::digits - exponent);

        if (inSpacings - std::floor (inSpacings) == 0.5)
            return 0;

        const double stepped = position + increment;

        if (! (stepped < binadeEnd))
            return 0;

        roundedIncrement = stepped - position;
        int run = (int) std::min ((binadeEnd - position) / roundedIncrement, 1.0e6);

        while (run > 0 && ! (position + run * roundedIncrement < binadeEnd))
            --run;

        return run;
    }

    // 80 dB above full scale: no bus carries audio this loud.
    constexpr double loudestSignal = 1.0e4;

    /** What the filters take for an input sample. One beyond the loudest signal, or not a number
        at all, is a fault upstream: a single one would ring in the slowest poles for seconds, so
        the filters take silence for it. The dry path passes it on as it came. */
    [[gnu::always_inline]] inline double filterInput (double x) noexcept
    {
        return std::abs (x) <= loudestSignal ? x : 0.0;
    }

    /** One pass over a channel's new samples, built for the processor it runs on: each sample
        goes unchanged to the dry path, and through the input guard to the filters. */
    template <typename Sample>
    [[gnu::always_inline]] inline void takeInput (const Sample* in, double* raw, double* x, int numSamples) noexcept
    {
        for (int n = 0; n < numSamples; ++n)
        {
            const double v = (double) in[n];
            raw[n] = v;
            x[n] = filterInput (v);
        }
    }

    ORVELL_TARGET_CLONES void takeInput (const float* in, double* raw, double* x, int n) noexcept { takeInput<float> (in, raw, x, n); }
    ORVELL_TARGET_CLONES void takeInput (const double* in, double* raw, double* x, int n) noexcept { takeInput<double> (in, raw, x, n); }
} // namespace

//==================================================================================================
OrvellDsp::OrvellDsp (BaseProcessor* owner)
    : BaseDsp (owner),
      historyBuffer (std::make_unique<DelayBuffer>()),
      dryDelay (std::make_unique<DelayBuffer>()),
      designCache (std::make_unique<DesignCache>())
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
    nextStart = Start::afterPrepare;
}

void OrvellDsp::adoptFormat (double newSampleRate, int newBlockSize, int newNumInputs, int newNumOutputs)
{
    // Choices that arrived while the filters did not run are kept: after a prepare at rate 0,
    // which the processor counts as none, nobody sends them again.
    const bool keepChoices = ! filtersRunAt (sampleRate);

    blockSize = newBlockSize;
    sampleRate = newSampleRate;
    numInputs = newNumInputs;
    numOutputs = newNumOutputs;

    const int channels = numActiveChannels();
    DelayBuffer::resize (historyBuffer, channels, upsamplerTaps);
    DelayBuffer::resize (dryDelay, channels, dryDelayLength);

    // Nothing is derived from a rate the filters do not run at: what was derived stays finite.
    if (! filtersRunAt (sampleRate))
        return;

    smoothingCoefficient = 1.0 - std::exp (-1.0 / (smootherSeconds * sampleRate));
    oversampling = sampleRate < 50000.0 ? 4 : (sampleRate < 100000.0 ? 2 : 1);
    crossfadeIncrement = 1.0 / (fadeSeconds * sampleRate * oversampling);
    designCache->setSectionRate (sampleRate * oversampling);
    designUpsampler();

    if (! keepChoices)
    {
        powerOn = true;
        powerMixTarget = 1.0;
        lowCutIndex = defaultLowCut;
        hiCutIndex = defaultHiCut;
        impedanceIndex = defaultImpedance;
    }

    designFilter (lowCutIndex, hiCutIndex, impedanceIndex);
}

int OrvellDsp::numActiveChannels() const noexcept
{
    return std::clamp (std::min (numInputs, numOutputs), 0, maxChannels);
}

void OrvellDsp::startFromRest() noexcept
{
    // No output of the filters has been heard since the history was cleared or the bypass began,
    // so there is nothing to fade from: the design in force (the one the parameter push of this
    // block brought) runs from rest. After a prepare the power switch is in force from the first
    // sample too; after a bypass the output glides from the dry signal that the host heard, as the
    // power switch glides. Later designs fade in as usual.
    std::fill (&currentState[0][0][0], &currentState[0][0][0] + sizeof (FilterState) / sizeof (double), 0.0);
    std::fill (&nextState[0][0][0], &nextState[0][0][0] + sizeof (FilterState) / sizeof (double), 0.0);

    if (newCoefficientsPending)
        nextCoefficients = pendingCoefficients;

    currentCoefficients = nextCoefficients;
    newCoefficientsPending = false;
    crossfadePosition = 1.0;
    powerMix = nextStart == Start::afterBypass ? 0.0 : powerMixTarget;
    nextStart = Start::carryOn;
}

void OrvellDsp::designUpsampler()
{
    static_assert (std::extent_v<decltype (upsamplerLanes), 1> == LaneLoop::upsamplerLanes);
    UpsamplerDesign::designPhases (oversampling, upsamplerCoefficients);
    LaneLoop::layOutUpsampler (upsamplerCoefficients, oversampling, upsamplerLanes);
}

//==================================================================================================
void OrvellDsp::designFilter (int lowCut, int hiCut, int impedance)
{
    if (! filtersRunAt (sampleRate))
        return;

    if (const auto* known = designCache->find (lowCut, hiCut, impedance))
        pendingCoefficients = *known;
    else if (solveDesign (lowCut, hiCut, impedance, pendingCoefficients))
        designCache->store (lowCut, hiCut, impedance, pendingCoefficients);
    else
        return;

    newCoefficientsPending = true;
}

bool OrvellDsp::solveDesign (int lowCut, int hiCut, int impedance, CoefficientSet& design)
{
    const auto parts = LadderDesign::componentsFor (lowCut, hiCut, impedance);
    const auto ladder = LadderDesign::transferFunction (parts);

    const double rN = findPolynomialRoots (ladder.numerator, zeros, zeroFinder);

    if (! zeroFinder.converged())
        return false;

    const double rD = findPolynomialRoots (ladder.denominator, poles, poleFinder);

    if (! poleFinder.converged())
        return false;

    // The matched termination halves the pass-band gain; the factor 2 restores unity.
    const double K = (rD / rN) * ((parts.R + parts.R) / parts.R);
    const double sectionGain = std::pow (K, 1.0 / numSections);

    LadderDesign::sortByMagnitude (zeros);
    LadderDesign::sortByMagnitude (poles);
    LadderDesign::pairRoots (zeros, orderedZeros);
    LadderDesign::pairRoots (poles, orderedPoles);

    const double k = LadderDesign::bilinearConstant (sampleRate * oversampling);

    for (size_t i = 0; i < (size_t) numSections; ++i)
        design[i] = LadderDesign::bilinear (LadderDesign::quadraticFromRoots (orderedZeros, 2 * i, sectionGain),
                                            LadderDesign::quadraticFromRoots (orderedPoles, 2 * i, 1.0), k);

    return true;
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

    // The upsampler's history follows the input, so that the filters have the recent signal
    // when the bypass ends.
    for (int c = 0; c < channels; ++c)
    {
        const Sample* in = inputs[c];
        Sample* out = outputs[c];

        for (int n = 0; n < numSamples; ++n)
        {
            const double x = (double) in[n];
            historyBuffer->push (c, filterInput (x));
            out[n] = (Sample) dryDelay->pushAndReadDelayed (c, x);
        }
    }

    nextStart = Start::afterBypass;
}

const double* OrvellDsp::stepPowerMix (double* mix, int length) noexcept
{
    // A serial chain of a few cycles per sample. A step that leaves the mix unchanged leaves it so
    // for good (nothing else moves it): the rest of the pass is filled, and a pass that starts at
    // rest needs no mix of its own.
    for (int n = 0; n < length; ++n)
    {
        const double stepped = powerMix + (powerMixTarget - powerMix) * smoothingCoefficient;

        if (stepped == powerMix)
        {
            if (n == 0)
                return nullptr;

            std::fill (mix + n, mix + length, powerMix);
            break;
        }

        mix[n] = powerMix = stepped;
    }

    return mix;
}

ORVELL_TARGET_CLONES
int OrvellDsp::stepCrossfade (double* fade, int numSteps, bool& pendingWaiting) noexcept
{
    double position = crossfadePosition;
    const double increment = crossfadeIncrement;
    int takeUpStep = -1;

    for (int step = 0; step < numSteps;)
    {
        if (position >= 1.0 && ! pendingWaiting)
        {
            std::fill (fade + step, fade + numSteps, position);
            break;
        }

        // Each step is a rounded add, a serial chain as long as the fade. Inside one binade of
        // the position, though, every add rounds the increment alike, so a run of steps that
        // stays inside it is the position plus a multiple of one rounded increment: exact, and
        // written without the chain.
        double roundedIncrement = 0.0;
        const int run = std::min (stepsInsideBinade (position, increment, roundedIncrement), numSteps - step);

        for (int k = 1; k <= run; ++k)
            fade[step + k - 1] = position + k * roundedIncrement;

        if (run > 0)
        {
            position = fade[step + run - 1];
            step += run;
            continue;
        }

        position = std::min (position + increment, 1.0);

        if (position >= 1.0 && pendingWaiting)
        {
            pendingWaiting = false;
            newCoefficientsPending = false;
            position = 0.0;
            takeUpStep = step;
        }

        fade[step++] = position;
    }

    crossfadePosition = position;
    return takeUpStep;
}

template <typename Sample>
void OrvellDsp::processBlock (int numSamples, const Sample* const* inputs, Sample* const* outputs)
{
    if (numSamples <= 0)
        return;

    if (! filtersRunAt (sampleRate))
    {
        processDryBlock (numSamples, inputs, outputs);
        return;
    }

    if (nextStart != Start::carryOn)
        startFromRest();

    const ScopedFlushDenormals flushDenormals;
    const int channels = numActiveChannels();
    bool pendingWaiting = newCoefficientsPending;
    const int passLength = LaneLoop::passLength (oversampling);

    for (int start = 0; start < numSamples; start += passLength)
    {
        const int length = std::min (passLength, numSamples - start);

        // The power smoother and the crossfade are shared by all channels: step them first.
        // Settled, the crossfade stays at 1 and needs no steps.
        double mixes[chunkLength];
        double fade[chunkSteps];
        const double* mix = stepPowerMix (mixes, length);
        const bool settled = crossfadePosition >= 1.0 && ! pendingWaiting;
        const int takeUpStep = settled ? -1 : stepCrossfade (fade, length * oversampling, pendingWaiting);

        for (int first = 0; first < channels; first += 2)
        {
            const int pairSize = std::min (2, channels - first);
            double signal[2][LaneLoop::historyLength + chunkLength + LaneLoop::readAhead];
            // Per channel: the last dryDelayLength input samples before the pass, then the pass's
            // own, so that the dry signal is read in place, delayed.
            double input[2][OrvellDsp::dryDelayLength + chunkLength];
            double filtered[2][chunkLength];

            for (int ch = 0; ch < 2; ++ch)
            {
                const int c = first + ch;
                double* x = signal[ch] + LaneLoop::historyLength;
                std::fill (x + length, x + length + LaneLoop::readAhead, 0.0);

                if (ch >= pairSize)
                {
                    std::fill (signal[ch], x + length, 0.0);
                    continue;
                }

                std::copy (historyBuffer->recentHistory (c), historyBuffer->recentHistory (c) + LaneLoop::historyLength, signal[ch]);
                std::copy (dryDelay->lastSamples (c), dryDelay->lastSamples (c) + dryDelayLength, input[ch]);
                takeInput (inputs[c] + start, input[ch] + dryDelayLength, x, length);
                dryDelay->pushBlock (c, input[ch] + dryDelayLength, length);
                historyBuffer->pushBlock (c, x, length);
            }

            const LaneLoop::PairPass pass { length, oversampling, { signal[0], signal[1] },
                                            settled ? nullptr : fade, takeUpStep, &upsamplerLanes,
                                            &currentCoefficients, &nextCoefficients, &pendingCoefficients,
                                            &currentState, &nextState, first, pairSize, { filtered[0], filtered[1] } };
            LaneLoop::filterPair (pass);

            for (int ch = 0; ch < pairSize; ++ch)
                LaneLoop::mixOutput (input[ch], filtered[ch], mix, powerMix, outputs[first + ch] + start, length);
        }

        if (takeUpStep >= 0)
        {
            currentCoefficients = nextCoefficients;
            nextCoefficients = pendingCoefficients;
        }
    }
}

} // namespace TWK
