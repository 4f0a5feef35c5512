#pragma once

#include "dsp/OrvellDsp.h"

namespace TWK::LaneLoop
{

/** Input samples before the new ones that the upsampler reads. */
constexpr int historyLength = OrvellDsp::upsamplerTaps - 1;

/** The upsampler's delay in input samples: its centre tap. */
constexpr int upsamplerDelay = historyLength / 2;

/** The most input samples and the most oversampled steps that one pass takes: 256 input samples
    at 4x, 512 at 2x and 1x. What a pass costs whatever its length (filling and draining the
    cascades' pipeline, see LaneLoop.cpp, the upsampler's first group, copying the histories)
    weighs less the longer it is; its working storage lives on the stack, 75 to 95 KB per
    process call depending on the processor's build. */
constexpr int maxPassSamples = 512;
constexpr int maxPassSteps = 1024;

/** Input samples per pass at the factor os. */
constexpr int passLength (int os) noexcept { return maxPassSteps / os < maxPassSamples ? maxPassSteps / os : maxPassSamples; }

/** Input samples beyond the end of a pass that the upsampler reads; it works in groups of up to
    this many, and the steps it computes past the end are dropped. */
constexpr int readAhead = 8;

/** Doubles in one vector of the upsampler: interleaved pairs of left and right, one pair per
    oversampled step. */
constexpr int upsamplerLanes = 8;

/** The upsampler's taps as the lane loop reads them: per tap, one coefficient per lane, the one
    of the phase that the lane's step belongs to. */
using UpsamplerLanes = double[OrvellDsp::upsamplerTaps][upsamplerLanes];

/** Lays phases (rows 0 to os - 1) out for the factor os. */
void layOutUpsampler (const double (&phases)[OrvellDsp::maxOversampling][OrvellDsp::upsamplerTaps], int os,
                      UpsamplerLanes& lanes) noexcept;

/** What the lane loop needs for one pass over one pair of channels. */
struct PairPass
{
    int numSamples;                 // at most passLength (oversampling)
    int oversampling;
    const double* signal[2];        // per channel: historyLength samples, the new ones, readAhead more
    const double* fade;             // crossfade position per oversampled step; null while settled
    int takeUpStep;                 // the step that takes the pending set up, or -1
    const UpsamplerLanes* upsampler;
    const OrvellDsp::CoefficientSet* current;
    const OrvellDsp::CoefficientSet* next;
    const OrvellDsp::CoefficientSet* pending;
    OrvellDsp::FilterState* currentState;
    OrvellDsp::FilterState* nextState;
    int channel;                    // the first channel of the pair in the states
    int numChannels;                // 1 or 2
    double* filtered[2];            // per channel, both also for a single one
};

/** Upsamples both channels of a pass, runs the cascades of each on every oversampled step,
    taking the pending set up at takeUpStep, and writes the crossfaded sub-sample 0 of every input
    sample into filtered. While settled (fade null: the position is 1 and nothing is pending) only
    the next cascade runs: the current one has weight 0, and the next take-up replaces its state. */
void filterPair (const PairPass& pass) noexcept;

/** One channel's output: the dry signal crossfaded to the filtered one by the power switch's
    mix, which is mix[n] per sample, or restingMix throughout where mix is null. */
void mixOutput (const double* dry, const double* filtered, const double* mix, double restingMix,
                float* output, int numSamples) noexcept;
void mixOutput (const double* dry, const double* filtered, const double* mix, double restingMix,
                double* output, int numSamples) noexcept;

} // namespace TWK::LaneLoop
