#include "dsp/DesignCache.h"
#include "dsp/OrvellDsp.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TWK::Test
{
namespace
{
    struct Choices { int lowCut, hiCut, impedance; };
    constexpr Choices defaultChoices { 0, 10, 0 };

    std::string describe (const Choices& c)
    {
        return std::to_string (c.lowCut) + "/" + std::to_string (c.hiCut) + "/" + std::to_string (c.impedance);
    }

    /** What the solver gives for these choices on an engine that has designed nothing else at
        this rate. */
    OrvellDsp::CoefficientSet solvedAfresh (double rate, const Choices& c)
    {
        OrvellDsp fresh (nullptr);
        fresh.prepare (rate, 512, 2, 2);
        fresh.designCache->forgetAll();
        fresh.designFilter (c.lowCut, c.hiCut, c.impedance);
        return fresh.pendingCoefficients;
    }

    void design (OrvellDsp& engine, const Choices& c)
    {
        engine.designFilter (c.lowCut, c.hiCut, c.impedance);
    }
} // namespace

TEST (DesignCache, ARevisitedSettingGetsExactlyWhatTheSolverGivesAFreshEngine)
{
    // Each sequence comes back to settings it held before: the default that prepare designed,
    // settings one switch apart, the two cuts swapped, the impedance toggled under fixed cuts, the
    // corners of the table and the ill-conditioned "2000 CPS" with the high cut "Off".
    const std::vector<std::vector<Choices>> sequences {
        { { 0, 10, 0 }, { 3, 10, 0 }, { 0, 10, 0 } },
        { { 3, 4, 1 }, { 5, 4, 1 }, { 3, 4, 1 }, { 5, 4, 1 } },
        { { 2, 7, 0 }, { 7, 2, 0 }, { 2, 7, 0 }, { 7, 2, 0 } },
        { { 3, 4, 0 }, { 3, 4, 1 }, { 3, 4, 0 }, { 3, 4, 1 } },
        { { 10, 0, 1 }, { 0, 0, 0 }, { 10, 10, 1 }, { 10, 0, 1 }, { 0, 0, 0 }, { 10, 10, 1 } },
        { { 10, 10, 0 }, { 9, 10, 0 }, { 10, 10, 0 } },
    };

    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const auto& sequence : sequences)
        {
            OrvellDsp engine (nullptr);
            engine.prepare (rate, 512, 2, 2);

            for (size_t step = 0; step < sequence.size(); ++step)
            {
                const auto& c = sequence[step];
                SCOPED_TRACE (std::to_string (rate) + " Hz, step " + std::to_string (step) + ": " + describe (c));
                engine.newCoefficientsPending = false;

                design (engine, c);

                EXPECT_TRUE (engine.newCoefficientsPending);
                EXPECT_EQ (engine.pendingCoefficients, solvedAfresh (rate, c));
            }
        }
    }
}

TEST (DesignCache, AfterAChangeOfRateEverySettingIsDesignedForTheNewRate)
{
    // Rates on either side of a change: within one oversampling factor, where the factor changes,
    // and across a prepare at a rate the filters do not run at (which keeps the choices). 48 and
    // 96 kHz both run the sections at 192 kHz, so their designs are the same.
    struct Case { std::vector<double> rates; bool sectionsChangeRate; };
    const Case cases[] = {
        { { 48000.0, 44100.0 }, true }, { { 44100.0, 48000.0 }, true }, { { 96000.0, 88200.0 }, true },
        { { 48000.0, 88200.0 }, true }, { { 44100.0, 96000.0 }, true }, { { 192000.0, 176400.0 }, true },
        { { 44100.0, 0.0, 48000.0 }, true }, { { 48000.0, 96000.0 }, false },
    };
    const Choices visited[] = { { 3, 4, 1 }, { 6, 2, 0 } };

    for (const auto& c : cases)
    {
        const double first = c.rates.front(), last = c.rates.back();
        SCOPED_TRACE (std::to_string (first) + " Hz, then " + std::to_string (last) + " Hz");
        OrvellDsp engine (nullptr);

        for (size_t i = 0; i + 1 < c.rates.size(); ++i)
        {
            engine.prepare (c.rates[i], 512, 2, 2);

            if (OrvellDsp::filtersRunAt (c.rates[i]))
                for (const auto& v : visited)
                    design (engine, v);
        }

        // The prepare itself designs the choices in force.
        engine.prepare (last, 512, 2, 2);
        const Choices current { engine.lowCutIndex, engine.hiCutIndex, engine.impedanceIndex };
        EXPECT_EQ (engine.pendingCoefficients, solvedAfresh (last, current)) << describe (current);

        for (const Choices& v : { defaultChoices, visited[0], visited[1] })
        {
            design (engine, v);
            EXPECT_EQ (engine.pendingCoefficients, solvedAfresh (last, v)) << describe (v);

            if (c.sectionsChangeRate)
            {
                EXPECT_NE (engine.pendingCoefficients, solvedAfresh (first, v)) << describe (v);
            }
        }
    }
}

