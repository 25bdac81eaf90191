/*
 * Tests TimeComponents, six calendar fields kept as given: ISO writing, repr, field-wise equality
 * and the parse_iso grammar. parse_iso returns an empty optional on malformed text, and from_iso
 * throws InternalFailure for the same inputs. Nothing checks the ranges, so month 13, hour 25 and
 * negative fields pass through both reading and writing unchanged.
 */
#include "time/time_components.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/internal_failure.h"

namespace {

using orvantis::TimeComponents;

// Seconds get three decimals with no carry into other fields, so 59.9996 prints as 60.000. An
// exact binary tie such as 9.0625 rounds to the even digit. The year has at least four digits, a
// negative year is written as "-005", and the seconds are not padded when negative or at 100 and
// above.
TEST(TimeComponents, IsoTextWritesTheFieldsAsHeld) {
    struct Case {
        TimeComponents c;
        const char* text;
    };
    const Case cases[] = {
        {{2024, 3, 5, 7, 8, 9.25}, "2024-03-05T07:08:09.250"},
        {{2024, 3, 5, 7, 8, 5.25}, "2024-03-05T07:08:05.250"},
        {{2024, 3, 5, 7, 8, 9.0625}, "2024-03-05T07:08:09.062"},  // exact tie: even digit
        {{2024, 3, 5, 7, 8, 9.1875}, "2024-03-05T07:08:09.188"},  // exact tie: even digit
        {{2024, 3, 5, 7, 8, 0.0005}, "2024-03-05T07:08:00.001"},  // 0.0005 is just above the tie
        {{2024, 1, 1, 0, 0, 59.9996}, "2024-01-01T00:00:60.000"},
        {{2024, 13, 40, 25, 61, 75.5}, "2024-13-40T25:61:75.500"},
        {{999, 1, 2, 3, 4, 5.0}, "0999-01-02T03:04:05.000"},
        {{12345, 1, 2, 3, 4, 5.0}, "12345-01-02T03:04:05.000"},
        {{-5, 1, 2, 3, 4, -1.5}, "-005-01-02T03:04:-1.500"},
        {{2024, 3, 5, 7, 8, 123.0}, "2024-03-05T07:08:123.000"},
    };
    for (const auto& k : cases) EXPECT_EQ(k.c.to_iso(), k.text);
}

// The second is written in shortest form, dropping a whole value's fraction, so 5.0 prints as 5
// and 59.9996 is kept in full.
TEST(TimeComponents, Repr) {
    EXPECT_EQ((TimeComponents{2024, 3, 5, 7, 8, 5.0}).repr(),
              "TimeComponents(year=2024, month=3, day=5, hour=7, minute=8, second=5)");
    EXPECT_EQ((TimeComponents{2024, -3, 5, 7, 8, 9.25}).repr(),
              "TimeComponents(year=2024, month=-3, day=5, hour=7, minute=8, second=9.25)");
    EXPECT_EQ((TimeComponents{1, 2, 3, 4, 5, 59.9996}).repr(),
              "TimeComponents(year=1, month=2, day=3, hour=4, minute=5, second=59.9996)");
}

// Changing any one field makes the values unequal, and a NaN second makes a value unequal to
// itself.
TEST(TimeComponents, EqualityComparesAllSixFields) {
    const TimeComponents a{2024, 1, 1, 0, 0, 1.0};
    EXPECT_EQ(a, (TimeComponents{2024, 1, 1, 0, 0, 1.0}));
    EXPECT_NE(a, (TimeComponents{2025, 1, 1, 0, 0, 1.0}));
    EXPECT_NE(a, (TimeComponents{2024, 2, 1, 0, 0, 1.0}));
    EXPECT_NE(a, (TimeComponents{2024, 1, 2, 0, 0, 1.0}));
    EXPECT_NE(a, (TimeComponents{2024, 1, 1, 1, 0, 1.0}));
    EXPECT_NE(a, (TimeComponents{2024, 1, 1, 0, 1, 1.0}));
    EXPECT_NE(a, (TimeComponents{2024, 1, 1, 0, 0, 1.5}));
    const TimeComponents nan{2024, 1, 1, 0, 0, std::numeric_limits<double>::quiet_NaN()};
    EXPECT_NE(nan, nan);
}

TEST(TimeComponents, ParserAcceptsItsGrammar) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        TimeComponents c;
    };
    // Beyond plain ISO, these rows accept a plus sign or leading zeros on the year, signs on the
    // other fields, out-of-range fields, trailing text after the seconds that starts with ':' or
    // 'T', an extra date part, stray Z characters, and seconds in decimal, exponent, infinity or
    // NaN spelling.
    const Case cases[] = {
        {"2024-03-05T07:08:09.250Z", {2024, 3, 5, 7, 8, 9.25}},
        {"+2024-03-05T07:08:09", {2024, 3, 5, 7, 8, 9.0}},
        {"2024-03-05T07:08:09:99", {2024, 3, 5, 7, 8, 9.0}},
        {"2024-03-05-17T07:08:09", {2024, 3, 5, 7, 8, 9.0}},
        {"2024-03-05T07:08:09T11:12:13", {2024, 3, 5, 7, 8, 9.0}},
        {"2024-03-05TZ0Z7:08:09ZZ", {2024, 3, 5, 7, 8, 9.0}},
        {"2024-+03-05T-07:+08:-0.5", {2024, 3, 5, -7, 8, -0.5}},
        {"2024-13-40T25:61:75.5", {2024, 13, 40, 25, 61, 75.5}},
        {"0002024-03-05T07:08:5.", {2024, 3, 5, 7, 8, 5.0}},
        {"2024-03-05T07:08:.25", {2024, 3, 5, 7, 8, 0.25}},
        {"2024-03-05T07:08:1E1", {2024, 3, 5, 7, 8, 10.0}},
        {"2024-03-05T07:08:2.5e-1", {2024, 3, 5, 7, 8, 0.25}},
        {"2024-03-05T07:08:+INF", {2024, 3, 5, 7, 8, kInf}},
        {"2024-03-05T07:08:-Infinity", {2024, 3, 5, 7, 8, -kInf}},
        {"2024-03-05T07:08:1e400", {2024, 3, 5, 7, 8, kInf}},
        {"2024-03-05T07:08:1e-400", {2024, 3, 5, 7, 8, 0.0}},
        {"2024-03-05T07:08:1e-310", {2024, 3, 5, 7, 8, 1e-310}},
        {"2147483647-03-05T-2147483648:08:09", {2147483647, 3, 5, -2147483647 - 1, 8, 9.0}},
    };
    for (const auto& k : cases) {
        const auto parsed = TimeComponents::parse_iso(k.text);
        ASSERT_TRUE(parsed) << k.text;
        EXPECT_EQ(*parsed, k.c) << k.text;
    }
    // NaN is matched regardless of letter case, and is checked with isnan because NaN never
    // compares equal.
    const auto nan = TimeComponents::parse_iso("2024-03-05T07:08:nAn");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(nan->second));
}

