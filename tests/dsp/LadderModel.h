#pragma once

// An independent model of the Orvell ladder for the tests: the circuit itself, solved with chain
// (ABCD) matrices at one frequency, and the frequency response of a biquad cascade.

#include "dsp/OrvellDsp.h"

#include <cmath>
#include <complex>

namespace TWK::Test
{

using Complex = std::complex<double>;
constexpr double pi = 3.141592653589793238462643383279502884;

struct Components
{
    double R, C1, L1, C2, L2;

    static Components forChoices (int lowCut, int hiCut, int impedance)
    {
        const auto* table = OrvellDsp::componentTable;
        return { table[1 + impedance], table[3 + lowCut], table[15 + lowCut], table[27 + hiCut], table[39 + hiCut] };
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
