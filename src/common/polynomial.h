// Real polynomials of low degree and the points of an interval where they change sign.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

namespace orvantis {

// c₀ + c₁·x + … + cₙ·xⁿ, n at most kMaxDegree.
class Polynomial {
public:
    static constexpr int kMaxDegree = 5;

    // From the coefficients, the constant first; at most kMaxDegree + 1 of them.
    Polynomial(std::initializer_list<double> coefficients);

    // Horner's scheme.
    double operator()(double x) const;
    Polynomial derivative() const;
    // The index of the highest coefficient that is not zero; 0 for a constant, zero or not.
    int degree() const noexcept { return degree_; }

private:
    Polynomial() = default;
    std::array<double, kMaxDegree + 1> c_{};
    int degree_ = 0;
};

// Points of an interval in ascending order.
struct PolynomialRoots {
    std::array<double, Polynomial::kMaxDegree> x{};
    std::size_t count = 0;

    const double* begin() const noexcept { return x.data(); }
    const double* end() const noexcept { return x.data() + count; }
};

// The points of (lo, hi] at which p turns from negative to zero or positive, in ascending order: its roots of odd
// multiplicity where it rises, each isolated between two neighbouring extremes of p (found the same way from its
// derivative), where p is monotone, and found there to the last bits a double holds near a simple root. The signs
// at the ends are those of at_lo and at_hi, given by the caller in place of p(lo) and p(hi), so that intervals
// with a shared end judge it alike: a root there belongs to the interval that ends at it.
PolynomialRoots rising_roots(const Polynomial& p, double lo, double hi, double at_lo, double at_hi);

}  // namespace orvantis
