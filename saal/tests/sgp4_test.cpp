// Gateway to the SGP4 and element-set libraries, and the satellite key holder.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "saal/sgp4.h"
#include "saal/tle.h"
#include "saal_standin/saal.h"

namespace {

// A two-line element set whose lines end in their check digit at column 69.
const std::string kLine1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927";
const std::string kLine2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537";

// Uses EXPECT, not ASSERT, because this helper returns a value.
saal::SatKeyHandle registered() {
    auto parsed = saal::tle_lines_to_array(kLine1, kLine2);
    EXPECT_TRUE(parsed) << parsed.error();
    auto handle = saal::register_sat_key(parsed->first, parsed->second);
    EXPECT_TRUE(handle) << handle.error();
    return *handle;
}

// Whether a key is still in each library.
bool in_tle(int64_t key) {
    // A key counts as present unless initialisation fails with the element-set library's "not in"
    // text. Success or any other failure both mean the key is still held.
    return saal::sgp4_init_sat(key).ok() ||
           saal::get_last_err_msg().find("not in the element-set") == std::string::npos;
}
// Propagation succeeds only while the SGP4 library still holds the key.
bool in_sgp4(int64_t key, double ds50) { return saal::sgp4_prop_ds50_utc_pos_vel(key, ds50).ok(); }

TEST(FixExponentSigns, OnlyBlankSignBytesOf51And60ByteLinesChange) {
    struct Case {
        std::string in, out;
    };
    const std::string b50(50, 'x');
    // A blank at 1-based column 51 or 60 becomes '+'. Signs already present and shorter lines stay
    // as they are.
    const Case table[] = {
        {b50, b50},
        {b50 + " ", b50 + "+"},
        {b50 + " 12345678", b50 + "+12345678"},
        {b50 + " 12345678 ", b50 + "+12345678+"},
        {b50 + "-12345678-0", b50 + "-12345678-0"},
        {b50 + "+12345678 0", b50 + "+12345678+0"},
    };
    for (const auto& c : table) {
        std::string line = c.in;
        saal::fix_exponent_signs(line);
        EXPECT_EQ(line, c.out);
    }
}

TEST(AppendCheckSums, DigitIsTheRemainderInZeroToNine) {
    EXPECT_EQ(saal::check_digit(7), '7');
    EXPECT_EQ(saal::check_digit(13), '3');
    // -3 gives 7: the remainder is brought into 0 to 9, since -3 + 10 = 7.
    EXPECT_EQ(saal::check_digit(-3), '7');
    EXPECT_EQ(saal::check_digit(0), '0');
}

TEST(AppendCheckSums, AppendsOneDigitPerLineOrLeavesThemUnchanged) {
    // The first 68 columns; the check digit goes in column 69.
    std::string l1 = kLine1.substr(0, 68), l2 = kLine2.substr(0, 68);
    ASSERT_TRUE(saal::append_check_sums(l1, l2));
    EXPECT_EQ(l1, kLine1);
    EXPECT_EQ(l2, kLine2);
    std::string short1 = "1 25544U", long2 = kLine2.substr(0, 68);
    // One bad line fails the call, and neither line is changed.
    const auto result = saal::append_check_sums(short1, long2);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("GetCheckSums"), std::string::npos);
    EXPECT_EQ(short1, "1 25544U");
    EXPECT_EQ(long2, kLine2.substr(0, 68));
}

TEST(TleGateway, LinesArrayLinesAreTrimmed) {
    auto parsed = saal::tle_lines_to_array(kLine1, kLine2);
    ASSERT_TRUE(parsed);
    // The second value comes back with its padding kept.
    EXPECT_EQ(parsed->second, "U98067A      ");  // untrimmed
    auto lines = saal::tle_gp_array_to_lines(parsed->first, parsed->second);
    ASSERT_TRUE(lines) << lines.error();
    auto& [l1, l2] = *lines;
    EXPECT_EQ(l2, kLine2.substr(0, 68));
    saal::fix_exponent_signs(l1);
    ASSERT_TRUE(saal::append_check_sums(l1, l2));
    EXPECT_EQ(l1, kLine1);
    EXPECT_EQ(l2, kLine2);
    const auto bad = saal::tle_lines_to_array("x", kLine2);
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("TleLinesToArray"), std::string::npos);
}

