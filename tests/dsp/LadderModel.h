#pragma once

// An independent model of the Orvell ladder for the tests: the circuit itself, solved with chain
// (ABCD) matrices at one frequency, and the frequency response of a biquad cascade.

#include "dsp/OrvellDsp.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace TWK::Test
{

using Complex = std::complex<double>;
constexpr double pi = 3.141592653589793238462643383279502884;

/** The ladder's parts by choice, as the circuit was built: R by impedance ("500 Ohm", "600 Ohm"),
    C1 and L1 by low cut ("Off", "50 CPS" ... "2000 CPS"), C2 and L2 by high cut ("1.5 KCS" ...
    "15 KCS", "Off"). Typed here rather than taken from the engine, so that a changed part value in
    the engine shows as a departure from this model. */
struct Components
{
    double R, C1, L1, C2, L2;

    static Components forChoices (int lowCut, int hiCut, int impedance)
    {
        static constexpr double resistance[] = { 500.0, 600.0 };
        static constexpr double c1[] = { 1e-4, 5.13e-6, 4.13e-6, 3.13e-6, 2.13e-6, 1.13e-6, 6.3e-7, 3.8e-7, 2.6e-7, 1.9e-7, 1.3e-7 };
        static constexpr double l1[] = { 15.6, 0.8, 0.5, 0.39, 0.26, 0.16, 0.08, 0.052, 0.039, 0.026, 0.02 };
        static constexpr double c2[] = { 4e-7, 3.3e-7, 2.2e-7, 1.5e-7, 1.066e-7, 1e-7, 7.5e-8, 6.8e-8, 5e-8, 3.9e-8, 7.7e-10 };
        static constexpr double l2[] = { 0.08, 0.052, 0.034, 0.025, 0.02, 0.016, 0.013, 0.01, 0.008, 0.0065, 0.001 };

        return { resistance[impedance], c1[lowCut], l1[lowCut], c2[hiCut], l2[hiCut] };
    }
};

/** A two-port's chain matrix: (V1, I1) = M (V2, I2). */
struct ChainMatrix
{
    Complex A { 1.0 }, B { 0.0 }, C { 0.0 }, D { 1.0 };

    static ChainMatrix series (Complex impedance) { return { 1.0, impedance, 0.0, 1.0 }; }
    static ChainMatrix shunt (Complex admittance) { return { 1.0, 0.0, admittance, 1.0 }; }

    ChainMatrix then (const ChainMatrix& o) const
    {
        return { A * o.A + B * o.C, A * o.B + B * o.D, C * o.A + D * o.C, C * o.B + D * o.D };
    }
};

/** Twice the load voltage over the source voltage: source R, series C1, shunt L1, series C1,
    series L2, shunt C2, series L2, load R. The factor 2 makes the matched pass band 0 dB. */
inline Complex ladderGain (const Components& c, double hz)
{
    const Complex s (0.0, 2.0 * pi * hz);
    const auto network = ChainMatrix::series (1.0 / (s * c.C1))
                             .then (ChainMatrix::shunt (1.0 / (s * c.L1)))
                             .then (ChainMatrix::series (1.0 / (s * c.C1)))
                             .then (ChainMatrix::series (s * c.L2))
                             .then (ChainMatrix::shunt (s * c.C2))
                             .then (ChainMatrix::series (s * c.L2));

    const double load = c.R, source = c.R;
    return 2.0 * load / (network.A * load + network.B + source * (network.C * load + network.D));
}

/** The analog frequency at which the ladder gives what a bilinear-transformed cascade running at
    sectionRate gives at hz. The transform is prewarped to be exact at 2 kHz, or just below the
    Nyquist frequency where that lies lower. */
inline double prewarped (double hz, double sectionRate)
{
    const double match = std::min (0.995 * 0.5 * sectionRate, 2000.0);
    const double k = 2.0 * pi * match / std::tan (pi * match / sectionRate);
    return k * std::tan (pi * hz / sectionRate) / (2.0 * pi);
}

inline Complex cascadeGain (const OrvellDsp::CoefficientSet& set, double hz, double rate)
{
    const Complex zInv = std::polar (1.0, -2.0 * pi * hz / rate);
    Complex gain = 1.0;

    for (const auto& s : set)
        gain *= (s[OrvellDsp::b0] + s[OrvellDsp::b1] * zInv + s[OrvellDsp::b2] * zInv * zInv)
              / (1.0 + s[OrvellDsp::a1] * zInv + s[OrvellDsp::a2] * zInv * zInv);

    return gain;
}

inline double decibels (Complex gain) { return 20.0 * std::log10 (std::abs (gain)); }

/** The frequency between lo and hi where gainDb (a monotonic stretch) crosses levelDb. */
template <typename GainDb>
double crossing (GainDb gainDb, double levelDb, double lo, double hi)
{
    const bool risingUp = gainDb (hi) > gainDb (lo);

    for (int i = 0; i < 200; ++i)
    {
        const double mid = std::sqrt (lo * hi);
        ((gainDb (mid) < levelDb) == risingUp ? lo : hi) = mid;
    }

    return std::sqrt (lo * hi);
}

} // namespace TWK::Test
