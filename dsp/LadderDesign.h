#pragma once

#include "dsp/OrvellDsp.h"

namespace TWK::LadderDesign
{

/** The ladder's parts: source and load resistance R, the low cut's series C1 and shunt L1, the
    high cut's series L2 and shunt C2. */
struct Components
{
    double R, C1, L1, C2, L2;
};

/** The parts of these choices, from OrvellDsp::componentTable. */
Components componentsFor (int lowCut, int hiCut, int impedance) noexcept;

/** Voltage transfer N(s) / D(s) of the ladder between its two resistances, ascending powers of s. */
struct TransferFunction
{
    double numerator[4];
    double denominator[7];
};

TransferFunction transferFunction (const Components& parts) noexcept;

/** Orders roots by ascending magnitude; stable, and allocates nothing (std::stable_sort may ask
    for a buffer). */
void sortByMagnitude (RootList& roots) noexcept;

/** Complex roots first, each with the one that follows it (its conjugate), then the real ones;
    both groups keep the sorted order. ordered must have the capacity of sorted. */
void pairRoots (const RootList& sorted, RootList& ordered) noexcept;

/** s2 s^2 + s1 s + s0 */
struct Quadratic
{
    double s2, s1, s0;
};

/** gain times the product of (s - root) over entries first and first + 1 of roots, as far as
    they exist; real parts only. */
Quadratic quadraticFromRoots (const RootList& roots, size_t first, double gain) noexcept;

/** k of the bilinear transform for sections running at sampleRate, prewarped so that the
    transform is exact at 2 kHz (or just below the Nyquist frequency). */
double bilinearConstant (double sampleRate) noexcept;

/** The analog section num(s) / den(s) with s = k (1 - z^-1) / (1 + z^-1). */
OrvellDsp::Section bilinear (const Quadratic& num, const Quadratic& den, double k) noexcept;

} // namespace TWK::LadderDesign
