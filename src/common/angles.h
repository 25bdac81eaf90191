// Degrees and radians: the conversion factors, and angles brought back onto the circle.
#pragma once

#include <cmath>

namespace orvantis {

// Degrees and radians are converted by multiplying with these factors.
inline constexpr double kDegreesPerRadian = 57.29577951308232;     // 180/π
inline constexpr double kRadiansPerDegree = 0.017453292519943295;  // π/180

// The angle in degrees brought into [−180, 180] by whole turns: a value above 180 loses turns until it is at
// most 180, a value below −180 gains turns until it is at least −180, so 180 and −180 stay as they are. A
// value beyond one turn is first reduced by fmod, which is exact and keeps the sign, so at most one turn is
// left to take and the reduction ends for any value; NaN and the infinities come back unchanged.
inline double wrap_degrees(double degrees) {
    if (!std::isfinite(degrees)) return degrees;
    if (degrees > 180.0 || degrees < -180.0) degrees = std::fmod(degrees, 360.0);
    if (degrees > 180.0) return degrees - 360.0;
    if (degrees < -180.0) return degrees + 360.0;
    return degrees;
}

}  // namespace orvantis
