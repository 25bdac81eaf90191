#include "estimation/normal_equations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include <Eigen/LU>

namespace {

using orvantis::NormalEquations;

// A Jacobian with `rows` rows and `cols` columns of values in [-1, 1].
Eigen::MatrixXd random_jacobian(std::mt19937& rng, Eigen::Index rows, Eigen::Index cols) {
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    Eigen::MatrixXd j(rows, cols);
    for (Eigen::Index i = 0; i < rows; ++i)
        for (Eigen::Index c = 0; c < cols; ++c) j(i, c) = value(rng);
    return j;
}

TEST(NormalEquations, AccumulationIsTheWeightedProducts) {
    std::mt19937 rng(7);
    const Eigen::MatrixXd j = random_jacobian(rng, 40, 8);
    std::vector<double> w(40), r(40);
    std::uniform_real_distribution<double> weight(0.5, 2e6), residual(-1e-3, 1e-3);
    for (std::size_t i = 0; i < 40; ++i) w[i] = weight(rng), r[i] = residual(rng);
    const NormalEquations e = NormalEquations::accumulate(j, w, r);

    const Eigen::Map<const Eigen::VectorXd> wv(w.data(), 40), rv(r.data(), 40);
    const Eigen::MatrixXd n = j.transpose() * wv.asDiagonal() * j;
    const Eigen::VectorXd b = j.transpose() * wv.asDiagonal() * rv;
    EXPECT_LT((e.n - n).cwiseAbs().maxCoeff(), 1e-9 * n.cwiseAbs().maxCoeff());
    EXPECT_LT((e.b - b).cwiseAbs().maxCoeff(), 1e-9 * b.cwiseAbs().maxCoeff());
    EXPECT_NEAR(e.weighted_square_sum, rv.dot(wv.asDiagonal() * rv), 1e-9 * e.weighted_square_sum);
    EXPECT_TRUE(e.n == e.n.transpose());  // mirrored, not summed twice
}

// Against LU with full pivoting, on systems of every size the solver meets.
TEST(NormalEquations, CholeskySolvesSymmetricPositiveDefiniteSystems) {
    std::mt19937 rng(11);
    for (Eigen::Index p = 1; p <= 8; ++p) {
        const Eigen::MatrixXd j = random_jacobian(rng, 3 * p, p);
        NormalEquations e{j.transpose() * j, random_jacobian(rng, p, 1), 0.0};
        const auto x = e.solve();
        ASSERT_TRUE(x) << p;
        const Eigen::VectorXd expected = e.n.fullPivLu().solve(e.b);
        EXPECT_LT((*x - expected).cwiseAbs().maxCoeff(), 1e-10 * (1.0 + expected.cwiseAbs().maxCoeff())) << p;
    }
}

TEST(NormalEquations, SingularAndBrokenSystemsHaveNoSolution) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto solve = [](Eigen::MatrixXd n) { return NormalEquations{n, Eigen::VectorXd::Ones(n.rows()), 0.0}.solve(); };
    Eigen::MatrixXd m(2, 2);
    m << 1.0, 1.0, 1.0, 1.0;  // the second pivot is exactly zero
    EXPECT_FALSE(solve(m));
    m << -1.0, 0.0, 0.0, 1.0;
    EXPECT_FALSE(solve(m));
    m << nan, 0.0, 0.0, 1.0;
    EXPECT_FALSE(solve(m));
    m << 1.0, 0.0, 0.0, nan;
    EXPECT_FALSE(solve(m));
    m << inf, 0.0, 0.0, 1.0;  // an infinite weight
    EXPECT_FALSE(solve(m));
}

// The second column is 3.1 times the first. Rounding leaves its pivot at about 1.3e-15, positive, where a
// solve would divide by it and answer a correction of about 1e15.
TEST(NormalEquations, AColumnDependingOnTheOthersHasNoSolution) {
    Eigen::MatrixXd j(3, 2);
    const double column[] = {-0.52, 0.09, -0.26};
    for (Eigen::Index i = 0; i < 3; ++i) j(i, 0) = column[i], j(i, 1) = column[i] * 3.1;
    const NormalEquations e = NormalEquations::accumulate(j, {1.0, 1.0, 1.0}, {1e-3, -2e-3, 5e-4});
    const double l10 = e.n(1, 0) / std::sqrt(e.n(0, 0));
    ASSERT_GT(e.n(1, 1) - l10 * l10, 0.0);
    EXPECT_FALSE(e.solve());

    // Independent columns of very different scales still solve.
    for (Eigen::Index i = 0; i < 3; ++i) j(i, 1) = 1e-6 * (i + 1);
    EXPECT_TRUE(NormalEquations::accumulate(j, {1.0, 1.0, 1.0}, {1e-3, -2e-3, 5e-4}).solve());
}

}  // namespace
