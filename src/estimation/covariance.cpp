/*
 * Adds bounds-checked access and the standard deviations to the column-major 6 × 6 covariance.
 * get_element and set_element refuse any index at or past kSize before they reach at.
 */
#include "estimation/covariance.h"

#include <cmath>

namespace orvantis {
namespace {

constexpr const char* kOutOfBounds = "Matrix index out of bounds.";

}  // namespace

Result<double> Covariance::get_element(std::size_t i, std::size_t j) const {
    // The indices are unsigned, so this single comparison rejects every bad index.
    if (i >= kSize || j >= kSize) return fail(kOutOfBounds);
    return at(i, j);
}

Result<void> Covariance::set_element(std::size_t i, std::size_t j, double value) {
    if (i >= kSize || j >= kSize) return fail(kOutOfBounds);
    at(i, j) = value;
    return {};
}

std::array<double, Covariance::kSize> Covariance::sigmas() const {
    std::array<double, kSize> out{};
    for (std::size_t k = 0; k < kSize; ++k) out[k] = std::sqrt(at(k, k));
    return out;
}

}  // namespace orvantis
