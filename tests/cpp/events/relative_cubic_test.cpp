#include "events/relative_cubic.h"

#include <algorithm>
#include <random>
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
    constexpr int kSamples = 10000;
    int minima = 0;
    for (int n = 0; n < 100; ++n) {
        const CartesianState a[2] = {state(0.0), state(kSeconds)};
        const CartesianState b[2] = {state(0.0), state(kSeconds)};
        const Stretch s = stretch(a, b);
        std::vector<double> d(kSamples + 1);
        for (int k = 0; k <= kSamples; ++k) d[k] = s.distance(static_cast<double>(k) / kSamples);
        EXPECT_LE(s.cubic.least_distance_bound(), *std::min_element(d.begin(), d.end()) + 1e-9) << n;
        std::vector<double> sampled;
        for (int k = 1; k < kSamples; ++k)
            if (d[k] < d[k - 1] && d[k] <= d[k + 1]) sampled.push_back(static_cast<double>(k) / kSamples);
        const PolynomialRoots found = s.cubic.minima();
        ASSERT_EQ(found.count, sampled.size()) << n;
        for (std::size_t i = 0; i < found.count; ++i) {
            EXPECT_NEAR(found.x[i], sampled[i], 1.0 / kSamples) << n;
            EXPECT_LE(s.distance(found.x[i]), d[std::lround(sampled[i] * kSamples)] + 1e-9) << n;
        }
        minima += static_cast<int>(found.count);
    }
    EXPECT_GT(minima, 50);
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