TEST (DesignCache, OtherBlockSizesAndChannelCountsAtTheSameRateKeepTheDesigns)
{
    struct Format { int block, inputs, outputs; };
    const Format formats[] = { { 1024, 2, 2 }, { 1024, 1, 1 }, { 64, 8, 8 }, { 512, 2, 1 } };
    const Choices solved { 3, 4, 1 };

    for (const double rate : { 44100.0, 96000.0 })
    {
        OrvellDsp engine (nullptr);
        engine.prepare (rate, 512, 2, 2);
        design (engine, solved);
        const auto solvedPoles = engine.poles;
        const auto solvedDesign = engine.pendingCoefficients;

        for (const auto& format : formats)
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (format.block) + " samples, "
                          + std::to_string (format.inputs) + " in, " + std::to_string (format.outputs) + " out");

            // A new format redesigns the default, which the first prepare solved: the roots left
            // are still those of the last design the solver ran.
            engine.prepare (rate, format.block, format.inputs, format.outputs);
            EXPECT_EQ (engine.poles, solvedPoles);
            EXPECT_EQ (engine.pendingCoefficients, solvedAfresh (rate, defaultChoices));

            design (engine, solved);
            EXPECT_EQ (engine.poles, solvedPoles);
            EXPECT_EQ (engine.pendingCoefficients, solvedDesign);
        }
    }
}

TEST (DesignCache, ADesignCopiedFromTheCacheAllocatesNothingAndLeavesTheSolvedRootsAlone)
{
    OrvellDsp engine (nullptr);
    engine.prepare (48000.0, 512, 2, 2);

    for (int lowCut = 0; lowCut < OrvellDsp::numLowCutChoices; ++lowCut)
        for (int hiCut = 0; hiCut < OrvellDsp::numHiCutChoices; ++hiCut)
            for (int impedance = 0; impedance < OrvellDsp::numImpedanceChoices; ++impedance)
                engine.designFilter (lowCut, hiCut, impedance);

    const auto lastSolvedPoles = engine.poles;
    const auto lastSolvedZeros = engine.orderedZeros;

    AllocationCounter counter;

    for (int step = 0; step < 60; ++step)
    {
        engine.setParameter (OrvellDsp::lowCutParameter, (float) (step % OrvellDsp::numLowCutChoices));
        engine.setParameter (OrvellDsp::hiCutParameter, (float) ((step * 7) % OrvellDsp::numHiCutChoices));
        engine.setParameter (OrvellDsp::impedanceParameter, (float) (step % OrvellDsp::numImpedanceChoices));
        engine.designFilter ((step * 3) % OrvellDsp::numLowCutChoices, step % OrvellDsp::numHiCutChoices, 0);
    }

    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (engine.poles, lastSolvedPoles);
    EXPECT_EQ (engine.orderedZeros, lastSolvedZeros);
}

} // namespace TWK::Test
