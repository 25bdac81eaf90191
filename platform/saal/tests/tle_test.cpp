// Element-set library: lines, value arrays, checksums, Alpha-5 and the type-4 columns.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "last_error.h"
#include "saal_standin/saal.h"
#include "sgp4_cases.h"

namespace {

using Values = std::array<double, 64>;


struct Parsed {
    int status = -1;
    Values values{};
    std::string fields;
};

Parsed parse(const std::string& line1, const std::string& line2) {
    Parsed p;
    char fields[SAAL_TEXT_LENGTH + 1] = {};
    p.status = TleLinesToArray(line1.c_str(), line2.c_str(), p.values.data(), fields);
    p.fields = fields;
    return p;
}

std::pair<std::string, std::string> write(const Values& values, const std::string& fields) {
    char l1[SAAL_TEXT_LENGTH + 1] = {}, l2[SAAL_TEXT_LENGTH + 1] = {};
    TleGPArrayToLines(values.data(), fields.c_str(), l1, l2);
    return {l1, l2};
}

const std::string kLine1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927";
const std::string kLine2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537";

TEST(TleLines, ParsesThePublicColumns) {
    const Parsed p = parse(kLine1, kLine2);
    ASSERT_EQ(p.status, 0) << last_error();
    const Values& v = p.values;
    EXPECT_EQ(v[0], 25544.0);
    EXPECT_DOUBLE_EQ(v[1], YrDaysToUTC(2008, 264.51782528));
    EXPECT_EQ(v[2], -0.00002182);
    EXPECT_EQ(v[3], 0.0);
    EXPECT_EQ(v[4], -0.11606e-4);
    EXPECT_EQ(v[5], 0.0);
    EXPECT_EQ(v[6], 292.0);
    EXPECT_EQ(v[20], 51.6416);
    EXPECT_EQ(v[21], 247.4627);
    EXPECT_EQ(v[22], 0.0006703);
    EXPECT_EQ(v[23], 130.5360);
    EXPECT_EQ(v[24], 325.0288);
    EXPECT_EQ(v[25], 15.72125391);
    EXPECT_EQ(v[26], 56353.0);
    EXPECT_EQ(p.fields, "U98067A      ");
}

TEST(TleLines, YearPivotIs57) {
    struct Case {
        const char* yy;
        int year;
    };
    for (const Case c : {Case{"57", 1957}, Case{"99", 1999}, Case{"00", 2000}, Case{"56", 2056}}) {
        std::string l1 = kLine1;
        l1.replace(18, 2, c.yy);
        const Parsed p = parse(l1, kLine2);
        ASSERT_EQ(p.status, 0);
        EXPECT_EQ(p.values[1], YrDaysToUTC(c.year, 264.51782528)) << c.yy;
        EXPECT_EQ(write(p.values, p.fields).first.substr(18, 14), std::string(c.yy) + "264.51782528");
    }
}

TEST(TleLines, EveryVerificationSetSurvivesLinesArrayLines) {
    const auto cases = sgp4_cases::load();
    ASSERT_GE(cases.size(), 30u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line1);
        const Parsed first = parse(c.line1, c.line2);
        ASSERT_EQ(first.status, 0) << last_error();
        const auto [l1, l2] = write(first.values, first.fields);
        EXPECT_EQ(l1.size(), 68u);
        EXPECT_EQ(l2, c.line2.substr(0, 68));
        // Line 1 differs only where the set leaves a field blank or signs a zero exponent otherwise.
        for (size_t i = 0; i < 68; ++i) {
            const bool blank_field = c.line1[i] == ' ' && (i == 62 || i >= 64);
            const bool zero_sign = (i == 50 || i == 59) && c.line1[i + 1] == '0';
            if (!blank_field && !zero_sign) {
                EXPECT_EQ(l1[i], c.line1[i]) << "column " << i + 1;
            }
        }
        const Parsed second = parse(l1, l2);
        ASSERT_EQ(second.status, 0);
        EXPECT_EQ(second.values, first.values);
        EXPECT_EQ(second.fields, first.fields);
    }
}

TEST(TleLines, ChecksumsOfTheVerificationLines) {
    int checked = 0;
    for (const auto& c : sgp4_cases::load()) {
        if (c.number >= 33333) continue;  // hand-made error cases, edited without new checksums
        int sum1 = -1, sum2 = -1, error = -1;
        EXPECT_EQ(GetCheckSums(c.line1.c_str(), c.line2.c_str(), &sum1, &sum2, &error), 0);
        EXPECT_EQ(error, 0);
        if (c.line1[68] != ' ') {
            EXPECT_EQ(sum1, c.line1[68] - '0') << c.line1;
            ++checked;
        }
        EXPECT_EQ(sum2, c.line2[68] - '0') << c.line2;
    }
    EXPECT_GT(checked, 25);
}

