#include "common/polynomial.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace orvantis;

// The product of two polynomials' coefficients, the constant first.
std::vector<double> product(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> c(a.size() + b.size() - 1, 0.0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j) c[i + j] += a[i] * b[j];
    return c;
}

// The polynomial k·(x − r₁)·…·(x − rₙ)·q(x), expanded.
Polynomial from_roots(double k, const std::vector<double>& roots, const std::vector<double>& q = {1.0}) {
    std::vector<double> c = product({k}, q);
    for (const double r : roots) c = product(c, {-r, 1.0});
    while (c.size() < 6) c.push_back(0.0);
    return Polynomial{c[0], c[1], c[2], c[3], c[4], c[5]};
}

std::vector<double> rising(const Polynomial& p, double lo = 0.0, double hi = 1.0) {
    const PolynomialRoots roots = rising_roots(p, lo, hi, p(lo), p(hi));
    return {roots.begin(), roots.end()};
}

TEST(Polynomial, ValuesAndDerivative) {
    const Polynomial p{1.0, -2.0, 0.5, 0.0, 3.0};
    EXPECT_EQ(p.degree(), 4);
    EXPECT_DOUBLE_EQ(p(2.0), 1.0 - 4.0 + 2.0 + 48.0);
    const Polynomial d = p.derivative();
    EXPECT_EQ(d.degree(), 3);
    EXPECT_DOUBLE_EQ(d(2.0), -2.0 + 2.0 + 96.0);
    EXPECT_EQ(Polynomial{0.0}.degree(), 0);
    EXPECT_EQ(Polynomial{4.0}.derivative().degree(), 0);
    EXPECT_EQ(Polynomial{4.0}.derivative()(3.0), 0.0);
}

// Polynomials of known roots: only those of odd multiplicity in (0, 1] where the polynomial rises count.
TEST(RisingRoots, AreTheRootsWhereThePolynomialRises) {
    struct Case {
        const char* name;
        double k;
        std::vector<double> roots;
        std::vector<double> expected;
        double tolerance;
    };
    const Case cases[] = {
        {"three simple roots", 1.0, {0.2, 0.5, 0.9}, {0.2, 0.9}, 1e-14},
        {"the same, falling first", -1.0, {0.2, 0.5, 0.9}, {0.5}, 1e-14},
        {"five roots", 1.0, {0.05, 0.3, 0.31, 0.6, 0.97}, {0.05, 0.31, 0.97}, 1e-13},
        {"two roots a millionth apart", -1.0, {0.4, 0.400001, 0.8}, {0.400001}, 1e-10},
        {"a double root touches zero", 1.0, {0.4, 0.4, 0.7}, {0.7}, 1e-14},
        {"a triple root rises through it", 1.0, {0.5, 0.5, 0.5}, {0.5}, 1e-5},
        {"roots outside the interval", 1.0, {-0.5, 1.5, 2.0}, {}, 0.0},
        {"a root at the interval's start is not inside it", -1.0, {0.0, 0.6}, {}, 0.0},
        {"a line", 2.0, {0.25}, {0.25}, 1e-16},
        {"a constant", 3.0, {}, {}, 0.0},
        {"no real root", 1.0, {}, {}, 0.0},
    };
    for (const Case& c : cases) {
        Polynomial p = from_roots(c.k, c.roots);
        if (std::string(c.name) == "no real root") p = Polynomial{1.0, 0.0, 1.0};
        const std::vector<double> found = rising(p);
        ASSERT_EQ(found.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], c.expected[i], c.tolerance) << c.name;
    }
}

// A pair of complex roots, 0.75 ± 0.1i, flattens the polynomial, which rises through 0.948 and falls through 1.2:
// Newton's steps from the middle of (0, 1] creep up to the flat stretch, whence one lands at 1.43, beyond the
// interval, and the next close on 1.2. Kept inside the bracket, which holds only 0.948, they find that root.
TEST(RisingRoots, NewtonsStepsStayInsideTheirBracket) {
    const Polynomial p = from_roots(-1.0, {0.948, 1.2}, {0.75 * 0.75 + 0.01, -1.5, 1.0});  // (x − 0.75)² + 0.01
    const std::vector<double> found = rising(p);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0], 0.948, 1e-12);
}

// The values given at the ends decide there, in place of the polynomial's own: a root at a shared end belongs to
// the interval that ends at it, whatever rounding makes of the polynomial's value.
TEST(RisingRoots, TheGivenEndValuesDecideAtTheEnds) {
    const Polynomial p = from_roots(1.0, {0.0, 1.0});             // x² − x: negative inside, zero at both ends
    EXPECT_EQ(rising_roots(p, 0.0, 1.0, 0.0, 0.0).count, 1u);     // rises to zero at the end
    EXPECT_EQ(rising_roots(p, 0.0, 1.0, 0.0, -1e-30).count, 0u);  // still negative there
    const Polynomial q = from_roots(1.0, {0.5});
    EXPECT_EQ(rising_roots(q, 0.5, 1.0, 0.0, 0.5).count, 0u);     // zero at the start: the interval before holds it
    EXPECT_EQ(rising_roots(q, 0.5, 1.0, -1e-30, 0.5).count, 1u);  // negative there: this one does
}

// Quintics of random roots, some in the interval and some beyond: every rising root is found, in order, and no
// other point, against the signs of the polynomial at its roots' neighbours.
TEST(RisingRoots, FindEveryRisingRootOfRandomQuintics) {
    std::mt19937_64 random(20240315);
    std::uniform_real_distribution<double> where(-0.3, 1.3);
    for (int n = 0; n < 2000; ++n) {
        std::vector<double> roots;
        for (int k = 0; k < 5; ++k) roots.push_back(where(random));
        std::sort(roots.begin(), roots.end());
        // Roots a thousandth apart at least, and from the interval's ends, are told apart by the signs.
        bool separate = true;
        for (std::size_t i = 0; i < roots.size(); ++i)
            separate = separate && (i == 0 || roots[i] - roots[i - 1] > 1e-3) && std::abs(roots[i]) > 1e-3 &&
                       std::abs(roots[i] - 1.0) > 1e-3;
        if (!separate) continue;
        const Polynomial p = from_roots(n % 2 == 0 ? 1.0 : -1e4, roots);
        std::vector<double> expected;
        for (const double r : roots)
            if (r > 0.0 && r <= 1.0 && p.derivative()(r) > 0.0) expected.push_back(r);
        const std::vector<double> found = rising(p);
        ASSERT_EQ(found.size(), expected.size()) << n;
        for (std::size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], expected[i], 1e-9) << n;
    }
}

}  // namespace
