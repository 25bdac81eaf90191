#include "common/polynomial.h"

#include <algorithm>
#include <cmath>

#include "common/internal_failure.h"

namespace orvantis {

Polynomial::Polynomial(std::initializer_list<double> coefficients) {
    if (coefficients.size() > c_.size()) internal_failure("A polynomial of a degree above five");
    std::copy(coefficients.begin(), coefficients.end(), c_.begin());
    for (int k = 0; k <= kMaxDegree; ++k)
        if (c_[k] != 0.0) degree_ = k;
}

double Polynomial::operator()(double x) const {
    double value = c_[degree_];
    for (int k = degree_ - 1; k >= 0; --k) value = value * x + c_[k];
    return value;
}

Polynomial Polynomial::derivative() const {
    Polynomial d;
    for (int k = 1; k <= degree_; ++k) d.c_[k - 1] = c_[k] * k;
    d.degree_ = std::max(degree_ - 1, 0);
    return d;
}

namespace {

enum class Turn { Rising, Either };

bool turns(double from, double to, Turn turn) {
    if (from < 0.0 && to >= 0.0) return true;
    return turn == Turn::Either && from > 0.0 && to <= 0.0;
}

// A bound on the steps of root_between. Its Newton steps end where they no longer move the point, which they reach
// within a few steps of a simple root and close in on by a constant factor near a multiple one.
constexpr int kRootSteps = 100;

// The root of p in (lo, hi], on which p is monotone and rises (or falls) through zero: Newton's method (dp the
// derivative) kept inside a bracket that every step narrows, halving it where a step would leave it.
double root_between(const Polynomial& p, const Polynomial& dp, double lo, double hi, bool rising) {
    double x = lo + (hi - lo) / 2.0;
    for (int k = 0; k < kRootSteps; ++k) {
        const double value = p(x);
        if (value == 0.0) break;
        ((value < 0.0) == rising ? lo : hi) = x;
        const double newton = x - value / dp(x);
        const double next = newton > lo && newton < hi ? newton : lo + (hi - lo) / 2.0;
        if (next == x) break;
        x = next;
    }
    return x;
}

// Appends to `out`, in ascending order, the points of (lo, hi] where p turns as `turn` says, its values at the
// ends being at_lo and at_hi. Between its extremes (where its derivative turns either way) p is monotone and turns
// at most once.
void turning_points(const Polynomial& p, double lo, double hi, double at_lo, double at_hi, Turn turn,
                    PolynomialRoots& out) {
    const Polynomial dp = p.derivative();
    PolynomialRoots extremes;
    if (p.degree() >= 2) turning_points(dp, lo, hi, dp(lo), dp(hi), Turn::Either, extremes);
    double a = lo;
    double at_a = at_lo;
    for (std::size_t k = 0; k <= extremes.count; ++k) {
        const bool last = k == extremes.count;
        const double b = last ? hi : extremes.x[k];
        if (!last && !(b < hi)) continue;  // an extreme at hi itself: the end's given value decides there
        const double at_b = last ? at_hi : p(b);
        if (turns(at_a, at_b, turn)) out.x[out.count++] = root_between(p, dp, a, b, at_a < 0.0);
        a = b;
        at_a = at_b;
    }
}

}  // namespace

PolynomialRoots rising_roots(const Polynomial& p, double lo, double hi, double at_lo, double at_hi) {
    PolynomialRoots roots;
    turning_points(p, lo, hi, at_lo, at_hi, Turn::Rising, roots);
    return roots;
}

}  // namespace orvantis
