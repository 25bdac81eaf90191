// The shared enumerations: one byte each, carried inside records across the core.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvantis {

enum class TimeSystem : std::uint8_t { UTC = 0, TAI = 1, UT1 = 2, TT = 3 };
enum class ReferenceFrame : std::uint8_t { TEME = 0, EFG = 1, ECR = 2, J2000 = 3 };
enum class Classification : std::uint8_t { Unclassified = 1, Confidential = 2, Secret = 3 };
// The ephemeris-type numbers of a two-line element set.
enum class KeplerianType : std::uint8_t { MeanKozaiGP = 0, MeanBrouwerGP = 2, MeanBrouwerXP = 4, Osculating = 6 };
enum class MeanEquinox : std::uint8_t { OfDate = 0, OfYear = 1, J2000 = 2, B1950 = 3 };
enum class GeodeticModel : std::uint8_t { WGS72 = 72, WGS84 = 84, EGM96 = 96 };
enum class CovarianceType : std::uint8_t { Inertial = 0, Relative = 1, Equinoctial = 2 };
enum class AssociationConfidence : std::uint8_t { High = 0, Medium = 1, Low = 2 };
enum class PropagationBackend : std::uint8_t { Auto = 0, Cpu = 1 };
enum class CrossTagResult : std::uint8_t {
    NoProximityFound = 0,
    NoObservationsDuringProximity = 1,
    InsufficientEvidence = 2,
    RealUCT = 3,
    CrossTag = 4,
};

// The name of a time system as it appears in messages: "UTC", "TAI", "UT1" or "TT".
constexpr std::string_view to_string(TimeSystem system) {
    switch (system) {
        case TimeSystem::UTC: return "UTC";
        case TimeSystem::TAI: return "TAI";
        case TimeSystem::UT1: return "UT1";
        case TimeSystem::TT: return "TT";
    }
    return "?";
}

}  // namespace orvantis
