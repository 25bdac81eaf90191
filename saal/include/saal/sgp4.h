// Gateway to the SGP4 library, and the shared holder of a satellite key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "saal/lib.h"
#include "saal/satstate.h"
#include "saal/tle.h"

namespace saal {

// The 64 output values of Sgp4PropAll.
using Sgp4OutputArray = std::array<double, 64>;
// The slots of Sgp4OutputArray that hold the mean elements, in the order of a Keplerian element array.
enum Sgp4OutputSlot : std::size_t {
    kSgp4MeanSemiMajorAxis = 15,
    kSgp4MeanEccentricity = 16,
    kSgp4MeanInclination = 17,
    kSgp4MeanAnomaly = 18,
    kSgp4MeanNode = 19,
    kSgp4MeanArgumentOfPerigee = 20,
};
using Vector3 = std::array<double, 3>;

Result<void> sgp4_init_sat(int64_t key);
Result<void> sgp4_remove_sat(int64_t key);
// Position (km) and velocity (km/s) at a UTC day count.
Result<std::pair<Vector3, Vector3>> sgp4_prop_ds50_utc_pos_vel(int64_t key, double ds50_utc);
// Every satellite at every UTC day count in one call, satellite after satellite: cell i * ds50_utc.size() + j of
// `states` and `status` holds keys[i] at ds50_utc[j], the position and velocity of sgp4_prop_ds50_utc_pos_vel up to
// rounding and the library's status of that propagation (0, else its failure code, with a zero state). The spans
// of cells hold keys.size() * ds50_utc.size() each. Fails with the library's text of the first failing cell, which
// names the grid call.
Result<void> sgp4_prop_ds50_utc_pos_vel_grid(std::span<const int64_t> keys, std::span<const double> ds50_utc,
                                             std::span<StateArray> states, std::span<int> status);
// A jump of SGP4's position between two adjacent UTC day counts, where it switches the form of its lunar-solar
// periodics or turns its node a whole turn at once (Sgp4JumpsDs50Utc).
struct Sgp4Jump {
    double before;  // the last day count before the jump
    double after;   // the first after it
};
// The jumps between two finite UTC day counts, in time order (none for a near-Earth set).
Result<std::vector<Sgp4Jump>> sgp4_jumps_ds50_utc(int64_t key, double from_ds50_utc, double to_ds50_utc);
// The output values at a UTC day count (time type 1).
Result<Sgp4OutputArray> sgp4_prop_all(int64_t key, double ds50_utc);
// The first array of XpGetNativeElts (mean equinoctial elements); the second is discarded.
Result<std::array<double, 6>> xp_get_native_elts(int64_t key, double ds50_utc);
// The two lines re-epoched to a UTC day count, each trimmed.
Result<std::pair<std::string, std::string>> sgp4_reepoch_tle(int64_t key, double ds50_utc);

// Removes a key from the SGP4 library, then from the element-set library; key 0 removes nothing.
void release_sat_key(int64_t key);

// The shared, reference-counted holder of one satellite key registered in both libraries. Copies share the
// key; the last one to go releases it (release_sat_key). The count is atomic, so copies may be made and
// dropped on any thread. A moved-from holder holds key 0.
class SatKeyHandle {
public:
    // Holds no satellite (key 0).
    SatKeyHandle() = default;
    // Takes over `key`; should the holder not be made, the key is released before the exception leaves.
    static SatKeyHandle adopt(int64_t key);

    int64_t key() const noexcept { return owner_ ? owner_->key : 0; }
    long use_count() const noexcept { return owner_.use_count(); }

private:
    struct Owner {
        explicit Owner(int64_t k) : key(k) {}
        Owner(const Owner&) = delete;
        Owner& operator=(const Owner&) = delete;
        ~Owner() { release_sat_key(key); }
        const int64_t key;
    };
    explicit SatKeyHandle(std::shared_ptr<const Owner> owner) : owner_(std::move(owner)) {}
    std::shared_ptr<const Owner> owner_;
};

// Adds a satellite from a value array and text fields and initialises it for SGP4, held by a new handle.
// When initialisation fails the key is removed from the element-set library again and the SGP4 text returned.
Result<SatKeyHandle> register_sat_key(const TleFieldArray& values, std::string_view text_fields);

}  // namespace saal
