/*
 * Computes Dolph-Chebyshev window values directly from their cosine series; the constructor stores
 * the unphased sum once, and every call divides by it so that n = N / 2 gives 1.
 */
#include "dsp/ChebyshevWindow.h"

#include <cmath>

namespace TWK
{

namespace
{
    constexpr double pi = 3.141592653589793238462643383279502884;
    constexpr double acoshOfRipple = 8.982453499564576;  // acosh (10^3.6)
    constexpr double twiceRipple = 0.0005023772863019159; // 2 * 10^-3.6
}

ChebyshevWindow::ChebyshevWindow (int order) : N (order), x0 (std::cosh (acoshOfRipple / order))
{
    centreSum = sumOfTerms (0, false);
}

double ChebyshevWindow::operator() (int n) const
{
    if (n > N)
        return 0.0;

    return (1.0 + twiceRipple * sumOfTerms (n, true)) / (1.0 + twiceRipple * centreSum);
}

double ChebyshevWindow::chebyshev (double v) const
{
    if (std::abs (v) <= 1.0)
        return std::cos (N * std::acos (v));

    // Needs a positive v: k <= N / 2 keeps the angle in sumOfTerms below pi / 2, whereas v < -1
    // would make the logarithm's argument negative.
    return std::cosh (N * std::log (v + std::sqrt (v * v - 1.0)));
}

double ChebyshevWindow::sumOfTerms (int n, bool withPhase) const
{
    double sum = 0.0;

    for (int k = 1; k <= N / 2; ++k)
    {
        const double term = chebyshev (x0 * std::cos (k * pi / (N + 1)));
        sum += withPhase ? term * std::cos (2.0 * pi * k * (n - N / 2) / (N + 1)) : term;
    }

    return sum;
}

} // namespace TWK
