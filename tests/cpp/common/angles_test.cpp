/*
 * Checks that wrap_degrees brings any angle into −180 to 180. Odd multiples of 180 keep their
 * sign, so 540 gives 180 and −540 gives −180. Huge values are reduced in one step, and infinities
 * and NaN pass through unchanged.
 */
#include "common/angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Angles, WrapDegreesKeepsTheBoundsAndEndsForAnyValue) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        double degrees;
        double wrapped;
    };
    const Case cases[] = {
        {350.0, -10.0},
        {-350.0, 10.0},
        {180.0, 180.0},
        {-180.0, -180.0},
        {180.5, -179.5},
        {0.0, 0.0},
        {540.0, 180.0},
        {900.0, 180.0},
        {-540.0, -180.0},
        {725.0, 5.0},
        {-725.0, -5.0},
        {179.25, 179.25},
        // Far from the circle: reduced in one step, where subtracting turns would never end.
        {123456789012.25, 12.25},
        {-98765432.5, -152.5},
        {1e300, 0.0},
        {kInf, kInf},
        {-kInf, -kInf},
    };
    // Exact equality: none of these reductions may add rounding error.
    for (const Case& c : cases) EXPECT_EQ(orvantis::wrap_degrees(c.degrees), c.wrapped) << c.degrees;
    EXPECT_TRUE(std::isnan(orvantis::wrap_degrees(std::nan(""))));
}

}  // namespace
