/*
 * Turns switch positions into component values and a transfer function, and holds the steps that
 * lead from its roots to digital sections. Roots are sorted by magnitude, paired, multiplied out
 * into quadratics and mapped through the bilinear transform. The order matters: pairRoots relies
 * on the sort to bring conjugates together, and quadraticFromRoots drops imaginary parts that
 * cancel only within such a pair.
 */
#include "dsp/LadderDesign.h"

#include <algorithm>
#include <cmath>

namespace TWK
{

const double OrvellDsp::componentTable[51] = {
    0.0,
    // R by impedance: "500 Ohm", "600 Ohm"
    500.0, 600.0,
    // C1 by low cut: "Off", "50 CPS" ... "2000 CPS"
    1e-4, 5.13e-6, 4.13e-6, 3.13e-6, 2.13e-6, 1.13e-6, 6.3e-7, 3.8e-7, 2.6e-7, 1.9e-7, 1.3e-7,
    0.0,
    // L1 by low cut
    15.6, 0.8, 0.5, 0.39, 0.26, 0.16, 0.08, 0.052, 0.039, 0.026, 0.02,
    0.0,
    // C2 by high cut: "1.5 KCS" ... "15 KCS", "Off"
    4e-7, 3.3e-7, 2.2e-7, 1.5e-7, 1.066e-7, 1e-7, 7.5e-8, 6.8e-8, 5e-8, 3.9e-8, 7.7e-10,
    0.0,
    // L2 by high cut
    0.08, 0.052, 0.034, 0.025, 0.02, 0.016, 0.013, 0.01, 0.008, 0.0065, 0.001,
    0.0
};

namespace LadderDesign
{

namespace
{
    constexpr double pi = 3.141592653589793238462643383279502884;
    constexpr double bilinearMatchHz = 2000.0;
    // Index of each column's first entry in componentTable: low cut 3 reads C1 at 6 (3.13e-6) and
    // L1 at 18 (0.39). The table and these offsets must change together.
    constexpr int resistanceColumn = 1, c1Column = 3, l1Column = 15, c2Column = 27, l2Column = 39;
}

Components componentsFor (int lowCut, int hiCut, int impedance) noexcept
{
    const auto* table = OrvellDsp::componentTable;
    return { table[resistanceColumn + impedance],
             table[c1Column + lowCut], table[l1Column + lowCut],
             table[c2Column + hiCut], table[l2Column + hiCut] };
}

TransferFunction transferFunction (const Components& parts) noexcept
{
    const double R = parts.R, C1 = parts.C1, L1 = parts.L1, C2 = parts.C2, L2 = parts.L2;

    // The lone s^3 term gives three zeros at 0 Hz; the sixth-degree denominator gives six poles.
    return { { 0.0, 0.0, 0.0, R * C1 * C1 * L1 },
             { 1.0,
               (2.0 * C1 + C2) * R,
               2.0 * C1 * L1 + (C1 * C2 + C1 * C1) * R * R + (2.0 * C1 + C2) * L2,
               2.0 * R * C1 * (C1 + C2) * (L1 + L2),
               2.0 * C1 * (C1 + C2) * L1 * L2 + R * R * C1 * C1 * C2 * (L1 + L2) + C1 * C2 * L2 * L2,
               R * C1 * C1 * C2 * L2 * (2.0 * L1 + L2),
               L1 * L2 * L2 * C1 * C1 * C2 } };
}

void sortByMagnitude (RootList& roots) noexcept
{
    for (size_t i = 1; i < roots.size(); ++i)
    {
        const auto root = roots[i];
        auto j = i;

        for (; j > 0 && compareRootMagnitude (root, roots[j - 1]); --j)
            roots[j] = roots[j - 1];

        roots[j] = root;
    }
}

void pairRoots (const RootList& sorted, RootList& ordered) noexcept
{
    ordered.clear();

    for (size_t i = 0; i < sorted.size(); ++i)
    {
        if (sorted[i].imag() == 0.0)
            continue;

        ordered.push_back (sorted[i]);

        // Consumes the partner too, so that it does not open a pair of its own.
        if (i + 1 < sorted.size())
            ordered.push_back (sorted[++i]);
    }

    for (const auto& root : sorted)
        if (root.imag() == 0.0)
            ordered.push_back (root);
}

Quadratic quadraticFromRoots (const RootList& roots, size_t first, double gain) noexcept
{
    if (first + 1 < roots.size())
    {
        const auto r1 = roots[first], r2 = roots[first + 1];
        // The roots -2 + 3i and -2 - 3i with gain 1 give s^2 + 4 s + 13.
        return { gain, -gain * (r1.real() + r2.real()),
                 gain * (r1.real() * r2.real() - r1.imag() * r2.imag()) };
    }

    if (first < roots.size())
        return { 0.0, gain, -gain * roots[first].real() };

    return { 0.0, 0.0, gain };
}

double bilinearConstant (double sampleRate) noexcept
{
    // The cap acts only below about 4020 Hz, keeping the tangent's angle under pi / 2.
    const double F = std::min (0.995 * sampleRate * 0.5, bilinearMatchHz);
    return 2.0 * pi * F / std::tan (pi * F / sampleRate);
}

OrvellDsp::Section bilinear (const Quadratic& num, const Quadratic& den, double k) noexcept
{
    const double J = num.s2, L = num.s1, K0 = num.s0;
    const double P = den.s2, O = den.s1, Q0 = den.s0;
    const double kk = k * k;
    double a0, b0, b1, b2, a1, a2;

    // Numerator and denominator share the higher degree of the two, so both are multiplied by the
    // same power of (1 + z^-1). Treating a first-order section as second-order would add a
    // cancelling pole and zero at z = -1.
    if (J != 0.0 || P != 0.0)
    {
        a0 = P * kk + O * k + Q0;
        b0 = J * kk + L * k + K0;
        b1 = 2.0 * (K0 - J * kk);
        b2 = J * kk - L * k + K0;
        a1 = 2.0 * (Q0 - P * kk);
        a2 = P * kk - O * k + Q0;
    }
    else if (L != 0.0 || O != 0.0)
    {
        a0 = O * k + Q0;
        b0 = K0 + L * k;
        b1 = K0 - L * k;
        a1 = Q0 - O * k;
        b2 = a2 = 0.0;
    }
    else
    {
        a0 = Q0;
        b0 = K0;
        b1 = a1 = b2 = a2 = 0.0;
    }

    // Scales a0 to 1; note that a1 comes before b2 in the result.
    const double r = 1.0 / a0;
    return { b0 * r, b1 * r, a1 * r, b2 * r, a2 * r };
}

} // namespace LadderDesign
} // namespace TWK
