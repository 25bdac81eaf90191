/*
 * Wraps the SGP4 propagator calls on satellite keys and turns their status codes into Result
 * values. register_sat_key adds a satellite from TLE fields, initialises it for SGP4 and wraps the
 * key in a SatKeyHandle. If initialisation fails, the TLE entry is removed again, and
 * release_sat_key undoes both steps in reverse order. The grid and jump calls check sizes, or grow
 * their buffer, before handing raw double arrays to the library.
 */
#include "saal/sgp4.h"

#include <limits>

#include "saal_standin/sgp4prop.h"

namespace saal {

Result<void> sgp4_init_sat(int64_t key) { return check_status(Sgp4InitSat(key)); }

Result<void> sgp4_remove_sat(int64_t key) { return check_status(Sgp4RemoveSat(key)); }

Result<std::pair<Vector3, Vector3>> sgp4_prop_ds50_utc_pos_vel(int64_t key, double ds50_utc) {
    Vector3 position{}, velocity{};
    const int status = Sgp4PropDs50UtcPosVel(key, ds50_utc, position.data(), velocity.data());
    return status_result(status, std::pair{position, velocity});
}

// Both states and status must have exactly one cell per satellite and time, so 3 keys and 5 times
// need 15 of each. Counts above INT_MAX are refused because the library takes them as int.
Result<void> sgp4_prop_ds50_utc_pos_vel_grid(std::span<const int64_t> keys, std::span<const double> ds50_utc,
                                             std::span<StateArray> states, std::span<int> status) {
    // states.data() is reinterpreted as a flat double array, which holds only if StateArray has no
    // padding.
    static_assert(sizeof(StateArray) == 6 * sizeof(double), "the library writes six doubles a cell");
    constexpr std::size_t kMaxCount = std::numeric_limits<int>::max();
    const std::size_t cells = keys.size() * ds50_utc.size();
    if (keys.size() > kMaxCount || ds50_utc.size() > kMaxCount || states.size() != cells || status.size() != cells)
        return fail("sgp4_prop_ds50_utc_pos_vel_grid: the cells do not match the satellites and times");
    return check_status(Sgp4PropDs50UtcPosVelGrid(keys.data(), static_cast<int>(keys.size()), ds50_utc.data(),
                                                  static_cast<int>(ds50_utc.size()),
                                                  reinterpret_cast<double*>(states.data()), status.data()));
}

// Asks with room for four jumps. The library reports how many it found. If they fit, the vector
// shrinks to that count and is returned. Otherwise it grows to the count and the call is repeated.
// For example, 7 jumps: the first call reports 7, the vector grows to 7, and the second call
// returns all 7. An empty span returns an empty vector.
Result<std::vector<Sgp4Jump>> sgp4_jumps_ds50_utc(int64_t key, double from_ds50_utc, double to_ds50_utc) {
    // The buffer is passed as doubles, two per jump, so Sgp4Jump must be exactly two doubles with
    // no padding.
    static_assert(sizeof(Sgp4Jump) == 2 * sizeof(double), "the library writes two day counts a jump");
    // Room for a few jumps, as a span of days holds; a span that holds more is asked again with room for all.
    std::vector<Sgp4Jump> jumps(4);
    for (;;) {
        int count = 0;
        const int status = Sgp4JumpsDs50Utc(key, from_ds50_utc, to_ds50_utc, reinterpret_cast<double*>(jumps.data()),
                                            static_cast<int>(jumps.size()), &count);
        if (status != 0) return fail(get_last_err_msg());
        const auto found = static_cast<std::size_t>(count);
        if (found <= jumps.size()) {
            jumps.resize(found);
            return jumps;
        }
        jumps.resize(found);
    }
}

Result<Sgp4OutputArray> sgp4_prop_all(int64_t key, double ds50_utc) {
    Sgp4OutputArray out{};
    return status_result(Sgp4PropAll(key, 1, ds50_utc, out.data()), out);
}

// The library fills two arrays; only the first is returned.
Result<std::array<double, 6>> xp_get_native_elts(int64_t key, double ds50_utc) {
    std::array<double, 6> first{}, second{};
    return status_result(XpGetNativeElts(key, ds50_utc, first.data(), second.data()), first);
}

// Both lines are trimmed before they are returned.
Result<std::pair<std::string, std::string>> sgp4_reepoch_tle(int64_t key, double ds50_utc) {
    CBuffer line_1, line_2;
    if (Sgp4ReepochTLE(key, ds50_utc, line_1.get(), line_2.get()) != 0) return fail(get_last_err_msg());
    return std::pair{trim_unicode(string_from_c_buffer(line_1)), trim_unicode(string_from_c_buffer(line_2))};
}

// A key of 0 is treated as no key. An SGP4 removal failure does not stop the TLE entry from being
// removed.
void release_sat_key(int64_t key) {
    if (key == 0) return;
    (void)sgp4_remove_sat(key);  // a failure is read and dropped
    tle_remove_sat(key);
}

// If allocating the owner throws, the key is released before rethrowing, so it does not stay
// registered with no handle.
SatKeyHandle SatKeyHandle::adopt(int64_t key) {
    try {
        return SatKeyHandle(std::make_shared<const Owner>(key));
    } catch (...) {
        release_sat_key(key);
        throw;
    }
}

Result<SatKeyHandle> register_sat_key(const TleFieldArray& values, std::string_view text_fields) {
    auto key = tle_add_sat_fr_array(values, text_fields);
    if (!key) return std::move(key).failure();
    // The key is already in the TLE store, so a failed SGP4 initialisation must remove it before
    // returning.
    if (auto init = sgp4_init_sat(*key); !init) {
        tle_remove_sat(*key);
        return std::move(init).failure();
    }
    return SatKeyHandle::adopt(*key);
}

}  // namespace saal
