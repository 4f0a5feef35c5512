/*
 * Checks the engine's filter design against a separate solution of the same circuit, so that an
 * error in either shows as a difference between the two. A Designer prepares one engine, empties
 * its design cache and solves a choice of low cut, high cut and impedance; the tests then read the
 * coefficients, poles and zeros that the design leaves in the engine. Responses are compared in
 * decibels at the oversampled rate at which the sections run. The tests cover the default
 * response, the corner frequencies, the order of the poles, stability over the full grid of
 * choices, repeatability, and the deliberately kept error of one ill-conditioned setting.
 */
#include "LadderModel.h"

#include "dsp/DesignCache.h"
#include "dsp/OrvellDsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace TWK::Test
{
namespace
{
    // The values are indices into the part tables of Components::forChoices as well as arguments
    // of designFilter, so both must keep the same order. Only the choices used below have names,
    // hence the gaps: lowCut500 = 6 selects C1 = 6.3e-7 and L1 = 0.08.
    enum LowCut { lowCutOff = 0, lowCut50 = 1, lowCut100 = 3, lowCut500 = 6, lowCut1000 = 8, lowCut2000 = 10 };
    // "Off" is the last index here but the first in LowCut, so 0 does not mean "off" for both.
    enum HiCut { hiCut1500 = 0, hiCut5000 = 4, hiCut15000 = 9, hiCutOff = 10 };
    enum Impedance { ohms500 = 0, ohms600 = 1 };

    /** An engine prepared at one rate, for designs at that rate. Every design is solved afresh, so
        that its roots are left in the engine and a repeated design runs the solver again. */
    struct Designer
    {
        // The oversampling factor is known only after prepare, so the section rate is worked out
        // last: 44100 Hz with a factor of 4 gives 176400 Hz.
        explicit Designer (double rate) : engine (nullptr)
        {
            engine.prepare (rate, 512, 2, 2);
            sectionRate = rate * engine.oversampling;
        }

        // The result refers to the engine's own pendingCoefficients, which the next design
        // overwrites. A caller that compares two designs must copy the first.
        const OrvellDsp::CoefficientSet& design (int lowCut, int hiCut, int impedance)
        {
            engine.designCache->forgetAll();
            engine.designFilter (lowCut, hiCut, impedance);
            return engine.pendingCoefficients;
        }

        OrvellDsp engine;
        double sectionRate = 0.0;
    };

    constexpr double threeDb = -3.0;

    // The bracket from lo to hi must hold exactly one crossing. The direction is found from its
    // two ends, so the same call serves a rising low-cut edge and a falling high-cut edge.
    double analogCrossing (const Components& c, double lo, double hi)
    {
        return crossing ([&] (double f) { return decibels (ladderGain (c, f)); }, threeDb, lo, hi);
    }

    // The rate is that of the sections, after oversampling. Passing the host rate would stretch
    // the frequency axis by the oversampling factor.
    double digitalCrossing (const OrvellDsp::CoefficientSet& set, double rate, double lo, double hi)
    {
        return crossing ([&] (double f) { return decibels (cascadeGain (set, f, rate)); }, threeDb, lo, hi);
    }

    // Neighbouring points have a constant ratio, which spreads them evenly over the octaves. The
    // divisor points - 1.0 makes both ends exact members of the sweep and needs at least two
    // points: with 300, i = 0 gives from and i = 299 gives to.
    std::vector<double> logSweep (double from, double to, int points)
    {
        std::vector<double> f;

        for (int i = 0; i < points; ++i)
            f.push_back (from * std::pow (to / from, i / (points - 1.0)));

        return f;
    }
} // namespace

TEST (FilterDesign, DefaultCascadeAt44k1MatchesTheLadderWithinTwoHundredthsOfADecibel)
{
    Designer designer (44100.0);
    // The tolerance of 0.02 dB below is meant for sections at 176.4 kHz, so another factor ends
    // the test here.
    ASSERT_EQ (designer.engine.oversampling, 4);
    const auto& set = designer.design (lowCutOff, hiCutOff, ohms500);
    const auto components = Components::forChoices (lowCutOff, hiCutOff, ohms500);

    for (double f : logSweep (20.0, 20000.0, 300))
    {
        const double analog = decibels (ladderGain (components, f));
        EXPECT_NEAR (decibels (cascadeGain (set, f, designer.sectionRate)), analog, 0.02) << f << " Hz";
        // "Off" still leaves parts in the ladder, so its own response is not perfectly flat; this
        // bounds it separately from the match with the cascade.
        EXPECT_NEAR (analog, 0.0, 0.25) << f << " Hz";
    }
}

TEST (FilterDesign, LadderCornersAreTheDocumentedOnesAndTheCascadeKeepsThem)
{
    struct Corner { int lowCut, hiCut, impedance; double analogHz; double digitalHz; };

    // digitalHz: the corner of the cascade at 48 kHz; 0 where the design is not expected to follow
    // the ladder (the high-pass corners of the ill-conditioned settings) or where bilinear warping
    // moves it and the expected figure is given instead.
    const Corner corners[] = {
        { lowCut50,   hiCutOff,   ohms500, 53.8,   53.8 },
        { lowCut100,  hiCutOff,   ohms500, 101.8,  101.8 },
        { lowCut1000, hiCutOff,   ohms500, 1084.0, 0.0 },
        { lowCut2000, hiCutOff,   ohms500, 2124.0, 0.0 },
        { lowCut50,   hiCutOff,   ohms600, 57.0,   57.0 },
        { lowCutOff,  hiCut1500,  ohms500, 1333.0, 0.0 },
        { lowCutOff,  hiCut5000,  ohms500, 5130.0, 5120.0 },
        { lowCutOff,  hiCut15000, ohms500, 14700.0, 14430.0 },
        { lowCutOff,  hiCut1500,  ohms600, 1278.0, 0.0 },
    };

    Designer designer (48000.0);

    for (const auto& corner : corners)
    {
        SCOPED_TRACE (std::to_string (corner.lowCut) + "/" + std::to_string (corner.hiCut) + "/" + std::to_string (corner.impedance));
        const auto components = Components::forChoices (corner.lowCut, corner.hiCut, corner.impedance);
        // The bracket is wide enough to contain a wrong corner and report its value: for 53.8 Hz
        // it runs from about 32 to 75 Hz.
        const double lo = corner.analogHz * 0.6, hi = corner.analogHz * 1.4;

        EXPECT_NEAR (analogCrossing (components, lo, hi), corner.analogHz, 0.002 * corner.analogHz);

        // The analog corner has been checked by now; a zero only skips the comparison with the
        // cascade.
        if (corner.digitalHz == 0.0)
            continue;

        const auto& set = designer.design (corner.lowCut, corner.hiCut, corner.impedance);
        const double digital = digitalCrossing (set, designer.sectionRate, lo, hi);
        const bool isLowCut = corner.lowCut != lowCutOff;
        // Low corners get a fixed 2 Hz, since 0.2 percent of 53.8 Hz would allow barely 0.1 Hz.
        // High corners get the relative limit, about 29 Hz at 14430 Hz.
        EXPECT_NEAR (digital, corner.digitalHz, isLowCut ? 2.0 : 0.002 * corner.digitalHz);
    }
}

TEST (FilterDesign, DefaultPolesAreDistributedPairsFirstThenRealsByMagnitude)
{
    Designer designer (48000.0);
    designer.design (lowCutOff, hiCutOff, ohms500);
    const auto& poles = designer.engine.orderedPoles;
    ASSERT_EQ (poles.size(), 6u);

    struct Expected { double re, im, relative; };
    const Expected expected[] = {
        { -8.01, 16.01, 2e-3 }, { -8.01, -16.01, 2e-3 },
        { -2.5e5, 1.592e6, 2e-3 }, { -2.5e5, -1.592e6, 2e-3 },
        { -20.0, 0.0, 2e-3 }, { -5.0e5, 0.0, 2e-3 },
    };

    for (size_t i = 0; i < 6; ++i)
    {
        // Both parts are measured against the magnitude of the whole pole. A tolerance relative to
        // the imaginary part alone would be zero for the real poles; this way the pole at -20
        // allows 0.04 in either part.
        const double scale = std::abs (Complex (expected[i].re, expected[i].im));
        EXPECT_NEAR (poles[i].real(), expected[i].re, expected[i].relative * scale) << i;
        EXPECT_NEAR (poles[i].imag(), expected[i].im, expected[i].relative * scale) << i;
    }

    // The two series capacitors and the shunt inductor each block DC, which puts a triple zero at
    // s = 0. The zeros must be exact, not merely small.
    for (const auto& zero : designer.engine.orderedZeros)
        EXPECT_EQ (zero, Complex (0.0, 0.0));
}

TEST (FilterDesign, EveryChoiceCombinationGivesStableSecondOrderSections)
{
    // Pole patterns of the magnitude-sorted list: P a complex pair, r a real pole.
    const std::vector<std::string> patterns { "PrrP", "rPPr", "rPrP", "PrPr", "PPP" };

    for (const double rate : { 44100.0, 96000.0, 192000.0 })
    {
        Designer designer (rate);
        int combinations = 0;

        for (int lowCut = 0; lowCut < OrvellDsp::numLowCutChoices; ++lowCut)
        for (int hiCut = 0; hiCut < OrvellDsp::numHiCutChoices; ++hiCut)
        for (int impedance = 0; impedance < OrvellDsp::numImpedanceChoices; ++impedance)
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (lowCut) + "/" + std::to_string (hiCut) + "/" + std::to_string (impedance));
            ++combinations;
            // Lowered by hand so that the check after the design proves that this design raised
            // it.
            designer.engine.newCoefficientsPending = false;
            const auto& set = designer.design (lowCut, hiCut, impedance);
            EXPECT_TRUE (designer.engine.newCoefficientsPending);

            const auto& zeros = designer.engine.orderedZeros;
            ASSERT_EQ (zeros.size(), 3u);
            EXPECT_TRUE (std::all_of (zeros.begin(), zeros.end(), [] (Complex z) { return z == Complex(); }));

            // The magnitude-sorted list (before it is redistributed) is left in poles.
            const auto& sorted = designer.engine.poles;
            ASSERT_EQ (sorted.size(), 6u);
            std::string pattern;

            for (size_t i = 0; i < sorted.size(); ++i)
            {
                if (i > 0)
                {
                    // Equal magnitudes are allowed. Since the loop steps over the second pole of a
                    // pair, sorted[i - 1] is the last pole of the group before.
                    EXPECT_LE (std::norm (sorted[i - 1]), std::norm (sorted[i]));
                }

                // The test for a real pole is exact, without a tolerance; whatever fails it must
                // be followed directly by its conjugate.
                if (sorted[i].imag() == 0.0)
                {
                    pattern += 'r';
                }
                else
                {
                    ASSERT_LT (i + 1, sorted.size());
                    EXPECT_EQ (sorted[i + 1], std::conj (sorted[i]));
                    pattern += 'P';
                    ++i;
                }
            }

            EXPECT_NE (std::find (patterns.begin(), patterns.end(), pattern), patterns.end()) << pattern;

            for (const auto& section : set)
            {
                for (double c : section)
                    EXPECT_TRUE (std::isfinite (c));

                // Both poles inside the unit circle, and a true second-order denominator.
                const double a1 = section[OrvellDsp::a1], a2 = section[OrvellDsp::a2];
                // For a denominator 1 + a1 z^-1 + a2 z^-2 these two conditions together are the
                // stability triangle. Poles at 0.9 and 0.8 give a1 = -1.7 and a2 = 0.72, and 1.7 <
                // 1.72 holds; a pole at 1.0 with one at 0.8 gives 1.8 < 1.8, which fails.
                EXPECT_LT (std::abs (a2), 1.0);
                EXPECT_LT (std::abs (a1), 1.0 + a2);
                // a2 is the product of the two poles, so zero would mean a pole at the origin and
                // a section of lower order.
                EXPECT_NE (a2, 0.0);
            }
        }

        // 11 low cuts times 11 high cuts times 2 impedances; a changed number of choices shows up
        // here.
        EXPECT_EQ (combinations, 242);
    }
}

