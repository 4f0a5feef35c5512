/*
 * Checks the root finder by comparing its results bit for bit with Eigen's solver on a companion
 * matrix built here, and by putting roots back into a factored polynomial. Further tests cover the
 * failure report through converged(), reuse of one finder without allocation, and the magnitude
 * comparison. A finder is constructed for one degree and may be reused for polynomials of that
 * degree.
 */
#include "dsp/PolynomialRoots.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace TWK
{
namespace
{
    /** The companion matrix of c[0] + ... + c[n] x^n as the root finder must hand it to Eigen. */
    Eigen::MatrixXd companionOf (const std::vector<double>& c)
    {
        const int n = (int) c.size() - 1;
        Eigen::MatrixXd m = Eigen::MatrixXd::Zero (n, n);

        for (int i = 0; i + 1 < n; ++i)
            m (i + 1, i) = 1.0;

        // Multiplying by the reciprocal can round differently from a division, and the roots are
        // compared exactly, so the form of this expression matters. For the first polynomial below
        // the last column is 6, -11, 6.
        for (int i = 0; i < n; ++i)
            m (i, n - 1) = -c[(size_t) i] * (1.0 / c[(size_t) n]);

        return m;
    }

    // Coefficients run from the constant term upwards. The tests pick entries by position: 0 to 2
    // are cubics and 3 to 5 have degree 6, matching the finders they are used with.
    const std::vector<std::vector<double>> polynomials {
        { -6.0, 11.0, -6.0, 1.0 },                                   // (x - 1)(x - 2)(x - 3)
        { -2.0, 1.0, -2.0, 1.0 },                                    // (x^2 + 1)(x - 2)
        { 0.0, 0.0, 0.0, 3.5 },                                      // a triple zero
        { 1.0, 1e-3, 5e-7, 1e-10, 2e-14, 3e-19, 1e-24 },             // widely scaled, like a ladder
        { 1.0, 0.21, 1.4e-2, 3e-4, 6e-7, 1e-11, 5e-16 },
        { 720.0, -1764.0, 1624.0, -735.0, 175.0, -21.0, 1.0 },       // roots 1 .. 6
    };
} // namespace

TEST (PolynomialRoots, EigenvaluesAreExactlyThoseOfEigenOnTheUnbalancedCompanionMatrix)
{
    for (const auto& c : polynomials)
    {
        const int degree = (int) c.size() - 1;
        PolynomialRoots finder (degree);
        RootList roots;

        // The call returns the reciprocal of the leading coefficient, which for the triple zero is
        // 1 / 3.5.
        EXPECT_EQ (findPolynomialRoots (c.data(), roots, finder), 1.0 / c.back());
        ASSERT_TRUE (finder.converged());
        ASSERT_EQ (roots.size(), (size_t) degree);

        const Eigen::EigenSolver<Eigen::MatrixXd> reference (companionOf (c));

        for (int i = 0; i < degree; ++i)
            EXPECT_EQ (roots[(size_t) i], reference.eigenvalues()[i]) << "root " << i;
    }
}

TEST (PolynomialRoots, FindsTheRootsOfWellConditionedPolynomials)
{
    PolynomialRoots cubic (3);
    RootList roots;

    findPolynomialRoots (polynomials[1].data(), roots, cubic);
    std::vector<double> magnitudes;

    for (const auto& r : roots)
    {
        // The product vanishes at each of the three roots, so their order need not be known.
        const auto residual = ((r - 2.0) * (r * r + 1.0));
        EXPECT_LT (std::abs (residual), 1e-12);
    }

    findPolynomialRoots (polynomials[2].data(), roots, cubic);

    for (const auto& r : roots)
        EXPECT_EQ (r, Root (0.0, 0.0));
}

TEST (PolynomialRoots, ReportsASolverFailureInsteadOfRoots)
{
    const double broken[] = { 1.0, std::numeric_limits<double>::quiet_NaN(), 2.0, 1.0 };
    PolynomialRoots finder (3);
    RootList roots;

    findPolynomialRoots (broken, roots, finder);
    EXPECT_FALSE (finder.converged());
}

TEST (PolynomialRoots, AReusedFinderAllocatesNothing)
{
    PolynomialRoots finder (6);
    RootList roots;
    // The reserve and one call before the counter starts keep one-time allocations out of the
    // count.
    roots.reserve (6);
    findPolynomialRoots (polynomials[3].data(), roots, finder);

    AllocationCounter counter;

    for (int i = 0; i < 10; ++i)
        findPolynomialRoots (polynomials[3 + i % 3].data(), roots, finder);

    EXPECT_EQ (counter.count(), 0u);
}

// A strict order must answer false both ways for a tie, as sorting requires: 3 + 4i and -5 both
// have a squared magnitude of 25.
TEST (PolynomialRoots, RootsCompareBySquaredMagnitude)
{
    EXPECT_TRUE (compareRootMagnitude ({ 1.0, 0.0 }, { 0.0, -2.0 }));
    EXPECT_FALSE (compareRootMagnitude ({ 0.0, -2.0 }, { 1.0, 0.0 }));
    EXPECT_FALSE (compareRootMagnitude ({ 3.0, 4.0 }, { -5.0, 0.0 }));   // equal: neither first
    EXPECT_FALSE (compareRootMagnitude ({ -5.0, 0.0 }, { 3.0, 4.0 }));
}

} // namespace TWK
