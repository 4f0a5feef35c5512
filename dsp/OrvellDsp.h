#pragma once

#include "dsp/BaseDsp.h"
#include "dsp/DelayBuffer.h"
#include "dsp/PolynomialRoots.h"

#include <array>
#include <memory>

namespace TWK
{

class DesignCache;

/** Orvell's filter engine: a passive LC ladder (a T high-pass for the low cut, a T low-pass for the
    high cut, between equal source and load resistances) designed as three biquads, run oversampled
    in double precision behind a polyphase upsampler, with a 50 ms coefficient crossfade on every
    new design and a power switch that glides to the dry signal, which is delayed by the same 16
    samples as the filtered one.

    Nothing here allocates once prepare has run with a format: process, processBypassed and the
    redesign that setParameter triggers work in storage sized by the constructor and by prepare.
*/
class OrvellDsp : public BaseDsp
{
public:
    static constexpr int maxChannels = 8;
    static constexpr int maxOversampling = 4;
    static constexpr int numSections = 3;
    static constexpr int upsamplerTaps = 33;
    static constexpr int dryDelayLength = 16;

    /** The sample rates that the filters run at. At any other rate that a host passes to prepare
        (none, not a number, negative, or beyond where the design holds) the engine designs
        nothing and passes the input through the dry delay, as with the power off. */
    static constexpr double lowestSampleRate = 1000.0;
    static constexpr double highestSampleRate = 1.0e7;
    static bool filtersRunAt (double rate) noexcept { return rate >= lowestSampleRate && rate <= highestSampleRate; }

    enum Parameter { powerParameter, lowCutParameter, hiCutParameter, impedanceParameter };
    static constexpr int numLowCutChoices = 11;
    static constexpr int numHiCutChoices = 11;
    static constexpr int numImpedanceChoices = 2;

    /** One biquad: b0, b1, a1, b2, a2, already divided by a0. */
    enum Coefficient { b0, b1, a1, b2, a2, coefficientsPerSection };
    using Section = std::array<double, coefficientsPerSection>;
    using CoefficientSet = std::array<Section, numSections>;

    /** Per section and channel: the two states of its transposed direct form II. */
    using FilterState = double[numSections][maxChannels][2];

    /** R by impedance, C1 and L1 by low cut, C2 and L2 by high cut: five columns, each followed by
        a zero entry (the first column is preceded by one). */
    static const double componentTable[51];

    explicit OrvellDsp (BaseProcessor* owner);
    ~OrvellDsp() override;

    void prepare (double newSampleRate, int newBlockSize, int newNumInputs, int newNumOutputs) override;
    void setParameter (int index, float rawValue) override;

    void process (int numSamples, const float* const* inputs, float* const* outputs) override;
    void process (int numSamples, const double* const* inputs, double* const* outputs) override;
    void processBypassed (int numSamples, const float* const* inputs, float* const* outputs) override;
    void processBypassed (int numSamples, const double* const* inputs, double* const* outputs) override;

    double getDisplayValue (int) override { return 0.0; }
    double getOutputValue (int) override { return 0.0; }

    /** Designs the ladder of these choices into pendingCoefficients and raises
        newCoefficientsPending; a fade that is running goes on undisturbed. A design already made
        at this rate is copied from designCache rather than solved again. If the eigen-solver
        does not converge, or the filters do not run at the prepared rate, the pending set and the
        flag stay as they were. */
    void designFilter (int lowCut, int hiCut, int impedance);

    double smoothingCoefficient = 0.0;
    double powerMix = 0.0;
    double powerMixTarget = 1.0;
    bool powerOn = true;
    int lowCutIndex = 0;
    int hiCutIndex = 10;
    int impedanceIndex = 0;
    int oversampling = 1;
    double upsamplerCoefficients[maxOversampling][upsamplerTaps] = {};
    std::unique_ptr<DelayBuffer> historyBuffer;
    std::unique_ptr<DelayBuffer> dryDelay;
    CoefficientSet currentCoefficients {};
    CoefficientSet nextCoefficients {};
    CoefficientSet pendingCoefficients {};
    FilterState currentState = {};
    FilterState nextState = {};
    double crossfadePosition = 1.0;
    double crossfadeIncrement = 0.0;
    bool newCoefficientsPending = false;

    /** Whether the next process call carries on from the last one, or starts after a prepare
        (whose cleared history no filter output was heard from) or after the host's bypass (which
        let the host hear the dry signal). */
    enum class Start { carryOn, afterPrepare, afterBypass };
    Start nextStart = Start::carryOn;

    /** The designs made so far at the rate the sections run at, allocated by the constructor. */
    std::unique_ptr<DesignCache> designCache;

    /** The roots of the last design that the solver ran (a design copied from designCache leaves
        them alone) as the solver gave them (then sorted by magnitude), and as distributed over the
        sections: complex pairs first, then the real roots. */
    RootList zeros, poles, orderedZeros, orderedPoles;

private:
    void adoptFormat (double newSampleRate, int newBlockSize, int newNumInputs, int newNumOutputs);
    void designUpsampler();

    /** Solves the ladder of these choices into design; false, leaving design as it was, if the
        eigen-solver does not converge. */
    bool solveDesign (int lowCut, int hiCut, int impedance, CoefficientSet& design);

    int numActiveChannels() const noexcept;
    void startFromRest() noexcept;

    /** Steps the power smoother over a pass into mix and returns it, or returns null where the
        smoother rests: every sample of the pass then takes powerMix. */
    const double* stepPowerMix (double* mix, int length) noexcept;

    /** Steps the crossfade numSteps times into fade; returns the step that took the pending set
        up, or -1. */
    int stepCrossfade (double* fade, int numSteps, bool& pendingWaiting) noexcept;

    template <typename Sample>
    void processBlock (int numSamples, const Sample* const* inputs, Sample* const* outputs);

    template <typename Sample>
    void processDryBlock (int numSamples, const Sample* const* inputs, Sample* const* outputs);

    PolynomialRoots zeroFinder { 3 };
    PolynomialRoots poleFinder { 6 };

    /** upsamplerCoefficients as the lane loop reads them: per tap, eight lanes of interleaved
        left and right steps, each lane with the coefficient of its step's phase. */
    alignas (64) double upsamplerLanes[upsamplerTaps][8] = {};

    OrvellDsp (const OrvellDsp&) = delete;
    OrvellDsp& operator= (const OrvellDsp&) = delete;
};

} // namespace TWK