TEST (FilterDesign, RepeatedDesignsAreIdenticalAndLeaveARunningFadeAlone)
{
    Designer designer (48000.0);
    auto& engine = designer.engine;
    // Pretends that a fade is a quarter done. A design may write the pending set only, so this
    // position and the copies of the two running sets must survive it.
    engine.crossfadePosition = 0.25;
    const auto current = engine.currentCoefficients;
    const auto next = engine.nextCoefficients;

    // Copies on purpose: two references would both name pendingCoefficients and compare equal
    // whatever the designs were.
    const auto first = designer.design (lowCut100, hiCut5000, ohms600);
    engine.newCoefficientsPending = false;
    const auto second = designer.design (lowCut100, hiCut5000, ohms600);

    EXPECT_EQ (first, second);
    EXPECT_TRUE (engine.newCoefficientsPending);
    EXPECT_EQ (engine.crossfadePosition, 0.25);
    EXPECT_EQ (engine.currentCoefficients, current);
    EXPECT_EQ (engine.nextCoefficients, next);
}

TEST (FilterDesign, IllConditionedSettingsKeepTheSolversPolesUnpolished)
{
    // With HiCut "Off" and LowCut "2000 CPS" the entries of the unbalanced companion matrix span
    // about 30 orders of magnitude and the solver misplaces poles; the design uses them as they
    // are, and its response departs from the ladder's by close to 4 dB. Balancing or polishing
    // the roots would bring that near 0 dB and change the filter's sound.
    Designer designer (48000.0);
    const auto& set = designer.design (lowCut2000, hiCutOff, ohms500);
    const auto components = Components::forChoices (lowCut2000, hiCutOff, ohms500);
    double largestDeparture = 0.0;

    for (double f : logSweep (20.0, 20000.0, 400))
        largestDeparture = std::max (largestDeparture, std::abs (decibels (cascadeGain (set, f, designer.sectionRate))
                                                                  - decibels (ladderGain (components, f))));

    // The lower bound fails if the roots become more accurate, the upper one if they drift further
    // from the ladder.
    EXPECT_GT (largestDeparture, 3.0);
    EXPECT_LT (largestDeparture, 5.0);
}

} // namespace TWK::Test
