#pragma once

#include "dsp/OrvellDsp.h"

namespace TWK::LaneLoop
{

/** Input samples before the new ones that the upsampler reads. */
constexpr int historyLength = OrvellDsp::upsamplerTaps - 1;

/** The upsampler's delay in input samples: its centre tap. */
constexpr int upsamplerDelay = historyLength / 2;

/** The most input samples and the most oversampled steps that one pass takes: 512 steps at
    every factor, which spreads the cost of filling and draining the cascades' pipeline (see
    LaneLoop.cpp) over as many steps at 1x as at 2x and 4x. */
constexpr int maxPassSamples = 512;
constexpr int maxPassSteps = 512;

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
    const double* dry[2];           // per channel: the input delayed by dryDelayLength
    const double* mix;              // the power switch's weight of the filtered signal per input sample
    double* output[2];              // per channel
};

/** Upsamples both channels of a pass and runs the cascades of each on every oversampled step,
    taking the pending set up at takeUpStep, and mixes the crossfaded sub-sample 0 of every input
    sample with the dry signal into the output. While settled (fade null: the position is 1 and nothing is pending) only the next
    cascade runs: the current one has weight 0, and the next take-up replaces its state. */
void filterPair (const PairPass& pass) noexcept;

} // namespace TWK::LaneLoop
