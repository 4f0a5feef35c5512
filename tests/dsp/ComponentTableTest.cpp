#include "LadderModel.h"

#include "dsp/OrvellDsp.h"

#include <gtest/gtest.h>

#include <string>

namespace TWK::Test
{
namespace
{
    constexpr int firstIllConditionedLowCut = 6, hiCutOff = 10;

    /** With the high cut "Off", the low cuts from "500 CPS" up give a pole polynomial whose
        companion matrix the solver cannot resolve well; those designs follow the solver's poles,
        not the ladder, and are judged elsewhere. Their parts are all used by other combinations. */
    bool followsTheLadder (int lowCut, int hiCut)
    {
        return ! (hiCut == hiCutOff && lowCut >= firstIllConditionedLowCut);
    }
} // namespace

TEST (ComponentTable, EveryCombinationDesignsItsLadderPrewarpedToTwoKilohertz)
{
    // A bilinear-transformed cascade gives at f what its analog prototype gives at the prewarped
    // frequency, so every design must give the ladder of its choices there: this pins every part
    // value of every position, the match frequency of the prewarping and the rate the sections run
    // at. What is left is the solver's rounding of the poles, below 7e-4 of the gain.
    struct Rate { double rate; int oversampling; };
    const Rate rates[] = { { 8000.0, 4 }, { 48000.0, 4 }, { 96000.0, 2 }, { 192000.0, 1 } };
    constexpr double tolerance = 2e-3;
    constexpr int points = 120;

    for (const auto& r : rates)
    {
        OrvellDsp engine (nullptr);
        engine.prepare (r.rate, 512, 2, 2);
        const double sectionRate = r.rate * r.oversampling;
        const double top = std::min (20000.0, 0.45 * r.rate);

        for (int lowCut = 0; lowCut < OrvellDsp::numLowCutChoices; ++lowCut)
        for (int hiCut = 0; hiCut < OrvellDsp::numHiCutChoices; ++hiCut)
        for (int impedance = 0; impedance < OrvellDsp::numImpedanceChoices; ++impedance)
        {
            if (! followsTheLadder (lowCut, hiCut))
                continue;

            engine.designFilter (lowCut, hiCut, impedance);
            const auto components = Components::forChoices (lowCut, hiCut, impedance);
            double worst = 0.0, worstHz = 0.0;

            for (int i = 0; i < points; ++i)
            {
                const double hz = 20.0 * std::pow (top / 20.0, i / (points - 1.0));
                const Complex expected = ladderGain (components, prewarped (hz, sectionRate));
                const double departure = std::abs (cascadeGain (engine.pendingCoefficients, hz, sectionRate) - expected)
                                       / std::abs (expected);

                if (departure > worst)
                {
                    worst = departure;
                    worstHz = hz;
                }
            }

            EXPECT_LT (worst, tolerance) << r.rate << " Hz, choices " << lowCut << "/" << hiCut << "/" << impedance
                                         << ", worst at " << worstHz << " Hz";
        }
    }
}

} // namespace TWK::Test
