/*
 * Tests TimeSpan, a span held in days. from_* multiply by the reciprocal of the unit factor and
 * in_* multiply by the factor, and the results are compared bit for bit.
 */
#include "time/time_span.h"

#include <gtest/gtest.h>

namespace {

using orvantis::TimeSpan;

// Each factor is applied by multiplication; division would give a different last bit for 2.5.
TEST(TimeSpan, FactorsAreMultipliedBitExact) {
    EXPECT_EQ(TimeSpan::from_hours(2.5).in_days(), 0.10416666666666666);
    EXPECT_NE(TimeSpan::from_hours(2.5).in_days(), 2.5 / 24.0);
    EXPECT_EQ(TimeSpan::from_minutes(2.5).in_days(), 0.0017361111111111112);
    EXPECT_NE(TimeSpan::from_minutes(2.5).in_days(), 2.5 / 1440.0);
    EXPECT_EQ(TimeSpan::from_seconds(2.5).in_days(), 2.8935185185185183e-05);
    EXPECT_NE(TimeSpan::from_seconds(2.5).in_days(), 2.5 / 86400.0);
    EXPECT_EQ(TimeSpan::from_days(-1.25).in_days(), -1.25);
}

TEST(TimeSpan, DaysConvertByExactProducts) {
    EXPECT_EQ(TimeSpan::from_seconds(7.0).in_seconds(), 7.0);
    const TimeSpan span = TimeSpan::from_days(0.1);
    // The in_* functions multiply the days by 24, 1440 and 86400, so the expected values are the
    // same products.
    EXPECT_EQ(span.in_hours(), 0.1 * 24.0);
    EXPECT_EQ(span.in_minutes(), 0.1 * 1440.0);
    EXPECT_EQ(span.in_seconds(), 0.1 * 86400.0);
    EXPECT_EQ(TimeSpan::from_hours(1.0).in_hours(), 1.0);
}

}  // namespace
