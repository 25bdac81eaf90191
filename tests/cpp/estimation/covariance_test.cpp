/*
 * Tests Covariance element access with bounds checks, its flat 6×6 storage, and sigmas taken from
 * the diagonal.
 */
#include "estimation/covariance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using orvantis::Covariance;

TEST(Covariance, ElementsByRowAndColumnWithinBounds) {
    Covariance c;
    ASSERT_TRUE(c.set_element(0, 1, 2.0).ok());
    EXPECT_EQ(c.get_element(0, 1).value(), 2.0);
    EXPECT_EQ(c.get_element(1, 0).value(), 0.0);  // the mirror is not touched
    EXPECT_EQ(c.matrix[1 * 6 + 0], 2.0);          // column after column
    ASSERT_TRUE(c.set_element(5, 5, 4.0).ok());
    for (auto [i, j] : {std::pair{6, 0}, {0, 6}, {100, 100}}) {
        EXPECT_EQ(c.get_element(i, j).error(), "Matrix index out of bounds.");
        EXPECT_EQ(c.set_element(i, j, 1.0).error(), "Matrix index out of bounds.");
    }
    EXPECT_EQ(c.get_element(5, 5).value(), 4.0);
}

TEST(Covariance, SigmasAreRootsOfTheDiagonal) {
    Covariance c;
    for (std::size_t k = 0; k < 6; ++k) c.at(k, k) = static_cast<double>(k * k);
    // A negative variance gives a NaN sigma, and the off-diagonal 99 does not affect any sigma.
    c.at(2, 2) = -4.0;
    c.at(0, 5) = 99.0;
    const auto s = c.sigmas();
    EXPECT_EQ(s[0], 0.0);
    EXPECT_EQ(s[1], 1.0);
    EXPECT_TRUE(std::isnan(s[2]));
    EXPECT_EQ(s[5], 5.0);
}

}  // namespace
