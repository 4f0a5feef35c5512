/*
 * Finds polynomial roots as matrix eigenvalues, reusing the finder's storage. Check the finder's
 * converged() after each call before reading the roots.
 */
#include "dsp/PolynomialRoots.h"

namespace TWK
{

PolynomialRoots::PolynomialRoots (int polynomialDegree)
    : companion (Eigen::MatrixXd::Zero (polynomialDegree, polynomialDegree)),
      solver (polynomialDegree)
{
}

double findPolynomialRoots (const double* coefficients, RootList& roots, PolynomialRoots& finder)
{
    const int n = finder.degree();
    const double reciprocalLeading = 1.0 / coefficients[n];

    auto& companion = finder.companion;
    companion.setZero();

    for (int i = 0; i + 1 < n; ++i)
        companion (i + 1, i) = 1.0;

    // Dividing by the leading coefficient, which must not be zero, makes the polynomial monic: 6 -
    // 5x + x^2 puts -6 and 5 here, giving eigenvalues 2 and 3.
    for (int i = 0; i < n; ++i)
        companion (i, n - 1) = -coefficients[i] * reciprocalLeading;

    // Only the eigenvalues are used; they do not depend on whether eigenvectors are computed.
    finder.solver.compute (companion, false);

    roots.resize ((size_t) n);

    if (finder.converged())
        for (int i = 0; i < n; ++i)
            roots[(size_t) i] = finder.solver.eigenvalues()[i];

    return reciprocalLeading;
}

} // namespace TWK
