// B* and the drag term.
#pragma once

namespace orvantis {

// Drag term per unit B*: drag term = B* × 12.741621.
inline constexpr double kBStarToDragTerm = 12.741621;

constexpr double b_star_to_drag_coefficient(double b_star) { return b_star * kBStarToDragTerm; }
constexpr double drag_coefficient_to_b_star(double drag_coefficient) { return drag_coefficient / kBStarToDragTerm; }

}  // namespace orvantis
