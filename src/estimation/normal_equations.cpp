#include "estimation/normal_equations.h"

#include <cmath>

#include <Eigen/Core>

namespace orvantis {
namespace {

// Share of a diagonal element of N that its pivot must keep: 1e-14 is about 45 units in the last place, so
// below it every significant digit of the element has cancelled.
constexpr double kPivotFloor = 1e-14;

}  // namespace

NormalEquations NormalEquations::accumulate(const Eigen::MatrixXd& jacobian, const std::vector<double>& weights,
                                            const std::vector<double>& residuals) {
    const Eigen::Index p = jacobian.cols();
    NormalEquations e{Eigen::MatrixXd::Zero(p, p), Eigen::VectorXd::Zero(p), 0.0};
    for (Eigen::Index i = 0; i < jacobian.rows(); ++i) {
        const double w = weights[static_cast<std::size_t>(i)];
        const double r = residuals[static_cast<std::size_t>(i)];
        const double weighted = w * r;
        for (Eigen::Index c = 0; c < p; ++c) e.b(c) += jacobian(i, c) * weighted;
        for (Eigen::Index j = 0; j < p; ++j) {
            const double jw = jacobian(i, j) * w;
            for (Eigen::Index l = j; l < p; ++l) e.n(j, l) += jacobian(i, l) * jw;
        }
        e.weighted_square_sum += r * weighted;
    }
    for (Eigen::Index j = 0; j < p; ++j)
        for (Eigen::Index l = j + 1; l < p; ++l) e.n(l, j) = e.n(j, l);
    return e;
}

std::optional<Eigen::VectorXd> NormalEquations::solve() const {
    // Factorised here rather than by Eigen's LLT, which stops only at a pivot ≤ 0 and carries a NaN pivot on:
    // the test below needs each pivot itself.
    const Eigen::Index p = n.rows();
    Eigen::MatrixXd l = Eigen::MatrixXd::Zero(p, p);
    for (Eigen::Index k = 0; k < p; ++k) {
        double pivot = n(k, k);
        for (Eigen::Index j = 0; j < k; ++j) pivot -= l(k, j) * l(k, j);
        if (!(pivot > kPivotFloor * n(k, k))) return std::nullopt;
        l(k, k) = std::sqrt(pivot);
        for (Eigen::Index i = k + 1; i < p; ++i) {
            double sum = n(i, k);
            for (Eigen::Index j = 0; j < k; ++j) sum -= l(i, j) * l(k, j);
            l(i, k) = sum / l(k, k);
        }
    }
    const Eigen::VectorXd y = l.triangularView<Eigen::Lower>().solve(b);
    return Eigen::VectorXd(l.transpose().triangularView<Eigen::Upper>().solve(y));
}

}  // namespace orvantis
