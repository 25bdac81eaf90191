#include "elements/tle.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/internal_failure.h"
#include "elements.h"

namespace orvantis {
namespace {

constexpr char kLine1[] = "1 25544U 98067A   24137.39583333  .00016717  00000-0  10270-3 0  9005";
constexpr char kLine2[] = "2 25544  51.6400 208.9163 0006317  69.9862  25.2906 15.50000000000000";

TLE iss() { return expect_ok(TLE::from_lines(kLine1, kLine2)); }

TEST(Tle, CopiesShareOneRegistration) {
    std::int64_t key = 0;
    {
        const TLE first = iss();
        key = first.key();
        EXPECT_GT(key, 0);
        const TLE second = first;
        EXPECT_EQ(second.key(), key);
        EXPECT_NE(iss().key(), key);  // a new parse is a new registration
    }
    // The last copy released the key from both libraries.
    EXPECT_FALSE(saal::sgp4_prop_ds50_utc_pos_vel(key, 27000.0).ok());
}

TEST(Tle, ZeroCorrectionGivesTheMeanElementsAgain) {
    const TLE tle = iss();
    const auto corrected = expect_ok(tle.with_state_correction(std::vector<double>(6, 0.0), false, false));
    EXPECT_EQ(corrected.satellite_id, tle.satellite_id);
    EXPECT_NE(corrected.key(), tle.key());
    const auto mean = expect_ok(tle.get_mean_keplerian_elements(tle.keplerian_state.epoch.days_since_1950));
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
    const auto both = expect_ok(tle.with_state_correction(dx, true, true));
    EXPECT_DOUBLE_EQ(both.force_properties.drag_coefficient, tle.force_properties.drag_coefficient + 0.25);
    EXPECT_DOUBLE_EQ(both.force_properties.srp_coefficient, tle.force_properties.srp_coefficient + 0.5);
    // SRP alone reads row 6, never the mean-motion row.
    const auto srp = expect_ok(tle.with_state_correction({0, 0, 0, 0, 0, 0, 0.75}, false, true));
    EXPECT_DOUBLE_EQ(srp.force_properties.srp_coefficient, tle.force_properties.srp_coefficient + 0.75);
    EXPECT_DOUBLE_EQ(srp.force_properties.drag_coefficient, tle.force_properties.drag_coefficient);
}

TEST(Tle, ShortCorrectionIsAnInternalFailure) {
    const TLE tle = iss();
    testing::internal::CaptureStderr();
    EXPECT_THROW((void)tle.with_state_correction({0, 0, 0, 0, 0}, false, false), InternalFailure);
    EXPECT_THROW((void)tle.with_state_correction({0, 0, 0, 0, 0, 0, 0}, true, true), InternalFailure);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Matrix index out of bounds."), std::string::npos);
}

TEST(Tle, TypeFourKeepsItsForceColumns) {
    KeplerianState state{{7000.0, 0.001, 51.6, 10.0, 20.0, 30.0}, {27000.0, TimeSystem::UTC},
                         KeplerianType::MeanBrouwerXP, ReferenceFrame::TEME};
    ForceProperties forces{1.2, 2.0, 2.2, 3.0, 4.0, 0.0, 0.0};
    const TLE tle = expect_ok(TLE::make("X", 1, std::nullopt, Classification::Unclassified, "", state, forces));
    const auto array = tle.to_field_array();
    EXPECT_EQ(array[2], 0.0);
    EXPECT_EQ(array[3], 0.0);
    EXPECT_EQ(array[4], 0.0);
    EXPECT_DOUBLE_EQ(array[32], 3.0 / 4.0 * 2.2);
    EXPECT_DOUBLE_EQ(array[38], 2.0 / 4.0 * 1.2);
    const auto [line_1, line_2] = expect_ok(tle.get_lines());
    const TLE again = expect_ok(TLE::from_lines(line_1, line_2));
    EXPECT_NEAR(again.force_properties.drag_coefficient, 3.0 / 4.0 * 2.2, 1e-6);
    EXPECT_NEAR(again.force_properties.srp_coefficient, 2.0 / 4.0 * 1.2, 1e-6);
}

TEST(Tle, LongDesignatorReachesTheLibraryCutToTheBuffer) {
    TLE tle = iss();
    tle.designator = std::string(600, 'D');
    EXPECT_EQ(tle.to_text_fields(), "U" + std::string(511, 'D'));
}

}  // namespace
}  // namespace orvantis