TEST(TleLines, ChecksumCountsDigitsAndMinusSigns) {
    std::string l1(68, ' '), l2(68, ' ');
    l1.replace(0, 7, "1-9-A.9");  // 1 + 1 + 9 + 1 + 9
    l2.replace(60, 8, "--------");
    int s1 = 0, s2 = 0, error = 0;
    GetCheckSums(l1.c_str(), l2.c_str(), &s1, &s2, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(s1, 1);
    EXPECT_EQ(s2, 8);
    EXPECT_NE(GetCheckSums(l1.substr(0, 67).c_str(), l2.c_str(), &s1, &s2, &error), 0);
    EXPECT_EQ(error, 1);
    EXPECT_NE(last_error().find("line 1"), std::string::npos);
}

TEST(TleLines, Alpha5SatelliteNumbers) {
    struct Case {
        const char* field;
        double number;
    };
    const Case table[] = {{"00005", 5}, {"99999", 99999}, {"A0000", 100000}, {"H9999", 179999},
                          {"J0000", 180000}, {"P1234", 231234}, {"Z9999", 339999}};
    for (const auto& c : table) {
        std::string l1 = kLine1, l2 = kLine2;
        l1.replace(2, 5, c.field);
        l2.replace(2, 5, c.field);
        const Parsed p = parse(l1, l2);
        ASSERT_EQ(p.status, 0) << c.field << ": " << last_error();
        EXPECT_EQ(p.values[0], c.number);
        const auto [w1, w2] = write(p.values, p.fields);
        EXPECT_EQ(w1.substr(2, 5), c.field);
        EXPECT_EQ(w2.substr(2, 5), c.field);
    }
    for (const char* bad : {"I0000", "O0000", "a0000", "1234X"}) {
        std::string l1 = kLine1, l2 = kLine2;
        l1.replace(2, 5, bad);
        l2.replace(2, 5, bad);
        EXPECT_NE(parse(l1, l2).status, 0) << bad;
    }
}

TEST(TleLines, Type4CarriesAgomAndBTermInTheExponentColumns) {
    Values v{};
    v[0] = 12345;
    v[1] = YrDaysToUTC(2024, 100.5);
    v[5] = 4;
    v[20] = 98.7;
    v[22] = 0.001;
    v[25] = 14.5;
    v[32] = 0.0123;   // B-term
    v[38] = 0.00345;  // AGOM
    const auto [l1, l2] = write(v, "U24001A");
    EXPECT_EQ(l1.substr(33, 10), " .00000000");
    EXPECT_EQ(l1.substr(44, 8), " 34500-2");
    EXPECT_EQ(l1.substr(53, 8), " 12300-1");
    EXPECT_EQ(l1[62], '4');
    const Parsed p = parse(l1, l2);
    ASSERT_EQ(p.status, 0);
    EXPECT_EQ(p.values[32], 0.0123);
    EXPECT_EQ(p.values[38], 0.00345);
    EXPECT_EQ(p.values[2], 0.0);
    EXPECT_EQ(p.values[3], 0.0);
    EXPECT_EQ(p.values[4], 0.0);
}

TEST(TleLines, WrittenLinesAreExactly68Columns) {
    Values v{};
    v[0] = 1;
    v[1] = YrDaysToUTC(2020, 1.0);
    v[4] = 1.5e-3;
    v[25] = 1.0;
    const auto [l1, l2] = write(v, "S");
    EXPECT_EQ(l1.size(), 68u);
    EXPECT_EQ(l2.size(), 68u);
    EXPECT_EQ(l1.substr(0, 18), "1 00001S          ");
    EXPECT_EQ(l1.substr(53, 8), " 15000-2");
    EXPECT_EQ(l1.substr(44, 8), " 00000-0");
}

TEST(TleLines, MalformedLinesNameTheirColumns) {
    struct Case {
        int line, column;
        char replacement;
        const char* text;
    };
    const Case table[] = {{1, 1, '3', "line 1: does not start"}, {2, 1, '1', "line 2: does not start"},
                          {1, 22, 'x', "epoch"},                {2, 10, 'x', "inclination"},
                          {2, 30, '.', "eccentricity"},         {2, 55, 'x', "mean motion"},
                          {1, 63, 'x', "ephemeris type"},       {2, 3, '3', "differs from line 1"}};
    for (const auto& c : table) {
        std::string l1 = kLine1, l2 = kLine2;
        (c.line == 1 ? l1 : l2)[c.column - 1] = c.replacement;
        EXPECT_NE(parse(l1, l2).status, 0) << c.text;
        EXPECT_NE(last_error().find(c.text), std::string::npos) << last_error();
        EXPECT_NE(last_error().find("TleLinesToArray"), std::string::npos);
    }
}

TEST(TleLines, EveryFormOfANumberReadsAsStrtodReadsIt) {
    // The inclination column (9-16) in the forms a number may take; each reads as the C library reads it, or is
    // refused when the C library does not read the whole text.
    const char* forms[] = {" 51.6416", "51.6416 ", "  .64160", " -.6416 ", " 51.    ", "00051.64", "+51.6416",
                           "5.1642e1", "0x33.A4p", "   -0   ", "51.6.416", " 51-6416", "       -", "       ."};
    for (const char* form : forms) {
        std::string l2 = kLine2;
        l2.replace(8, 8, form);
        const Parsed p = parse(kLine1, l2);
        std::string text(form);
        text.erase(0, text.find_first_not_of(' '));
        text.erase(text.find_last_not_of(' ') + 1);
        char* end = nullptr;
        const double expected = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0') {
            EXPECT_NE(p.status, 0) << form;
        } else {
            ASSERT_EQ(p.status, 0) << form << ": " << last_error();
            EXPECT_EQ(std::memcmp(&p.values[20], &expected, sizeof expected), 0) << form;
        }
    }
}

TEST(TleTable, StoresTheValuesItIsGiven) {
    const Parsed p = parse(kLine1, kLine2);
    Values v = p.values;
    v[25] = 15.721253912345678;  // more digits than the columns carry
    v[20] = 51.641612345678;
    const saal_key key = TleAddSatFrArray(v.data(), p.fields.c_str());
    ASSERT_GT(key, 0);
    ASSERT_EQ(Sgp4InitSat(key), 0) << last_error();
    double out[64];
    ASSERT_EQ(Sgp4PropAll(key, 0, 0.0, out), 0);
    EXPECT_EQ(out[15], NToA(KozaiToBrouwer(v[22], v[20], v[25])));
    EXPECT_NEAR(out[17], v[20], 1e-13);
    EXPECT_EQ(Sgp4RemoveSat(key), 0);
    EXPECT_EQ(TleRemoveSat(key), 0);
}

}  // namespace
