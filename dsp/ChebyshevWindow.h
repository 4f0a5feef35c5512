#pragma once

namespace TWK
{

/** Dolph-Chebyshev window of order N (N + 1 points), 72 dB side lobes, 1 at its centre; 0 beyond N. */
class ChebyshevWindow
{
public:
    explicit ChebyshevWindow (int order);

    double operator() (int n) const;

private:
    double chebyshev (double v) const;
    double sumOfTerms (int n, bool withPhase) const;

    int N;
    double x0;
    double centreSum = 0.0;
};

} // namespace TWK
