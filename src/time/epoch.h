// An instant: a day count since 1950 read as a clock reading of its time system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/enums.h"
#include "common/result.h"
#include "common/seeded_hash.h"
#include "time/time_components.h"
#include "time/time_span.h"

namespace orvantis {

struct Epoch {
    double days_since_1950 = 0.0;
    TimeSystem time_system = TimeSystem::UTC;

    // Both fields equal, the day counts as doubles (NaN equals nothing, 0.0 equals -0.0).
    friend bool operator==(const Epoch&, const Epoch&) = default;

    // The same instant in `target`, or "Conversion from {} to {} not implemented" where no route exists
    // or the time library answers -1.0.
    Result<Epoch> to_system(TimeSystem target) const;

    // Greenwich angles (radians) of the epoch's UT1 reading; a failed conversion is an internal failure.
    double to_fk4_greenwich_angle() const;
    double to_fk5_greenwich_angle() const;
    double greenwich_angle() const { return to_fk5_greenwich_angle(); }

    // Readings of the stored day count in the epoch's own time system (never converted to UTC).
    std::string to_iso() const;                 // YYYY-MM-DDTHH:MM:SS.sss, a rounded 60.000 carried to the next minute
    TimeComponents to_time_components() const;  // unrounded
    double day_of_year() const;
    std::string to_dtg_15() const;
    std::string to_dtg_17() const;
    std::string to_dtg_19() const;
    std::string to_dtg_20() const;

    // Calendar readings tagged with `system`, unconverted.
    static Epoch from_iso(std::string_view text, TimeSystem system);  // malformed text: internal failure
    static Epoch from_dtg(std::string_view dtg, TimeSystem system);   // any text yields an epoch
    static Epoch from_time_components(const TimeComponents& components, TimeSystem system);

    // Exchange with Python's datetime, whose isoformat() text is handed over.
    // to_iso() with the offset "+00:00": the epoch's own clock reading as an aware datetime.
    std::string to_datetime_iso() const;
    // Whether an isoformat() text is already in UTC (ends with "Z" or "+00:00").
    static bool is_utc_datetime_iso(std::string_view isoformat);
    // The UTC epoch of an isoformat() text in UTC: every "+00:00" becomes "Z", then from_iso.
    static Epoch from_utc_datetime_iso(std::string_view isoformat);

    // Epoch { days_since_1950: 25000.5, time_system: UTC }
    std::string fmt_debug() const;
};

// Shifts by a span, keeping the time system.
inline Epoch operator+(const Epoch& epoch, TimeSpan span) {
    return Epoch{epoch.days_since_1950 + span.days, epoch.time_system};
}
inline Epoch operator-(const Epoch& epoch, TimeSpan span) {
    return Epoch{epoch.days_since_1950 - span.days, epoch.time_system};
}
// a - b in days, b first converted to a's time system; a failed conversion is an internal failure.
TimeSpan operator-(const Epoch& a, const Epoch& b);

// Seeded hashing of an epoch and an identifier text, the key by which observations are grouped.
// Feeds the epoch's ISO text and then `id`; the time system and the raw day count are not hashed.
std::uint64_t hash_epoch_string_key(const Epoch& epoch, std::string_view id, KeyHasher& hasher);

struct EpochStringKey {
    Epoch epoch;
    std::string id;
    friend bool operator==(const EpochStringKey&, const EpochStringKey&) = default;
};

// Hash-map hasher for EpochStringKey; every instance draws its own random seed.
struct EpochStringKeyHash {
    EpochStringKeyHash();
    std::size_t operator()(const EpochStringKey& key) const;
    std::uint64_t seed;
};

}  // namespace orvantis
