// The normal equations of weighted least squares: accumulated row by row, solved by Cholesky factorisation.
#pragma once

#include <optional>
#include <vector>

#include <Eigen/Core>

namespace orvantis {

struct NormalEquations {
    Eigen::MatrixXd n;                 // p × p: Jᵀ·W·J
    Eigen::VectorXd b;                 // p: Jᵀ·W·r
    double weighted_square_sum = 0.0;  // rᵀ·W·r

    // Sums over the rows i of the m × p Jacobian J in row order, with weight w_i and residual r_i:
    // b[c] += J[i][c]·(w_i·r_i) for every c, N[j][l] += J[i][l]·(J[i][j]·w_i) for l ≥ j, S += r_i·(w_i·r_i);
    // the lower triangle of N is then copied from the upper one. Jᵀ·W·J is never formed as a product, and
    // the sums do not depend on how a matrix library would block or vectorise it.
    static NormalEquations accumulate(const Eigen::MatrixXd& jacobian, const std::vector<double>& weights,
                                      const std::vector<double>& residuals);

    // x with N·x = b, by Cholesky factorisation and forward and back substitution. None when a pivot is not
    // greater than 1e-14 times its column's diagonal element of N, or is NaN: nothing is then left of that
    // diagonal but rounding, the column depending on those before it, and x would be noise.
    std::optional<Eigen::VectorXd> solve() const;
};

}  // namespace orvantis
