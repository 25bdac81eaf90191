// Degrees and radians are converted by multiplying with these factors.
#pragma once

namespace orvantis {

inline constexpr double kDegreesPerRadian = 57.29577951308232;     // 180/π
inline constexpr double kRadiansPerDegree = 0.017453292519943295;  // π/180

}  // namespace orvantis