TEST(TleGateway, AValueThatDoesNotFitIsTheLibrarysFailure) {
    auto parsed = saal::tle_lines_to_array(kLine1, kLine2);
    ASSERT_TRUE(parsed);
    saal::TleFieldArray values = parsed->first;
    // Index 20 is set to a value too wide for the inclination columns.
    values[20] = 9890000.0;  // inclination
    const auto lines = saal::tle_gp_array_to_lines(values, parsed->second);
    ASSERT_FALSE(lines);
    EXPECT_EQ(lines.error(), "TleGPArrayToLines: line 2: inclination 9890000 does not fit columns 9-16");
}

TEST(SatKeyHandle, CopiesShareOneSatelliteRemovedOnceWhenTheLastGoes) {
    int64_t key = 0;
    double epoch = 0.0;
    {
        // The inner scope ends the handle's life at the closing brace.
        saal::SatKeyHandle handle = registered();
        key = handle.key();
        epoch = saal::tle_lines_to_array(kLine1, kLine2)->first[1];
        ASSERT_GT(key, 0);
        std::vector<saal::SatKeyHandle> copies(10, handle);
        // 11 is the handle plus its 10 copies.
        EXPECT_EQ(handle.use_count(), 11);
        for (const auto& c : copies) EXPECT_EQ(c.key(), key);
        // The handle alone still keeps the key in both libraries.
        copies.clear();
        EXPECT_TRUE(in_sgp4(key, epoch));
        EXPECT_TRUE(in_tle(key));
    }
    // With the last handle gone, the key has been removed from both libraries.
    EXPECT_FALSE(in_sgp4(key, epoch));
    EXPECT_FALSE(in_tle(key));
}

