#pragma once

#include <Eigen/Eigenvalues>

#include <complex>
#include <vector>

namespace TWK
{

using Root = std::complex<double>;
using RootList = std::vector<Root>;

/** The companion matrix and eigen-solver for polynomials of one degree, allocated once so that
    findPolynomialRoots allocates nothing when it is handed the same finder again. */
class PolynomialRoots
{
public:
    explicit PolynomialRoots (int polynomialDegree);

    int degree() const noexcept { return (int) companion.rows(); }

    /** False when the solver did not converge on the last polynomial; its roots are then unusable. */
    bool converged() const noexcept { return solver.info() == Eigen::Success; }

private:
    friend double findPolynomialRoots (const double*, RootList&, PolynomialRoots&);

    Eigen::MatrixXd companion;
    Eigen::EigenSolver<Eigen::MatrixXd> solver;
};

/** Finds the roots of c[0] + c[1] x + ... + c[n] x^n, n being the finder's degree, as the
    eigenvalues of the companion matrix exactly as built (no balancing, no polishing), in the
    solver's order. Resizes roots to n entries and returns 1 / c[n]. */
double findPolynomialRoots (const double* coefficients, RootList& roots, PolynomialRoots& finder);

/** Orders roots by ascending squared magnitude. */
inline bool compareRootMagnitude (const Root& a, const Root& b) noexcept
{
    return a.real() * a.real() + a.imag() * a.imag() < b.real() * b.real() + b.imag() * b.imag();
}

} // namespace TWK
