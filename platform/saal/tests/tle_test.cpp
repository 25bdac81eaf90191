// Element-set library: lines, value arrays, checksums, Alpha-5 and the type-4 columns.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "last_error.h"
#include "mutation_fuzzer.h"
#include "saal_standin/saal.h"
#include "sgp4_cases.h"

namespace {

using Values = std::array<double, 64>;

struct Parsed {
    // -1 until set, so a result that was never filled reads as a failure.
    int status = -1;
    Values values{};
    std::string fields;
};

Parsed parse(const std::string& line1, const std::string& line2) {
    Parsed p;
    // One byte past SAAL_TEXT_LENGTH and zeroed, so the text fields are always terminated.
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

// A 69-column pair whose last column holds each line's checksum.
const std::string kLine1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927";
const std::string kLine2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537";

TEST(TleLines, ParsesThePublicColumns) {
    const Parsed p = parse(kLine1, kLine2);
    ASSERT_EQ(p.status, 0) << last_error();
    const Values& v = p.values;
    EXPECT_EQ(v[0], 25544.0);
    EXPECT_DOUBLE_EQ(v[1], YrDaysToUTC(2008, 264.51782528));
    // -.00002182 in columns 34-43 has an explicit decimal point.
    EXPECT_EQ(v[2], -0.00002182);
    EXPECT_EQ(v[3], 0.0);
    // -11606-4 has an implied leading point: -0.11606e-4.
    EXPECT_EQ(v[4], -0.11606e-4);
    EXPECT_EQ(v[5], 0.0);
    // Columns 65-68 read " 292"; the trailing 7 is the checksum in column 69.
    EXPECT_EQ(v[6], 292.0);
    EXPECT_EQ(v[20], 51.6416);
    EXPECT_EQ(v[21], 247.4627);
    // Eccentricity has an implied leading point: 0006703 is 0.0006703.
    EXPECT_EQ(v[22], 0.0006703);
    EXPECT_EQ(v[23], 130.5360);
    EXPECT_EQ(v[24], 325.0288);
    EXPECT_EQ(v[25], 15.72125391);
    // Columns 64-68 give 56353; the 7 after them is the checksum.
    EXPECT_EQ(v[26], 56353.0);
    // The classification letter, then the designator padded with blanks to 13 characters in all.
    EXPECT_EQ(p.fields, "U98067A      ");
}

TEST(TleLines, YearPivotIs57) {
    struct Case {
        const char* yy;
        int year;
    };
    for (const Case c : {Case{"57", 1957}, Case{"99", 1999}, Case{"00", 2000}, Case{"56", 2056}}) {
        std::string l1 = kLine1;
        // Replaces the two-digit year in columns 19-20.
        l1.replace(18, 2, c.yy);
        const Parsed p = parse(l1, kLine2);
        ASSERT_EQ(p.status, 0);
        EXPECT_EQ(p.values[1], YrDaysToUTC(c.year, 264.51782528)) << c.yy;
        // Writing back gives the same two digits and day of year, so the pivot holds in both
        // directions.
        EXPECT_EQ(write(p.values, p.fields).first.substr(18, 14), std::string(c.yy) + "264.51782528");
    }
}

TEST(TleLines, EveryVerificationSetSurvivesLinesArrayLines) {
    const auto cases = sgp4_cases::load();
    // At least 30 verification sets, so that an empty or cut-short load fails here.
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
            // Zero-based 62 is column 63 (ephemeris type) and 64 onward is columns 65-68 (element
            // set number); a blank there reads as 0 and is written back as digits.
            const bool blank_field = c.line1[i] == ' ' && (i == 62 || i >= 64);
            // Zero-based 50 and 59 are the exponent signs of columns 45-52 and 54-61; before a
            // zero exponent either sign reads the same, so the writer may choose the other one.
            const bool zero_sign = (i == 50 || i == 59) && c.line1[i + 1] == '0';
            if (!blank_field && !zero_sign) {
                EXPECT_EQ(l1[i], c.line1[i]) << "column " << i + 1;
            }
        }
        const Parsed second = parse(l1, l2);
        ASSERT_EQ(second.status, 0);
        // A second read of the written lines gives bit-identical values and text fields.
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
        // Some sets leave column 69 blank; only those with a digit count toward `checked`.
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
    // The sum counts each digit's value and 1 per minus sign, ignoring letters and points: 1 + 1 +
    // 9 + 1 + 9 = 21, whose last digit is 1.
    l1.replace(0, 7, "1-9-A.9");  // 1 + 1 + 9 + 1 + 9
    // Eight minus signs give 8.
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
    const Case table[] = {{"00005", 5},      {"99999", 99999},  {"A0000", 100000}, {"H9999", 179999},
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
    // Ephemeris type 4 stores B-term in slot 32 and AGOM in slot 38.
    v[5] = 4;
    v[20] = 98.7;
    v[22] = 0.001;
    v[25] = 14.5;
    v[32] = 0.0123;   // B-term
    v[38] = 0.00345;  // AGOM
    const auto [l1, l2] = write(v, "U24001A");
    // Columns 34-43 are written as zero in a type-4 set.
    EXPECT_EQ(l1.substr(33, 10), " .00000000");
    // AGOM 0.00345 is 0.34500e-2, written where the second derivative of mean motion goes.
    EXPECT_EQ(l1.substr(44, 8), " 34500-2");
    // B-term 0.0123 is 0.12300e-1, written where B* goes.
    EXPECT_EQ(l1.substr(53, 8), " 12300-1");
    EXPECT_EQ(l1[62], '4');
    const Parsed p = parse(l1, l2);
    ASSERT_EQ(p.status, 0);
    EXPECT_EQ(p.values[32], 0.0123);
    EXPECT_EQ(p.values[38], 0.00345);
    // Reading the type-4 lines puts nothing into slots 2 to 4.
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
    // The satellite number is zero-padded and an empty designator becomes blanks.
    EXPECT_EQ(l1.substr(0, 18), "1 00001S          ");
    // B* of 1.5e-3 is 0.15000e-2.
    EXPECT_EQ(l1.substr(53, 8), " 15000-2");
    // A zero second derivative is written as " 00000-0".
    EXPECT_EQ(l1.substr(44, 8), " 00000-0");
}

TEST(TleLines, MalformedLinesNameTheirColumns) {
    struct Case {
        int line, column;
        char replacement;
        const char* text;
    };
    const Case table[] = {
        {1, 1, '3', "line 1: does not start"}, {2, 1, '1', "line 2: does not start"}, {1, 22, 'x', "epoch"},
        {2, 10, 'x', "inclination"},           {2, 30, '.', "eccentricity"},          {2, 55, 'x', "mean motion"},
        {1, 63, 'x', "ephemeris type"},        {2, 3, '3', "differs from line 1"}};
    for (const auto& c : table) {
        std::string l1 = kLine1, l2 = kLine2;
        (c.line == 1 ? l1 : l2)[c.column - 1] = c.replacement;
        EXPECT_NE(parse(l1, l2).status, 0) << c.text;
        EXPECT_NE(last_error().find(c.text), std::string::npos) << last_error();
        EXPECT_NE(last_error().find("TleLinesToArray"), std::string::npos);
    }
}

TEST(TleLines, EveryFormOfTheLayoutReadsAsStrtodReadsItAndNoOtherForm) {
    // The inclination column (9-16) in the forms a number may take. Those of the layout (digits with at most one
    // point, blanks around them) read to the bits of the C library's reading; the others, which the C library
    // would also read (a sign the field does not have, an exponent, hexadecimal), are refused.
    const char* layout[] = {" 51.6416", "51.6416 ", "  .64160", " 51.    ", "00051.64", "       0"};
    const char* others[] = {" -.6416 ", "+51.6416", "5.1642e1", "0x33.A4p", "   -0   ", "51.6.416",
                            " 51-6416", "       -", "       .", "     inf", "     nan", "        "};
    for (const char* form : layout) {
        std::string l2 = kLine2;
        l2.replace(8, 8, form);
        const Parsed p = parse(kLine1, l2);
        // The C library's reading of the same text is the reference.
        const double expected = std::strtod(form, nullptr);
        ASSERT_EQ(p.status, 0) << form << ": " << last_error();
        // Compared bit for bit, so a reading that differs in the last bit, or in the sign of a
        // zero, fails.
        EXPECT_EQ(std::memcmp(&p.values[20], &expected, sizeof expected), 0) << form;
    }
    for (const char* form : others) {
        std::string l2 = kLine2;
        l2.replace(8, 8, form);
        EXPECT_NE(parse(kLine1, l2).status, 0) << form;
        // Every refused form gives the same text, naming the field and its columns.
        EXPECT_EQ(last_error(), "TleLinesToArray: line 2: bad inclination in columns 9-16") << form;
    }
}

// `line` (kLine1 or kLine2) with `text` written over it from a 1-based column.
std::string edited(const std::string& line, int column, const std::string& text) {
    // Overwrites text.size() characters in place, so the line keeps its length.
    std::string l = line;
    l.replace(static_cast<size_t>(column - 1), text.size(), text);
    return l;
}

struct Edit {
    int line, column;
    std::string text;
};

Parsed parse_edited(const Edit& e) {
    // Only the line named in the edit changes; the other stays as kLine1 or kLine2.
    return parse(e.line == 1 ? edited(kLine1, e.column, e.text) : kLine1,
                 e.line == 2 ? edited(kLine2, e.column, e.text) : kLine2);
}

// What real element sets carry: numbers right-aligned after blanks, blank fields, signs where the layout has one,
// implied decimal points and the exponent fields.
TEST(TleLines, FormsOfThePublicLayoutAreRead) {
    struct Case {
        std::vector<Edit> edits;
        size_t slot;
        double value;
    };
    const Case cases[] = {
        {{{1, 3, "    5"}, {2, 3, "    5"}}, 0, 5},
        {{{1, 3, "   39"}, {2, 3, "   39"}}, 0, 39},
        {{{1, 3, "  123"}, {2, 3, "  123"}}, 0, 123},
        {{{1, 3, "00005"}, {2, 3, "    5"}}, 0, 5},
        {{{1, 3, "Z9999"}, {2, 3, "Z9999"}}, 0, 339999},
        {{{1, 34, "          "}}, 2, 0.0},
        {{{1, 34, "+.00001000"}}, 2, 0.00001},
        {{{1, 34, "-.00000084"}}, 2, -0.00000084},
        {{{1, 34, "0.00000084"}}, 2, 0.00000084},
        {{{1, 45, "-30915-6"}}, 3, -0.30915e-6},
        {{{1, 45, "  1234-5"}}, 3, 0.01234e-5},  // blanks before the first digit stand for zeros
        {{{1, 45, "        "}}, 3, 0.0},
        {{{1, 54, "+10270-3"}}, 4, 0.10270e-3},
        {{{1, 54, " 13519 0"}}, 4, 0.13519},
        {{{1, 54, " 00000+0"}}, 4, 0.0},
        {{{1, 63, " "}}, 5, 0.0},
        {{{1, 65, "  13"}}, 6, 13},
        {{{1, 65, "    "}}, 6, 0},
        {{{2, 9, "  9.4958"}}, 20, 9.4958},
        {{{2, 9, "180.0000"}}, 20, 180.0},
        {{{2, 18, "360.0000"}}, 21, 360.0},
        {{{2, 18, "  0.0000"}}, 21, 0.0},
        {{{2, 53, " 1.20231981"}}, 25, 1.20231981},
        {{{2, 64, " 4414"}}, 26, 4414},
        {{{2, 64, "     "}}, 26, 0},
        {{{1, 19, "24366.50000000"}}, 1, YrDaysToUTC(2024, 366.5)},  // a leap year
        {{{1, 19, "23365.99999999"}}, 1, YrDaysToUTC(2023, 365.99999999)},
    };
    for (const Case& c : cases) {
        std::string l1 = kLine1, l2 = kLine2;
        // Edits are applied one after another to the line they name.
        for (const Edit& e : c.edits) (e.line == 1 ? l1 : l2) = edited(e.line == 1 ? l1 : l2, e.column, e.text);
        SCOPED_TRACE(l1 + "\n" + l2);
        const Parsed p = parse(l1, l2);
        ASSERT_EQ(p.status, 0) << last_error();
        EXPECT_EQ(p.values[c.slot], c.value);
    }
}

// Only the characters of the layout make a number: not what strtod also reads, and no value outside its domain.
TEST(TleLines, FieldsOutsideTheirGrammarOrDomainAreRefusedNamingTheColumns) {
    struct Case {
        Edit edit;
        const char* says;
    };
    const Case cases[] = {
        {{2, 53, "15.1558e+86"}, "line 2: bad mean motion in columns 53-63"},
        {{2, 53, "-15.5000000"}, "line 2: bad mean motion in columns 53-63"},
        {{2, 53, " 0.00000000"}, "line 2: mean motion in columns 53-63 is not positive"},
        {{2, 9, "0x1p1000"}, "line 2: bad inclination in columns 9-16"},
        {{2, 9, "     inf"}, "line 2: bad inclination in columns 9-16"},
        {{2, 9, "-34.0000"}, "line 2: bad inclination in columns 9-16"},
        {{2, 9, "+34.0000"}, "line 2: bad inclination in columns 9-16"},
        {{2, 9, "51.64.16"}, "line 2: bad inclination in columns 9-16"},
        {{2, 9, " 51 .641"}, "line 2: bad inclination in columns 9-16"},
        {{2, 9, "180.0001"}, "line 2: inclination in columns 9-16 is outside 0 to 180 degrees"},
        {{2, 9, "9890000."}, "line 2: inclination in columns 9-16 is outside 0 to 180 degrees"},
        {{2, 18, "325.E288"}, "line 2: bad right ascension in columns 18-25"},
        {{2, 18, "34999942"}, "line 2: right ascension in columns 18-25 is outside 0 to 360 degrees"},
        {{2, 35, "     nan"}, "line 2: bad argument of perigee in columns 35-42"},
        {{2, 35, "360.0001"}, "line 2: argument of perigee in columns 35-42 is outside 0 to 360 degrees"},
        {{2, 44, "  1e2   "}, "line 2: bad mean anomaly in columns 44-51"},
        {{2, 44, "999.9999"}, "line 2: mean anomaly in columns 44-51 is outside 0 to 360 degrees"},
        {{2, 27, " 006703"}, "line 2: bad eccentricity in columns 27-33"},
        {{2, 64, "1.5e3"}, "line 2: bad revolution number in columns 64-68"},
        {{2, 64, "  -12"}, "line 2: bad revolution number in columns 64-68"},
        {{1, 3, "5    "}, "line 1: bad satellite number in columns 3-7"},
        {{1, 3, "     "}, "line 1: bad satellite number in columns 3-7"},
        {{1, 3, " 5 5 "}, "line 1: bad satellite number in columns 3-7"},
        {{1, 8, "\x01"}, "line 1: bad classification in column 8"},
        {{1, 10, "98067\xC3\xA9"}, "line 1: bad designator in columns 10-17"},
        {{1, 21, "2.64518e+02"}, "line 1: bad epoch in columns 19-32"},
        {{1, 21, "inf         "}, "line 1: bad epoch in columns 19-32"},
        {{1, 19, "23366.00000000"}, "line 1: day of year 366.00000000 in columns 21-32 is not within 2023"},
        {{1, 19, "24367.00000000"}, "line 1: day of year 367.00000000 in columns 21-32 is not within 2024"},
        {{1, 19, "24000.50000000"}, "line 1: day of year 000.50000000 in columns 21-32 is not within 2024"},
        {{1, 34, "   0x1p-30"}, "line 1: bad first derivative of mean motion in columns 34-43"},
        {{1, 34, " 1.5e-5   "}, "line 1: bad first derivative of mean motion in columns 34-43"},
        {{1, 34, "  -inf    "}, "line 1: bad first derivative of mean motion in columns 34-43"},
        {{1, 45, " 1 2 3-4"}, "line 1: bad field in columns 45-52"},
        {{1, 45, " 12345e4"}, "line 1: bad field in columns 45-52"},
        {{1, 54, " 1234.-4"}, "line 1: bad field in columns 54-61"},
        {{1, 65, " 1e3"}, "line 1: bad element set number in columns 65-68"},
        {{1, 65, "12.5"}, "line 1: bad element set number in columns 65-68"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit.text);
        EXPECT_NE(parse_edited(c.edit).status, 0);
        // rfind with position 0 returns 0 only when the error starts with the expected text.
        EXPECT_EQ(last_error().rfind(std::string("TleLinesToArray: ") + c.says, 0), 0u) << last_error();
    }
}

// The columns that each line keeps blank between its fields.
const std::pair<int, std::vector<int>> kBlankColumns[] = {{1, {2, 9, 18, 33, 44, 53, 62, 64}},
                                                          {2, {2, 8, 17, 26, 34, 43, 52}}};

// A line cut short would be read with its missing columns as blanks: other numbers, or zeros in their place.
TEST(TleLines, ALineCutShortIsRefusedNamingTheFieldItEndsIn) {
    struct Case {
        // The line is cut to the first `end` columns.
        int line, end;  // the line keeps columns 1 to `end`
        const char* says;
    };
    const Case cases[] = {
        {1, 1, "line 1: ends at column 1, before the satellite number in columns 3-7"},
        {1, 5, "line 1: ends at column 5, inside the satellite number in columns 3-7"},
        {1, 7, "line 1: ends at column 7, before the classification in column 8"},
        {1, 8, "line 1: ends at column 8, before the designator in columns 10-17"},
        {1, 13, "line 1: ends at column 13, inside the designator in columns 10-17"},
        {1, 22, "line 1: ends at column 22, inside the epoch in columns 19-32"},
        {1, 30, "line 1: ends at column 30, inside the epoch in columns 19-32"},
        {1, 32, "line 1: ends at column 32, before the first derivative of mean motion in columns 34-43"},
        {1, 38, "line 1: ends at column 38, inside the first derivative of mean motion in columns 34-43"},
        {1, 48, "line 1: ends at column 48, inside the field in columns 45-52"},
        {1, 57, "line 1: ends at column 57, inside the field in columns 54-61"},
        {1, 61, "line 1: ends at column 61, before the ephemeris type in column 63"},
        {1, 62, "line 1: ends at column 62, before the ephemeris type in column 63"},
        {1, 64, "line 1: ends at column 64, before the element set number in columns 65-68"},
        {1, 66, "line 1: ends at column 66, inside the element set number in columns 65-68"},
        {1, 67, "line 1: ends at column 67, inside the element set number in columns 65-68"},
        {2, 4, "line 2: ends at column 4, inside the satellite number in columns 3-7"},
        {2, 12, "line 2: ends at column 12, inside the inclination in columns 9-16"},
        {2, 17, "line 2: ends at column 17, before the right ascension in columns 18-25"},
        {2, 21, "line 2: ends at column 21, inside the right ascension in columns 18-25"},
        {2, 30, "line 2: ends at column 30, inside the eccentricity in columns 27-33"},
        {2, 38, "line 2: ends at column 38, inside the argument of perigee in columns 35-42"},
        {2, 47, "line 2: ends at column 47, inside the mean anomaly in columns 44-51"},
        {2, 56, "line 2: ends at column 56, inside the mean motion in columns 53-63"},
        {2, 63, "line 2: ends at column 63, before the revolution number in columns 64-68"},
        {2, 66, "line 2: ends at column 66, inside the revolution number in columns 64-68"},
        {2, 67, "line 2: ends at column 67, inside the revolution number in columns 64-68"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        // substr keeps columns 1 to end, so end is the last column the line still has.
        const std::string l1 = c.line == 1 ? kLine1.substr(0, c.end) : kLine1;
        const std::string l2 = c.line == 2 ? kLine2.substr(0, c.end) : kLine2;
        EXPECT_NE(parse(l1, l2).status, 0);
        EXPECT_EQ(last_error(), std::string("TleLinesToArray: ") + c.says);
    }
    // A NUL ends a line as its end does.
    std::string nul = kLine2;
    nul[56] = '\0';
    EXPECT_NE(parse(kLine1, nul).status, 0);
    EXPECT_EQ(last_error(), "TleLinesToArray: line 2: ends at column 56, inside the mean motion in columns 53-63");
}

// A character lost or added shifts the fields after it into the blanks between fields.
TEST(TleLines, AColumnBetweenFieldsThatIsNotBlankIsRefused) {
    for (const auto& [line, columns] : kBlankColumns) {
        for (int column : columns) {
            // A sign, a digit, a point, a tab and a UTF-8 lead byte must each fail in every blank
            // column.
            for (const char* byte : {"-", "+", "0", "9", ".", "\t", "\xC3"}) {
                const std::string says = "TleLinesToArray: line " + std::to_string(line) + ": column " +
                                         std::to_string(column) + " is not blank";
                SCOPED_TRACE(says + " (" + byte + ")");
                EXPECT_NE(parse_edited({line, column, byte}).status, 0);
                EXPECT_EQ(last_error(), says);
            }
        }
    }
    // Line 2 of a set that lost two characters inside the argument of perigee: the mean anomaly and the mean
    // motion moved two columns left, into column 43 and the revolution number.
    const Parsed shifted = parse("1 09880U 77021A   06176.56157475  .00000421  00000-0  10000-3 0  9814",
                                 "2 09880  64.5968 349.3786 7069051 270.02  16.3320  2.00813614112380");
    EXPECT_NE(shifted.status, 0);
    EXPECT_EQ(last_error(), "TleLinesToArray: line 2: column 43 is not blank");
}

// Blanks after column 68, a missing checksum and whatever follows column 69 leave the set as it reads whole.
TEST(TleLines, ALineReachingColumn68ReadsAsTheWholeLine) {
    const Parsed whole = parse(kLine1, kLine2);
    ASSERT_EQ(whole.status, 0) << last_error();
    // Exactly 68 columns with no checksum, trailing blanks, and text after column 69.
    for (const auto& [l1, l2] : {std::pair{kLine1.substr(0, 68), kLine2.substr(0, 68)},
                                 std::pair{kLine1.substr(0, 68) + " ", kLine2.substr(0, 68) + "    "},
                                 std::pair{kLine1 + "  x", kLine2 + "-5184.0 -4896.0 1.00"}}) {
        SCOPED_TRACE(l1 + "|\n" + l2 + "|");
        const Parsed p = parse(l1, l2);
        ASSERT_EQ(p.status, 0) << last_error();
        // Each variant reads to the same values and text fields as the whole pair.
        EXPECT_EQ(p.values, whole.values);
        EXPECT_EQ(p.fields, whole.fields);
    }
}

// Values as a value array may hold them (from elements, not from lines).
Values iss_values() { return parse(kLine1, kLine2).values; }

// A line never carries a value changed to fit: the writer fails naming the field and writes nothing.
TEST(TleLines, AValueThatDoesNotFitItsColumnsIsNotWritten) {
    // Local NaN and infinity for the cases below.
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        size_t slot;
        double value;
        const char* says;
    };
    const Case cases[] = {
        {0, 340000, "line 1: satellite number 340000 does not fit columns 3-7"},
        {0, -1, "line 1: satellite number -1 does not fit columns 3-7"},
        {0, 2147483647, "line 1: satellite number 2147483647 does not fit columns 3-7"},
        {0, 12.5, "line 1: satellite number 12.5 does not fit columns 3-7"},
        {1, YrDaysToUTC(2057, 1.0), "line 1: epoch 39083 does not fit columns 19-32"},
        {1, kNaN, "line 1: epoch nan does not fit columns 19-32"},
        {2, 1.5, "line 1: first derivative of mean motion 1.5 does not fit columns 34-43"},
        {2, -0.999999999, "line 1: first derivative of mean motion -0.999999999 does not fit columns 34-43"},
        {3, 1e10, "line 1: second derivative of mean motion 1e+10 does not fit columns 45-52"},
        {4, -kInf, "line 1: B* -inf does not fit columns 54-61"},
        {5, 3.5, "line 1: ephemeris type 3.5 does not fit column 63"},
        {5, 10, "line 1: ephemeris type 10 does not fit column 63"},
        {6, 10000, "line 1: element set number 10000 does not fit columns 65-68"},
        {20, 9890000, "line 2: inclination 9890000 does not fit columns 9-16"},
        {20, -34, "line 2: inclination -34 does not fit columns 9-16"},
        {20, 180.00006, "line 2: inclination 180.00006 does not fit columns 9-16"},
        {21, 34999942, "line 2: right ascension 34999942 does not fit columns 18-25"},
        {21, kNaN, "line 2: right ascension nan does not fit columns 18-25"},
        {22, 1.0, "line 2: eccentricity 1 does not fit columns 27-33"},
        {22, 0.99999996, "line 2: eccentricity 0.99999996 does not fit columns 27-33"},
        {22, -0.1, "line 2: eccentricity -0.1 does not fit columns 27-33"},
        {23, 1000, "line 2: argument of perigee 1000 does not fit columns 35-42"},
        {24, -0.001, "line 2: mean anomaly -0.001 does not fit columns 44-51"},
        {25, 0.0, "line 2: mean motion 0 does not fit columns 53-63"},
        {25, 1e-9, "line 2: mean motion 1e-09 does not fit columns 53-63"},
        {25, -15.5, "line 2: mean motion -15.5 does not fit columns 53-63"},
        {25, 100.0, "line 2: mean motion 100 does not fit columns 53-63"},
        {25, kInf, "line 2: mean motion inf does not fit columns 53-63"},
        {26, 100000, "line 2: revolution number 1e+05 does not fit columns 64-68"},
        {26, -1, "line 2: revolution number -1 does not fit columns 64-68"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        // A valid set with one slot changed, so the first fault found is the changed one.
        Values v = iss_values();
        v[c.slot] = c.value;
        // Started as "x" so empty results prove the writer cleared both lines.
        char l1[SAAL_TEXT_LENGTH + 1] = "x", l2[SAAL_TEXT_LENGTH + 1] = "x";
        EXPECT_NE(TleGPArrayToLines(v.data(), "U98067A", l1, l2), 0);
        EXPECT_EQ(last_error(), std::string("TleGPArrayToLines: ") + c.says);
        EXPECT_STREQ(l1, "");
        EXPECT_STREQ(l2, "");
    }
}

TEST(TleLines, TextFieldsThatDoNotFitAreNotWritten) {
    struct Case {
        const char* fields;
        const char* says;
    };
    const Case cases[] = {
        {"UABCDEFGHI", "line 1: designator 'ABCDEFGHI' does not fit columns 10-17"},
        {"U98067\xC3\xA9", "line 1: designator '98067\xC3\xA9' does not fit columns 10-17"},      // not ASCII
        {"U98067AB\xC3\xA9", "line 1: designator '98067AB\xC3\xA9' does not fit columns 10-17"},  // cut inside é
        {"\x01"
         "98067A",
         "line 1: classification '\x01' does not fit column 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const Values v = iss_values();
        char l1[SAAL_TEXT_LENGTH + 1], l2[SAAL_TEXT_LENGTH + 1];
        EXPECT_NE(TleGPArrayToLines(v.data(), c.fields, l1, l2), 0);
        EXPECT_EQ(last_error(), std::string("TleGPArrayToLines: ") + c.says);
    }
    // Blanks around the designator are not part of it.
    const auto [l1, l2] = write(iss_values(), "U  98067A    ");
    // Blanks around the designator are dropped and it is written left-aligned, padded to eight
    // columns.
    EXPECT_EQ(l1.substr(9, 8), "98067A  ");
}

// The edges of each field are written, and read back as written.
TEST(TleLines, ValuesAtTheEdgesOfTheirFieldsAreWritten) {
    struct Case {
        size_t slot;
        double value;
        int column;
        const char* text;
        double read_back;
    };
    const Case cases[] = {
        {0, 339999, 3, "Z9999", 339999},
        {0, 0, 3, "00000", 0},
        {20, 180.0, 9, "180.0000", 180.0},
        {20, 0.0, 9, "  0.0000", 0.0},
        {21, 359.99996, 18, "360.0000", 360.0},
        {22, 0.99999994, 27, "9999999", 0.9999999},
        {25, 99.99999999, 53, "99.99999999", 99.99999999},
        {25, 0.00000001, 53, " 0.00000001", 0.00000001},
        {2, -0.99999999, 34, "-.99999999", -0.99999999},
        {4, 1e-12, 54, " 00000-0", 0.0},  // below the field's resolution
        {4, 0.99999e9, 54, " 99999+9", 0.99999e9},
        {26, 99999, 64, "99999", 99999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Values v = iss_values();
        v[c.slot] = c.value;
        const auto [l1, l2] = write(v, "U98067A");
        ASSERT_EQ(l1.size(), 68u) << last_error();
        const std::string& line = c.slot < 20 && c.column != 3 ? l1 : l2;
        EXPECT_EQ(line.substr(static_cast<size_t>(c.column - 1), std::strlen(c.text)), c.text);
        const Parsed p = parse(l1, l2);
        ASSERT_EQ(p.status, 0) << last_error();
        // The value read back is the written text's value, which may differ from the value given.
        EXPECT_EQ(p.values[c.slot], c.read_back);
    }
}

// ---- Mutation fuzzing --------------------------------------------------------------------------------------

// Seeds: near-Earth and deep-space sets, blank fields, negative exponents, Alpha-5 and type 4.
const std::pair<std::string, std::string> kFuzzSeeds[] = {
    {kLine1, kLine2},
    {"1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813",
     "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656"},
    {"1 11801U          80230.29629788  .01431103  00000-0  14311-1      13",
     "2 11801  46.7916 230.4354 7318036  47.4722  10.4117  2.28537848    13"},
    {"1 16925U 86065D   06151.67415771  .02550794 -30915-6  18784-3 0  4486",
     "2 16925  62.0906 295.0239 5596327 245.1593  47.9690  4.88511875148616"},
    {"1 26900U 01039A   06106.74503247  .00000045  00000-0  10000-3 0  8290",
     "2 26900   0.0164 266.5378 0003319  86.1794 182.2590  1.00273847 16981"},
    {"1 Z9999S 24001A   24366.50000000 -.00000084  12345+1 -99999-9 4  9999",
     "2 Z9999 180.0000 360.0000 9999999   0.0000 359.9999 99.99999999    15"},
    {"1    39C 57001ABC 57001.00000000  .00000000  00000-0  00000+0 2     1",
     "2    39  98.7000   0.0001 0000000 100.0000   0.0000  0.00000001     1"},
};

// A parsed array holds only finite values within the domains of their fields.
void expect_sound(const Values& v, const std::string& fields, const std::string& what) {
    // Every slot of the array must be finite, including slots the reader leaves unset.
    for (size_t i = 0; i < v.size(); ++i) ASSERT_TRUE(std::isfinite(v[i])) << "slot " << i << "\n" << what;
    EXPECT_TRUE(v[0] >= 0 && v[0] <= 339999 && v[0] == std::floor(v[0])) << what;
    // The epoch must lie within the two-digit years: from 1957 day 1 up to the start of 2057.
    EXPECT_TRUE(v[1] >= YrDaysToUTC(1957, 1.0) && v[1] < YrDaysToUTC(2057, 1.0)) << what;
    EXPECT_TRUE(v[5] >= 0 && v[5] <= 9 && v[5] == std::floor(v[5])) << what;
    EXPECT_TRUE(v[6] >= 0 && v[6] <= 9999 && v[6] == std::floor(v[6])) << what;
    EXPECT_TRUE(v[20] >= 0 && v[20] <= 180) << what;
    for (size_t slot : {21, 23, 24}) EXPECT_TRUE(v[slot] >= 0 && v[slot] <= 360) << what;
    // Eccentricity may be 0 but never reaches 1.
    EXPECT_TRUE(v[22] >= 0 && v[22] < 1) << what;
    EXPECT_GT(v[25], 0) << what;
    EXPECT_TRUE(v[26] >= 0 && v[26] <= 99999 && v[26] == std::floor(v[26])) << what;
    // The text fields are always 13 printable ASCII characters.
    ASSERT_EQ(fields.size(), 13u) << what;
    for (char c : fields) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << what;
}

// Each failure text names its line, and a column or what differs.
void expect_named(const std::string& error, const std::string& prefix, const std::string& what) {
    // rfind at position 0 checks that the error starts with the prefix.
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error << "\n" << what;
    // Every failure must point somewhere: a column, a line that does not start correctly, or a
    // field that differs between the lines.
    const bool named = error.find("column") != std::string::npos || error.find("does not start") != std::string::npos ||
                       error.find("differs") != std::string::npos;
    EXPECT_TRUE(named) << error << "\n" << what;
}

// Propagation of a set that initialises gives finite states and mean elements, or fails with a text.
void expect_sound_propagation(const Values& v, const std::string& fields, const std::string& what) {
    // Adds the set to the element table; a key above zero marks success.
    const saal_key key = TleAddSatFrArray(v.data(), fields.c_str());
    ASSERT_GT(key, 0);
    // A set that reads may still fail to initialise, but only with a text naming the satellite.
    if (Sgp4InitSat(key) != 0) {
        EXPECT_EQ(last_error().rfind("Sgp4InitSat: satellite ", 0), 0u) << last_error() << "\n" << what;
    } else {
        // At epoch, one day back, one day ahead and 1e5 minutes (about 69 days) out.
        for (double minutes : {0.0, -1440.0, 1440.0, 1e5}) {
            double out[64];
            // A propagation may fail at one time; the loop goes on to the next time.
            if (Sgp4PropAll(key, 0, minutes, out) != 0) {
                EXPECT_EQ(last_error().rfind("Sgp4PropAll: satellite ", 0), 0u) << last_error() << "\n" << what;
                continue;
            }
            for (int i : {2, 3, 4, 5, 6, 7, 15, 16, 17, 18, 19, 20})
                EXPECT_TRUE(std::isfinite(out[i])) << "slot " << i << " at " << minutes << " min\n" << what;
        }
        // SGP4 state is removed only when initialisation succeeded; the element set is removed in
        // both cases.
        Sgp4RemoveSat(key);
    }
    TleRemoveSat(key);
}

// Written lines read back, to values that write the same lines again.
void expect_lines_read_back(const Values& v, const std::string& fields, const std::string& what) {
    char l1[SAAL_TEXT_LENGTH + 1] = "x", l2[SAAL_TEXT_LENGTH + 1] = "x";
    // A value that cannot be written must fail, name its line and column, and leave both buffers
    // empty.
    if (TleGPArrayToLines(v.data(), fields.c_str(), l1, l2) != 0) {
        const std::string error = last_error();
        EXPECT_NE(error.find(" does not fit column"), std::string::npos) << error << "\n" << what;
        expect_named(error, "TleGPArrayToLines: line ", what);
        EXPECT_STREQ(l1, "");
        EXPECT_STREQ(l2, "");
        return;
    }
    // Written lines are 68 columns, with no checksum column.
    ASSERT_EQ(std::strlen(l1), 68u) << what;
    ASSERT_EQ(std::strlen(l2), 68u) << what;
    const Parsed again = parse(l1, l2);
    // Whatever the writer accepts must parse, hold sound values and write the same lines again.
    ASSERT_EQ(again.status, 0) << last_error() << "\n" << l1 << "\n" << l2 << "\n" << what;
    expect_sound(again.values, again.fields, what);
    EXPECT_EQ(write(again.values, again.fields), (std::pair<std::string, std::string>{l1, l2})) << what;
    // Each value comes back to the resolution of its columns.
    EXPECT_NEAR(again.values[1], v[1], 0.6e-8) << what;
    for (size_t slot : {20, 21, 23, 24}) EXPECT_NEAR(again.values[slot], v[slot], 0.6e-4) << slot << "\n" << what;
    EXPECT_NEAR(again.values[22], v[22], 0.6e-7) << what;
    EXPECT_NEAR(again.values[25], v[25], 0.6e-8) << what;
}

TEST(TleFuzz, MutatedLinesAreRefusedWithTheirColumnsOrReadSoundly) {
    // Each seed must parse, or mutants of it would test nothing.
    for (const auto& [l1, l2] : kFuzzSeeds) ASSERT_EQ(parse(l1, l2).status, 0) << last_error() << "\n" << l1;
    // A fixed seed, so each run tries the same mutants.
    mutation_fuzzer::Mutator mutator(1);
    long parsed = 0;
    // Stops at the first failure, so one fault does not flood the output.
    for (long round = 0; round < mutation_fuzzer::rounds(100000) && !HasFailure(); ++round) {
        const auto& [seed1, seed2] = kFuzzSeeds[mutator.below(std::size(kFuzzSeeds))];
        const int which = static_cast<int>(mutator.below(3));
        const std::string l1 = which != 1 ? mutator.mutate(seed1) : seed1;
        const std::string l2 = which != 0 ? mutator.mutate(seed2) : seed2;
        const std::string what = "mutant:\n" + l1 + "\n" + l2;
        const Parsed p = parse(l1, l2);
        // A refused mutant only has to name its line and column.
        if (p.status != 0) {
            expect_named(last_error(), "TleLinesToArray: line ", what);
            continue;
        }
        ++parsed;
        // Only a line of the layout is read: no column missing, none shifted into a blank between fields.
        for (const auto& [line, columns] : kBlankColumns) {
            const std::string& text = line == 1 ? l1 : l2;
            // strnlen stops at a NUL, so a line ended early by an embedded NUL fails here.
            ASSERT_GE(strnlen(text.c_str(), 68), 68u) << what;
            for (int column : columns) ASSERT_EQ(text[column - 1], ' ') << "column " << column << "\n" << what;
        }
        expect_sound(p.values, p.fields, what);
        // An accepted mutant must also write back and propagate soundly.
        expect_lines_read_back(p.values, p.fields, what);
        expect_sound_propagation(p.values, p.fields, what);
    }
    EXPECT_GT(parsed, 1000);  // the mutants reach past the reader
}

// Value arrays as the libraries may be given them: fields at, inside and beyond their edges.
TEST(TleFuzz, ArraysAreWrittenAsLinesThatReadBackAndPropagateSoundly) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Non-finite values, signed zero, subnormals and values just inside or outside field edges:
    // 180.00005 and 359.99995 sit on the fourth-decimal rounding boundary, 339999 and 340000 on
    // the Alpha-5 limit.
    const double kOdd[] = {kNaN,      kInf,      -kInf,     0.0,        -0.0,       1e308,        -1e308,
                           1e-320,    4.9e-324,  1e-12,     0.99999995, 0.99999999, 1.0,          180.0,
                           180.00005, 359.99995, 360.00005, 339999.0,   340000.0,   99.999999995, 0.000000005,
                           9999.5,    99999.0,   1e9,       0.99999e9,  0.999995e9, -1.0,         2147483648.0};
    const size_t kSlots[] = {0, 1, 2, 3, 4, 5, 6, 20, 21, 22, 23, 24, 25, 26, 32, 38};
    // Valid fields, a short one, an empty one, an overlong designator, a blank designator, a
    // non-ASCII one and a nine-character one.
    const std::string kFields[] = {"U98067A", "S", "", "C24001ABC", "U        ", "X98067A\xC3\xA9", "U12345678"};
    mutation_fuzzer::Mutator mutator(2);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (long round = 0; round < mutation_fuzzer::rounds(20000) && !HasFailure(); ++round) {
        const auto& [seed1, seed2] = kFuzzSeeds[mutator.below(std::size(kFuzzSeeds))];
        Values v = parse(seed1, seed2).values;
        // One to three slots changed per round.
        const size_t changes = 1 + mutator.below(3);
        for (size_t i = 0; i < changes; ++i) {
            const size_t slot = kSlots[mutator.below(std::size(kSlots))];
            // Powers of ten from 1e-4 to 1e7.
            const double scale = std::pow(10.0, static_cast<double>(mutator.below(12)) - 4.0);
            // Half the changes take an edge value; the rest take a random magnitude, negative one
            // time in five.
            v[slot] = mutator.chance(0.5) ? kOdd[mutator.below(std::size(kOdd))]
                                          : (mutator.chance(0.2) ? -1.0 : 1.0) * unit(mutator.random()) * scale;
        }
        if (mutator.chance(0.3)) v[5] = static_cast<double>(2 * mutator.below(4));  // types 0, 2, 4, 6
        const std::string& fields = kFields[mutator.below(std::size(kFields))];
        std::string what = "values:";
        // Lists the changed slots' values so a failure can be reproduced from the message.
        for (size_t slot : kSlots) what += " [" + std::to_string(slot) + "]=" + std::to_string(v[slot]);
        expect_lines_read_back(v, fields, what + " fields '" + fields + "'");
        expect_sound_propagation(v, fields, what);
    }
}

TEST(TleTable, StoresTheValuesItIsGiven) {
    const Parsed p = parse(kLine1, kLine2);
    Values v = p.values;
    // More digits than the columns carry, to show the table keeps the value given rather than the
    // value a line would hold.
    v[25] = 15.721253912345678;  // more digits than the columns carry
    v[20] = 51.641612345678;
    const saal_key key = TleAddSatFrArray(v.data(), p.fields.c_str());
    ASSERT_GT(key, 0);
    ASSERT_EQ(Sgp4InitSat(key), 0) << last_error();
    double out[64];
    ASSERT_EQ(Sgp4PropAll(key, 0, 0.0, out), 0);
    // Exact equality holds only if propagation used the unrounded eccentricity, inclination and
    // mean motion.
    EXPECT_EQ(out[15], NToA(KozaiToBrouwer(v[22], v[20], v[25])));
    // Slot 17 at epoch matches the unrounded inclination to 1e-13, far finer than the four
    // decimals a line would give.
    EXPECT_NEAR(out[17], v[20], 1e-13);
    // Removed from SGP4 first, then from the element table, each reporting 0.
    EXPECT_EQ(Sgp4RemoveSat(key), 0);
    EXPECT_EQ(TleRemoveSat(key), 0);
}

}  // namespace
