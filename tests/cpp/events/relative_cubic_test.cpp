#include "events/relative_cubic.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elements/ephemeris.h"

namespace {

using namespace orvantis;

constexpr double kStart = 21450.0;
constexpr double kSeconds = 600.0;

// Two tables of two states each, kSeconds apart, and the relative cubic of their states.
struct Stretch {
    Ephemeris a;
    Ephemeris b;
    RelativeCubic cubic;

    // The distance of the tables' lookups at phase x.
    double distance(double x) const {
        const Epoch t{kStart + x * kSeconds / 86400.0};
        return a.get_state_at_epoch(t)->position.distance(b.get_state_at_epoch(t)->position);
    }
};

Stretch stretch(const CartesianState (&a)[2], const CartesianState (&b)[2]) {
    Ephemeris p = Ephemeris::make("A", std::nullopt, a[0]);
    p.add_state(a[1]);
    Ephemeris q = Ephemeris::make("B", std::nullopt, b[0]);
    q.add_state(b[1]);
    return {p, q,
            RelativeCubic(a[0].position - b[0].position, a[0].velocity - b[0].velocity, a[1].position - b[1].position,
                          a[1].velocity - b[1].velocity, kSeconds)};
}

// Checks the stretch's bound and minima against its tables' lookups at 10,001 phases; the number of minima.
std::size_t expect_as_sampled(const Stretch& s, const std::string& what) {
    constexpr int kSamples = 10000;
    std::vector<double> d(kSamples + 1);
    for (int k = 0; k <= kSamples; ++k) d[k] = s.distance(static_cast<double>(k) / kSamples);
    EXPECT_LE(s.cubic.least_distance_bound(), *std::min_element(d.begin(), d.end()) + 1e-9) << what;
    std::vector<double> sampled;
    for (int k = 1; k < kSamples; ++k)
        if (d[k] < d[k - 1] && d[k] <= d[k + 1]) sampled.push_back(static_cast<double>(k) / kSamples);
    const PolynomialRoots found = s.cubic.minima();
    EXPECT_EQ(found.count, sampled.size()) << what;
    for (std::size_t i = 0; i < std::min(found.count, sampled.size()); ++i) {
        EXPECT_NEAR(found.x[i], sampled[i], 1.0 / kSamples) << what;
        EXPECT_LE(s.distance(found.x[i]), d[std::lround(sampled[i] * kSamples)] + 1e-9) << what;
    }
    return found.count;
}

// Random states of low orbits' size and speed: the stretches bend every way.
TEST(RelativeCubic, BoundsTheDistanceAndFindsItsMinimaAsTheTablesLookUps) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> km(-7000.0, 7000.0);
    std::uniform_real_distribution<double> speed(-7.5, 7.5);
    auto state = [&](double seconds) {
        return CartesianState{{km(random), km(random), km(random)},
                              {speed(random), speed(random), speed(random)},
                              Epoch{kStart + seconds / 86400.0}};
    };
    std::size_t minima = 0;
    for (int n = 0; n < 100; ++n) {
        const CartesianState a[2] = {state(0.0), state(kSeconds)};
        const CartesianState b[2] = {state(0.0), state(kSeconds)};
        minima += expect_as_sampled(stretch(a, b), std::to_string(n));
    }
    EXPECT_GT(minima, 50u);
}

// A stretch of that kind, one in some four thousand, whose range rate is nearly flat mid-stretch: Newton's step
// from there leaves the stretch, and the root it would close on lies at phase −0.21, while the minimum lies at 0.50.
TEST(RelativeCubic, FindsTheMinimumWhereTheRangeRateIsNearlyFlat) {
    auto at = [](double seconds, const CartesianVector& r, const CartesianVector& v) {
        return CartesianState{r, v, Epoch{kStart + seconds / 86400.0}};
    };
    const CartesianVector zero{};
    const CartesianState a[2] = {at(0.0, {1788.9663247581739, -2538.8331712808485, 4090.401076249811},
                                    {-0.30379377983480094, 0.026547125551708461, -0.57704778996069805}),
                                 at(kSeconds, {2961.0716083604584, -871.50290019605018, 4375.9175435417947},
                                    {5.4053662314783537, 0.18450901841642509, -0.16323281334077233})};
    const CartesianState b[2] = {at(0.0, zero, zero), at(kSeconds, zero, zero)};  // the relative motion is a's
    const Stretch s = stretch(a, b);
    ASSERT_EQ(expect_as_sampled(s, "nearly flat"), 1u);
    EXPECT_NEAR(s.cubic.minima().x[0], 0.503, 1e-3);
}

// A stretch whose chord passes `miss` km from the origin and whose tangents both bend `bend` km towards it: the
// middle of the cubic lies bend/4 nearer than the chord, and the bound is its distance.
TEST(RelativeCubic, TheBoundIsReachedWhereTheCubicBendsMostTowardsTheOrigin) {
    const double miss = 100.0;
    const double bend = 40.0;
    const CartesianVector r0{-3000.0, miss, 0.0};
    const CartesianVector r1{3000.0, miss, 0.0};
    const CartesianVector chord = r1 - r0;
    const CartesianVector toward{0.0, -bend, 0.0};
    const RelativeCubic cubic(r0, (chord + toward) * (1.0 / kSeconds), r1, (chord - toward) * (1.0 / kSeconds),
                              kSeconds);
    EXPECT_NEAR(cubic.least_distance_bound(), miss - bend / 4.0, 1e-9);
    const PolynomialRoots minima = cubic.minima();
    ASSERT_EQ(minima.count, 1u);
    EXPECT_NEAR(minima.x[0], 0.5, 1e-12);
}

}  // namespace
