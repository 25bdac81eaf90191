#include <gtest/gtest.h>

#include <cmath>

#include "saal_standin/saal.h"
#include "sgp4_model.h"

namespace {

using saal_standin::Sgp4Model;

// Osculating elements of SGP4's state at the epoch of the given mean elements (Brouwer mean motion).
void osculating_of(const double mean[6], double osc[6]) {
    Sgp4Model model;
    ASSERT_EQ(model.init(saal_standin::brouwer_input(18263.5, mean)), 0);
    double r[3], v[3];
    ASSERT_EQ(model.propagate(0.0, r, v, nullptr), 0);
    PosVelToKep(r, v, osc);
}

double angle_difference(double a, double b) { return std::abs(std::remainder(a - b, 360.0)); }

TEST(KepOscToMean, RecoversTheMeanElementsOfAnSgp4State) {
    const double cases[][6] = {
        {6778.0, 0.0005, 51.6, 30.0, 120.0, 80.0},   // low, near circular
        {7200.0, 0.02, 98.7, 200.0, 10.0, 300.0},    // sun-synchronous
        {26560.0, 0.01, 55.0, 100.0, 250.0, 45.0},   // half-day, deep space
        {42164.0, 0.0002, 0.05, 80.0, 20.0, 200.0},  // geostationary
        {24400.0, 0.7, 63.4, 10.0, 60.0, 270.0},     // Molniya
    };
    for (const auto& mean : cases) {
        double osc[6], recovered[6];
        osculating_of(mean, osc);
        // The osculating elements differ from the mean ones by the short-period terms.
        if (mean[0] < 30000.0) {
            EXPECT_GT(std::abs(osc[0] - mean[0]), 1e-3) << mean[0];
        }
        KepOscToMean(osc, recovered);
        EXPECT_NEAR(recovered[0], mean[0], 1e-6 * mean[0]) << mean[0];
        EXPECT_NEAR(recovered[1], mean[1], 1e-9) << mean[0];
        EXPECT_NEAR(recovered[2], mean[2], 1e-8) << mean[0];
        // Angles of near-circular or equatorial orbits are ill-defined alone; their sums are not.
        EXPECT_LT(angle_difference(recovered[3] + recovered[4] + recovered[5], mean[3] + mean[4] + mean[5]), 1e-7);
        if (mean[1] > 0.005 && mean[2] > 1.0) {
            EXPECT_LT(angle_difference(recovered[3], mean[3]), 1e-6) << mean[0];
            EXPECT_LT(angle_difference(recovered[4], mean[4]), 1e-7) << mean[0];
            EXPECT_LT(angle_difference(recovered[5], mean[5]), 1e-6) << mean[0];
        }
    }
}

TEST(KepOscToMean, RefusedElementsGiveTheLastEstimate) {
    const double hyperbolic[6] = {-7000.0, 1.5, 10.0, 0.0, 0.0, 0.0};
    double out[6];
    KepOscToMean(hyperbolic, out);
    for (double value : out) EXPECT_FALSE(std::isnan(value));
}

}  // namespace