TEST(TimeComponents, MalformedTextIsAnInternalFailure) {
    // Rejected forms include: missing time or seconds, a non-zero offset, lowercase t, a space
    // separator, a minus on the year, a missing day, a fractional hour, a minute past the int
    // range, doubled or bare signs, and seconds with spaces, an exponent with no digits, hex,
    // nan(1), a partial infinity or an underscore.
    for (const char* text : {"",
                             "2024-03-05",
                             "2024-03-05T07:08",
                             "2024-03-05T07:08:09+02:00",
                             "2024-03-05t07:08:09",
                             "2024-03-05 07:08:09",
                             "-2024-03-05T07:08:09",
                             "2024-03T07:08:09",
                             "2024-03-05T07:08:",
                             "2024-03-05T07:08:1.2.3",
                             "2024-03-05T07:08: 9",
                             "2024-03-05T07:08:9 ",
                             "2024-03-05T07:08:9e",
                             "2024-03-05T07:08:9e+",
                             "2024-03-05T07:08:nan(1)",
                             "2024-03-05T07:08:0x10",
                             "2024-03-05T07:08:.",
                             "2024-03-05T07:08:e5",
                             "2024-03-05T07:08:infinit",
                             "2024-03-05T7.5:08:09",
                             "2024-03-05T07:2147483648:00",
                             "2024-03-05T07:08:--1",
                             "2024-03-05T+:08:09",
                             "2024-3a-05T07:08:09",
                             "2024-03-05T07:08:1_000"}) {
        EXPECT_FALSE(TimeComponents::parse_iso(text)) << text;
        EXPECT_THROW(TimeComponents::from_iso(text), orvantis::InternalFailure) << text;
    }
}

}  // namespace
