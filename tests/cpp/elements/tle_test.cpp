/*
 * Exercises the TLE wrapper around the element library: parsing two- or three-line sets, making
 * sets from a Keplerian state and force properties, and writing them back as a field array, text
 * fields and lines. Each parse or correction registers a new key with the library, and copies
 * share it until the last copy is gone. Force terms land in different field-array slots depending
 * on the Keplerian type. Name lines are checked against the library's element-line rules, and NUL
 * bytes are refused in element lines but kept in names.
 */
#include "elements/tle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "../support/orbits.h"
#include "common/internal_failure.h"
#include "saal/elements.h"

namespace orvantis {
namespace {

// The base element set for most cases; its satellite number 25544 is what every accepted name line
// must still yield.
constexpr char kLine1[] = "1 25544U 98067A   24137.39583333  .00016717  00000-0  10270-3 0  9005";
constexpr char kLine2[] = "2 25544  51.6400 208.9163 0006317  69.9862  25.2906 15.50000000000000";

// Parses afresh on each call, so every call yields a distinct registration key.
TLE iss() { return expect_ok(TLE::from_lines(kLine1, kLine2)); }

TEST(Tle, CopiesShareOneRegistration) {
    // Declared outside the inner scope so the key can still be queried after every TLE holding it
    // has been destroyed.
    std::int64_t key = 0;
    {
        const TLE first = iss();
        key = first.key();
        EXPECT_GT(key, 0);
        // Copying keeps the key rather than registering again, so releasing must wait for the last
        // holder.
        const TLE second = first;
        EXPECT_EQ(second.key(), key);
        EXPECT_NE(iss().key(), key);  // a new parse is a new registration
    }
    // The last copy released the key from both libraries.
    EXPECT_FALSE(saal::sgp4_prop_ds50_utc_pos_vel(key, 27000.0).ok());
}

TEST(Tle, ZeroCorrectionGivesTheMeanElementsAgain) {
    const TLE tle = iss();
    // Six zero rows with neither drag nor SRP solved for; the result is a new registration even
    // though nothing changed.
    const auto corrected = expect_ok(tle.with_state_correction(std::vector<double>(6, 0.0), false, false));
    EXPECT_EQ(corrected.satellite_id, tle.satellite_id);
    EXPECT_NE(corrected.key(), tle.key());
    const auto mean = expect_ok(tle.get_mean_keplerian_elements(tle.keplerian_state.epoch.days_since_1950));
    // The expected elements take the same kep-to-eqnx-to-kep round trip, so they can be compared
    // exactly; the comparison with the parsed semi-major axis allows 1e-6 for that rounding.
    const auto expected = KeplerianElements::from_array(saal::eqnx_to_kep(saal::kep_to_eqnx(mean)));
    EXPECT_DOUBLE_EQ(corrected.keplerian_state.elements.semi_major_axis, expected.semi_major_axis);
    EXPECT_DOUBLE_EQ(corrected.keplerian_state.elements.inclination, expected.inclination);
    EXPECT_NEAR(corrected.keplerian_state.elements.semi_major_axis, tle.keplerian_state.elements.semi_major_axis, 1e-6);
    EXPECT_EQ(corrected.keplerian_state.keplerian_type, KeplerianType::MeanKozaiGP);
}

TEST(Tle, DragAndSrpCorrectionsReadTheirOwnRows) {
    const TLE tle = iss();
    // Rows: six elements, drag, SRP.
    std::vector<double> dx = {0, 0, 0, 0, 0, 0, 0.25, 0.5};
    // With both flags set, row 6 is added to drag (+0.25) and row 7 to SRP (+0.5).
    const auto both = expect_ok(tle.with_state_correction(dx, true, true));
    EXPECT_DOUBLE_EQ(both.force_properties.drag_coefficient, tle.force_properties.drag_coefficient + 0.25);
    EXPECT_DOUBLE_EQ(both.force_properties.srp_coefficient, tle.force_properties.srp_coefficient + 0.5);
    // SRP alone reads row 6, never the mean-motion row.
    const auto srp = expect_ok(tle.with_state_correction({0, 0, 0, 0, 0, 0, 0.75}, false, true));
    EXPECT_DOUBLE_EQ(srp.force_properties.srp_coefficient, tle.force_properties.srp_coefficient + 0.75);
    EXPECT_DOUBLE_EQ(srp.force_properties.drag_coefficient, tle.force_properties.drag_coefficient);
}

// Five rows cannot hold the six elements, and seven cannot hold six plus drag plus SRP; both throw
// and report the bounds message on stderr.
TEST(Tle, ShortCorrectionIsAnInternalFailure) {
    const TLE tle = iss();
    ::testing::internal::CaptureStderr();
    EXPECT_THROW((void)tle.with_state_correction({0, 0, 0, 0, 0}, false, false), InternalFailure);
    EXPECT_THROW((void)tle.with_state_correction({0, 0, 0, 0, 0, 0, 0}, true, true), InternalFailure);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Matrix index out of bounds."), std::string::npos);
}

TEST(Tle, TypeFourKeepsItsForceColumns) {
    KeplerianState state{{7000.0, 0.001, 51.6, 10.0, 20.0, 30.0},
                         {27000.0, TimeSystem::UTC},
                         KeplerianType::MeanBrouwerXP,
                         ReferenceFrame::TEME};
    // The expected slots are built from these positional values: 3/4·2.2 = 1.65 and 2/4·1.2 = 0.6.
    ForceProperties forces{1.2, 2.0, 2.2, 3.0, 4.0, 0.0, 0.0};
    const TLE tle = expect_ok(TLE::make("X", 1, std::nullopt, Classification::Unclassified, "", state, forces));
    // For MeanBrouwerXP, slots 2–4 stay zero and the terms go to slots 32 and 38.
    const auto array = tle.to_field_array();
    EXPECT_EQ(array[2], 0.0);
    EXPECT_EQ(array[3], 0.0);
    EXPECT_EQ(array[4], 0.0);
    EXPECT_DOUBLE_EQ(array[32], 3.0 / 4.0 * 2.2);
    EXPECT_DOUBLE_EQ(array[38], 2.0 / 4.0 * 1.2);
    const auto [line_1, line_2] = expect_ok(tle.get_lines());
    // Writing lines and parsing them back returns the stored terms as the new coefficients, to
    // within 1e-6.
    const TLE again = expect_ok(TLE::from_lines(line_1, line_2));
    EXPECT_NEAR(again.force_properties.drag_coefficient, 3.0 / 4.0 * 2.2, 1e-6);
    EXPECT_NEAR(again.force_properties.srp_coefficient, 2.0 / 4.0 * 1.2, 1e-6);
}

TEST(Tle, ForceSlotsOfEachType) {
    // drag term 3/4 × 2.2, SRP term 2/4 × 1.2, B* the drag term / 12.741621; n-dot 1e-4, n-dot-dot 2e-9.
    const ForceProperties forces{1.2, 2.0, 2.2, 3.0, 4.0, 1e-4, 2e-9};
    // b_star = 1.65 / 12.741621, about 0.1295.
    const double drag = 3.0 / 4.0 * 2.2, srp = 2.0 / 4.0 * 1.2, b_star = 3.0 / 4.0 * 2.2 / 12.741621;
    struct Case {
        KeplerianType type;
        double slot2, slot3, slot4, slot32, slot38;
    } const cases[] = {
        {KeplerianType::MeanKozaiGP, 1e-4, 2e-9, b_star, 0.0, 0.0},
        {KeplerianType::MeanBrouwerGP, 1e-4, 2e-9, b_star, 0.0, 0.0},
        {KeplerianType::MeanBrouwerXP, 0.0, 0.0, 0.0, drag, srp},
        {KeplerianType::Osculating, drag, 0.0, srp, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        const KeplerianState state{
            {7000.0, 0.001, 51.6, 10.0, 20.0, 30.0}, {27000.0, TimeSystem::TAI}, c.type, ReferenceFrame::J2000};
        const TLE tle = expect_ok(TLE::make("X", 7, std::nullopt, Classification::Secret, "", state, forces));
        const auto a = tle.to_field_array();
        const int type = static_cast<int>(c.type);
        EXPECT_EQ(a[0], 7.0) << type;
        EXPECT_EQ(a[1], 27000.0) << type;  // the day count whatever its time system
        EXPECT_EQ(a[2], c.slot2) << type;
        EXPECT_EQ(a[3], c.slot3) << type;
        EXPECT_EQ(a[4], c.slot4) << type;
        // Slot 5 holds the type's own enumerator value.
        EXPECT_EQ(a[5], static_cast<double>(type));
        EXPECT_EQ(a[32], c.slot32) << type;
        EXPECT_EQ(a[38], c.slot38) << type;
        // Slots 20–24 carry the angles and eccentricity in this order, independent of type.
        EXPECT_EQ(a[20], 51.6);
        EXPECT_EQ(a[21], 10.0);
        EXPECT_EQ(a[22], 0.001);
        EXPECT_EQ(a[23], 20.0);
        EXPECT_EQ(a[24], 30.0);
        const double n = saal::a_to_n(7000.0);
        // Only the Kozai type converts the mean motion derived from the semi-major axis; the
        // others store it as is.
        EXPECT_EQ(a[25], c.type == KeplerianType::MeanKozaiGP ? saal::brouwer_to_kozai(0.001, 51.6, n) : n);
        // Stored unchanged, not validated.
        EXPECT_EQ(tle.keplerian_state.epoch.time_system, TimeSystem::TAI);
        EXPECT_EQ(tle.keplerian_state.frame, ReferenceFrame::J2000);
    }
}

TEST(Tle, DesignatorReachesTheLibraryWholeUpToTheBuffer) {
    TLE tle = iss();
    // Twenty characters pass whole after the one-letter classification.
    tle.designator = std::string(20, 'D');
    EXPECT_EQ(tle.to_text_fields(), "U" + std::string(20, 'D'));
    tle.classification = Classification::Confidential;
    // Six hundred characters are cut to 511, so the text is 512 characters with the classification
    // letter.
    tle.designator = std::string(600, 'D');
    EXPECT_EQ(tle.to_text_fields(), "C" + std::string(511, 'D'));
}

// The library reads a line up to a NUL: line 1 would end inside the epoch, line 2 inside the mean motion. A NUL
// after the last column is refused too: the line is not what the library reads. Each is named as given.
TEST(Tle, ElementLinesHoldingANulAreRefusedNamingTheLine) {
    using namespace std::string_literals;
    const std::string cut_1 = std::string(kLine1).substr(0, 30) + '\0' + std::string(kLine1).substr(31);
    const std::string cut_2 = std::string(kLine2).substr(0, 55) + '\0' + std::string(kLine2).substr(56);
    // The full 69 columns followed by one NUL, so only a check of the whole string catches it.
    const std::string ended_2 = kLine2 + "\0"s;
    struct Case {
        std::string name, line_1, line_2;
        std::optional<std::string> line_3;
        std::string text;
    };
    // When a name line is given it comes first, so the element lines are reported as line_2 and
    // line_3; with both lines cut, the first one is reported.
    const Case cases[] = {
        {"two lines, line 1", cut_1, kLine2, std::nullopt, "line_1 contains a NUL byte"},
        {"two lines, line 2", kLine1, cut_2, std::nullopt, "line_2 contains a NUL byte"},
        {"two lines, after line 2", kLine1, ended_2, std::nullopt, "line_2 contains a NUL byte"},
        {"both lines, the first named", cut_1, cut_2, std::nullopt, "line_1 contains a NUL byte"},
        {"three lines, line 1", "ISS", cut_1, kLine2, "line_2 contains a NUL byte"},
        {"three lines, line 2", "ISS", kLine1, cut_2, "line_3 contains a NUL byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The view refers to c.line_3, which outlives the call inside this iteration.
        const auto line_3 = c.line_3 ? std::optional<std::string_view>(*c.line_3) : std::nullopt;
        const auto parsed = TLE::from_lines(c.line_1, c.line_2, line_3);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error(), c.text);
    }
}

TEST(Tle, ANameLineKeepsItsNul) {
    using namespace std::string_literals;
    const std::string name = "ISS\0 (ZARYA)"s;
    // The "0 " prefix is stripped and the rest, NUL included, becomes the name.
    const TLE tle = expect_ok(TLE::from_lines("0 " + name, kLine1, kLine2));
    EXPECT_EQ(tle.name, name);
    // Only the element lines are searched for a NUL, so a NUL in the name yields nullopt.
    EXPECT_EQ(TLE::element_line_with_nul(name, kLine1, kLine2), std::nullopt);
}

// Another set's element line in the name's place, left there by a missing line or by two lines joined into one.
// The library's line checks judge its columns, whatever follows them and whatever form its satellite number takes.
TEST(Tle, ANameLineThatIsAnElementLineIsRefused) {
    using namespace std::string_literals;
    const std::string& other_1 = testing::kDeepSpaceLine1;
    const std::string& other_2 = testing::kDeepSpaceLine2;
    struct Case {
        std::string name, line;
        int element_line;
    };
    const Case cases[] = {
        {"another set's line 1", other_1, 1},
        {"another set's line 2", other_2, 2},
        {"the set's own line 1", kLine1, 1},
        {"line 1 without its checksum", other_1.substr(0, 68), 1},
        {"line 1 joined to line 2", other_1 + other_2, 1},
        {"line 2 with more after a NUL", other_2 + "\0 more"s, 2},
        {"an Alpha-5 number", "1 A4632" + other_1.substr(7), 1},
        {"a right-aligned number", "2  4632" + other_2.substr(7), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = TLE::from_lines(c.line, kLine1, kLine2);
        ASSERT_FALSE(parsed.ok());
        // The error names which element line the name line resembled.
        EXPECT_EQ(parsed.error(),
                  "the name line is an element line " + std::to_string(c.element_line) + ": a set lacks a line");
    }
}

// Names that begin with a digit, or with "1 " or "2 ", are names when the line checks refuse them as element lines:
// too short, cut by a NUL, or with a column between fields filled.
TEST(Tle, NameLinesThatAreNoElementLinesNameTheSet) {
    using namespace std::string_literals;
    const std::string& other_1 = testing::kDeepSpaceLine1;
    const std::string& other_2 = testing::kDeepSpaceLine2;
    // Longer than 69 columns, yet still refused as an element line.
    const std::string long_name = "1 SATELLITE WHOSE NAME RUNS PAST THE SIXTY-NINE COLUMNS OF AN ELEMENT LINE";
    struct Case {
        std::string line, name;
    };
    const Case cases[] = {
        {"1 SAT", "1 SAT"},
        {"2 SAT", "2 SAT"},
        {"1998-067A", "1998-067A"},
        {"0 ISS (ZARYA)", "ISS (ZARYA)"},
        {"0 ", ""},
        {long_name, long_name},
        {"2 04632", "2 04632"},
        {other_1.substr(0, 67), other_1.substr(0, 67)},
        {other_1.substr(0, 30) + '\0' + other_1.substr(31), other_1.substr(0, 30) + '\0' + other_1.substr(31)},
        {other_2.substr(0, 16) + "-" + other_2.substr(17), other_2.substr(0, 16) + "-" + other_2.substr(17)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const TLE tle = expect_ok(TLE::from_lines(c.line, kLine1, kLine2));
        EXPECT_EQ(tle.name, c.name);
        EXPECT_EQ(tle.norad_id, 25544);
    }
}

}  // namespace
}  // namespace orvantis
