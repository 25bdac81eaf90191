/*
 * Checks three ways of writing a double as text. debug_number gives round-trip digits, always with
 * a decimal point or exponent, and uses plain digits from 0.0001 up to just below 1e16.
 * display_number writes plain digits with no exponent and no trailing zeros. fixed_number rounds
 * to a given count of decimals. In the debug and fixed forms, NaN and infinities print as NaN and
 * inf.
 */
#include "common/number_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(NumberText, DebugForm) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {25000.0, "25000.0"},
        {25000.5, "25000.5"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {1e-5, "1e-5"},
        {-1.5e-7, "-1.5e-7"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e16"},
        {1.2345678901234568e20, "1.2345678901234568e20"},
        {5e-324, "5e-324"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {27093.297329282406, "27093.297329282406"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(orvantis::debug_number(c.value), c.text);
}

TEST(NumberText, DisplayForm) {
    struct Case {
        double value;
        const char* text;
    };
    // Integral values lose the fraction entirely, and 1e20 is written out in full with no
    // exponent.
    const Case cases[] = {
        {5.0, "5"},        {9.25, "9.25"}, {100.0, "100"},       {1e20, "100000000000000000000"},
        {1e-5, "0.00001"}, {-0.5, "-0.5"}, {59.9996, "59.9996"}, {0.0, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(orvantis::display_number(c.value), c.text);
}

TEST(NumberText, FixedForm) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {12.3456, 3, "12.346"},
        {0.25, 3, "0.250"},
        {-0.0004, 3, "-0.000"},
        {2.5, 0, "2"},  // correctly rounded: the tie goes to even
        {1e22, 1, "10000000000000000000000.0"},
        {std::numeric_limits<double>::quiet_NaN(), 3, "NaN"},
        {std::numeric_limits<double>::infinity(), 3, "inf"},
        {-std::numeric_limits<double>::infinity(), 6, "-inf"},
    };
    // Rounding keeps the sign, so −0.0004 at 3 decimals gives "-0.000", while 12.3456 rounds up to
    // 12.346.
    for (const auto& c : cases) EXPECT_EQ(orvantis::fixed_number(c.value, c.decimals), c.text) << c.value;
    // The largest double has 309 integer digits, none of them cut.
    EXPECT_EQ(orvantis::fixed_number(std::numeric_limits<double>::max(), 3).size(), 309u + 4u);
}

}  // namespace