TEST(SatKeyHandleThreads, CopiesDroppedOnManyThreadsReleaseExactlyOnce) {
    int64_t key = 0;
    // Index 1 of the parsed array is the epoch.
    double epoch = saal::tle_lines_to_array(kLine1, kLine2)->first[1];
    {
        saal::SatKeyHandle handle = registered();
        key = handle.key();
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([handle, epoch, &failures] {
                for (int i = 0; i < 500; ++i) {
                    saal::SatKeyHandle copy = handle;
                    if (!saal::sgp4_prop_ds50_utc_pos_vel(copy.key(), epoch + i * 1e-3)) ++failures;
                }
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(failures.load(), 0);
        // The threads' copies are gone once they finish, so only handle remains.
        EXPECT_EQ(handle.use_count(), 1);
    }
    EXPECT_FALSE(in_sgp4(key, epoch));
    EXPECT_FALSE(in_tle(key));
}

TEST(SatKeyHandle, KeyZeroRemovesNothingAndPropagationPassesTheLibraryText) {
    // Releasing key 0 must remove nothing.
    saal::release_sat_key(0);
    const auto state = saal::sgp4_prop_ds50_utc_pos_vel(0, 20000.0);
    ASSERT_FALSE(state);
    EXPECT_NE(state.error().find("not initialised"), std::string::npos);
    EXPECT_FALSE(saal::sgp4_prop_all(0, 20000.0));
    EXPECT_FALSE(saal::xp_get_native_elts(0, 20000.0));
    EXPECT_FALSE(saal::sgp4_reepoch_tle(0, 20000.0));
}

TEST(SatKeyHandle, FailedInitialisationLeavesNoElementSet) {
    auto parsed = saal::tle_lines_to_array(kLine1, kLine2);
    auto values = parsed->first;
    // Index 22 is set to an eccentricity of 1.5.
    values[22] = 1.5;  // eccentricity out of range
    const auto failed = saal::register_sat_key(values, parsed->second);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("Sgp4InitSat"), std::string::npos);
    EXPECT_NE(failed.error().find("eccentricity"), std::string::npos);
    // Keys come from one counter: the failed one is the key before the next.
    const auto next = saal::tle_add_sat_fr_array(parsed->first, parsed->second);
    ASSERT_TRUE(next);
    // The failed key is no longer in the element-set library either.
    EXPECT_FALSE(in_tle(*next - 1));
    // Not held by a handle, so it has to be removed here.
    saal::tle_remove_sat(*next);
}

TEST(Sgp4Gateway, ShapesOfTheOperations) {
    const saal::SatKeyHandle handle = registered();
    const double epoch = saal::tle_lines_to_array(kLine1, kLine2)->first[1];
    const auto state = saal::sgp4_prop_ds50_utc_pos_vel(handle.key(), epoch + 0.1);
    ASSERT_TRUE(state);
    const auto all = saal::sgp4_prop_all(handle.key(), epoch + 0.1);
    ASSERT_TRUE(all);
    for (int i = 0; i < 3; ++i) {
        // Indices 2 to 4 of the full result are the position and 5 to 7 the velocity.
        EXPECT_EQ((*all)[2 + i], state->first[i]);
        EXPECT_EQ((*all)[5 + i], state->second[i]);
    }
    const auto native = saal::xp_get_native_elts(handle.key(), epoch + 0.1);
    ASSERT_TRUE(native);
    double expected[6];
    // The six elements from index 15 on, converted with KepToEqnx, are what xp_get_native_elts
    // should return.
    KepToEqnx(all->data() + 15, expected);
    for (int i = 0; i < 6; ++i) EXPECT_EQ((*native)[i], expected[i]);
    const auto lines = saal::sgp4_reepoch_tle(handle.key(), epoch + 1.0);
    ASSERT_TRUE(lines);
    // 69 columns each, including the check digit.
    EXPECT_EQ(lines->first.size(), 69u);
    EXPECT_EQ(lines->second.size(), 69u);
    EXPECT_TRUE(saal::tle_lines_to_array(lines->first, lines->second));
    // Re-initialising a held key, as re-epoching a satellite does, keeps it usable.
    ASSERT_TRUE(saal::sgp4_remove_sat(handle.key()));
    ASSERT_TRUE(saal::sgp4_init_sat(handle.key()));
    EXPECT_TRUE(saal::sgp4_prop_ds50_utc_pos_vel(handle.key(), epoch));
}

// A span holding more switches than the first call has room for gets them all, as the library gives them.
TEST(Sgp4Gateway, JumpsOfASpanComeWhole) {
    // Its inclination stays near 0.2 rad: seven switches in two months.
    const std::string line1 = "1 90009U          08266.00000000  .00000000  00000-0  00000-0 0    03";
    const std::string line2 = "2 90009  11.4800 345.0000 0003000 154.8702  68.7702  1.00277233    01";
    auto parsed = saal::tle_lines_to_array(line1, line2);
    ASSERT_TRUE(parsed);
    const auto handle = saal::register_sat_key(parsed->first, parsed->second);
    ASSERT_TRUE(handle);
    const double epoch = parsed->first[1];
    const auto jumps = saal::sgp4_jumps_ds50_utc(handle->key(), epoch, epoch + 60.0);
    ASSERT_TRUE(jumps) << jumps.error();
    ASSERT_GT(jumps->size(), 4u);
    // Room for one pair more than the gateway returned. A count equal to the gateway's therefore
    // cannot be a truncated result.
    std::vector<double> raw(2 * jumps->size() + 2, 0.0);
    int count = 0;
    // The capacity is given in pairs: raw.size() / 2.
    ASSERT_EQ(Sgp4JumpsDs50Utc(handle->key(), epoch, epoch + 60.0, raw.data(), static_cast<int>(raw.size() / 2),
                               &count),
              0);
    ASSERT_EQ(static_cast<std::size_t>(count), jumps->size());
    for (std::size_t k = 0; k < jumps->size(); ++k) {
        // Each pair is stored as the value before the switch followed by the value after it.
        EXPECT_EQ((*jumps)[k].before, raw[2 * k]);
        EXPECT_EQ((*jumps)[k].after, raw[2 * k + 1]);
    }
    // registered() makes a temporary handle that is released at the end of this statement.
    EXPECT_TRUE(saal::sgp4_jumps_ds50_utc(registered().key(), epoch, epoch + 60.0)->empty());  // near-Earth
    // A NaN end time is refused, and the error carries the library's text.
    const auto refused = saal::sgp4_jumps_ds50_utc(handle->key(), epoch, std::nan(""));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("Sgp4JumpsDs50Utc"), std::string::npos) << refused.error();
}

}  // namespace
