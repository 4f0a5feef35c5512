/*
 * Computes a windowed-sinc interpolation filter, dealt out into one row of taps per output phase.
 */
#include "dsp/UpsamplerDesign.h"

#include "dsp/ChebyshevWindow.h"

#include <cmath>

namespace TWK::UpsamplerDesign
{

namespace
{
    constexpr double pi = 3.141592653589793238462643383279502884;
    constexpr int prototypeOrderPerFactor = OrvellDsp::upsamplerTaps - 1;
    constexpr double passBandPerNyquist = 0.95;
}

void designPhases (int os, PhaseTable& phases)
{
    // Without oversampling the cutoff is pi, so the sinc vanishes, up to rounding, at every tap
    // but 16, leaving a delay.
    const double cutoff = os > 1 ? passBandPerNyquist * pi / os : pi;
    const double gain = os * cutoff / pi;
    const int N = prototypeOrderPerFactor * os;
    const double centre = N / 2;
    const ChebyshevWindow window (N);

    for (int p = 0; p < os; ++p)
    {
        for (int j = 0; j < OrvellDsp::upsamplerTaps; ++j)
        {
            // At factor 4, phase 0 meets the centre, 64, at tap 16.
            const int n = j * os + p;
            const double x = (n - centre) * cutoff;
            const double sinc = std::abs (x) <= 0x1p-52 ? 1.0 : std::sin (x) / x;
            phases[p][j] = sinc * gain * window (n);
        }
    }
}

} // namespace TWK::UpsamplerDesign
