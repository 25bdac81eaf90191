// The covariance of an orbit estimate: a 6 × 6 matrix and the frame it is expressed in.
#pragma once

#include <array>
#include <cstddef>

#include "common/enums.h"
#include "common/result.h"

namespace orvantis {

struct Covariance {
    static constexpr std::size_t kSize = 6;

    // Column after column: element (i, j) at j·6 + i. Rows and columns of a solver's covariance are the
    // radial, in-track and cross-track position residuals (km), then the same velocity residuals (km/s).
    std::array<double, kSize * kSize> matrix{};
    CovarianceType covariance_type = CovarianceType::Relative;

    double& at(std::size_t i, std::size_t j) { return matrix[j * kSize + i]; }
    double at(std::size_t i, std::size_t j) const { return matrix[j * kSize + i]; }

    // The element at row i, column j; an index above 5 is refused.
    Result<double> get_element(std::size_t i, std::size_t j) const;
    // Sets the element at row i, column j only (its mirror stays); an index above 5 is refused, changing nothing.
    Result<void> set_element(std::size_t i, std::size_t j, double value);
    // Square roots of the diagonal, in order; NaN for a negative element.
    std::array<double, kSize> sigmas() const;
};

}  // namespace orvantis
