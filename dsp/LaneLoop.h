#pragma once

#include "dsp/OrvellDsp.h"

namespace TWK::LaneLoop
{

/** Input samples before the new ones that the upsampler reads. */
constexpr int historyLength = OrvellDsp::upsamplerTaps - 1;

/** Input samples whose phases are upsampled together; the signal of a pass must hold this many
    readable samples beyond its end. */
constexpr int samplesPerUpsamplerGroup = 4;

/** Four lanes: two channels times the fading-out and the fading-in cascade. */
using Lanes = double __attribute__ ((vector_size (4 * sizeof (double))));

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

/** Upsamples both channels of a pass and runs both cascades of each on every oversampled step,
    taking the pending set up at takeUpStep, and writes the crossfaded sub-sample 0 of every input
    sample. */
void filterPair (const PairPass& pass, PairState& state) noexcept;

} // namespace TWK::LaneLoop
