// Bounds on what an ephemeris lookup answers over an interval of time, for screening many pairs at once.
#pragma once

#include <array>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "elements/ephemeris.h"

namespace orvantis {

using Point = std::array<double, 3>;  // TEME position, km

// A cubic Bézier arc over the day counts [start, end]: at start + u·(end − start) the position is the
// Bernstein combination of the four control points at u. It lies in the convex hull of its control points,
// and so does every arc cut from it.
struct Arc {
    double start = 0.0;
    double end = 0.0;
    std::array<Point, 4> control{};
};

struct Box {
    Point low{};
    Point high{};
};

// Where positions lie: within an axis-aligned box and between two distances from the origin (km). The shell
// keeps apart objects whose boxes meet but whose altitudes differ, which is most of them in one orbit band.
struct Region {
    Box box;
    double inner = 0.0;
    double outer = 0.0;
};

// The course of a table over one interval: one cubic (control points over the interval) that carries every
// answer of the lookup there to within `spread` km; the spread is infinite when no one cubic does. It covers
// the slivers that the slack adds beside a state on the interval's edge.
struct Course {
    std::array<Point, 4> control{};
    double spread = 0.0;
};

// The positions that lookup_state_at_epoch answers for one table, as polynomial arcs: for every day count
// t, the answer's position is the value at t of one arc whose span contains t. The arcs are the cubic
// Hermite segments, each valid a little beyond its two states by the slack within which the lookup may still
// pick it, the stored states (answered within the slack of their epochs) and the first and last states
// (answered before and after the span).
class Track {
public:
    // None when the table cannot be cut so (epochs not finite and strictly increasing, positions or
    // velocities not finite, a uniform table's start or step not finite). The view must stay valid while the
    // track is used.
    static std::optional<Track> of(const EphemerisView& view);

    // Appends the arcs whose span meets [a, b] (day counts), each cut to [a, b].
    void arcs(double a, double b, std::vector<Arc>& out) const;
    // For increasing edges, regions[k] := region_of the arcs over [edges[k], edges[k + 1]] and courses[k] :=
    // their course, with a spread of a few metres at most; found by walking the segments once, each inner edge
    // evaluated once.
    void courses(std::span<const double> edges, std::span<Region> regions, std::span<Course> courses) const;
    // Days beyond its two states within which the lookup may still answer from a segment.
    double slack() const noexcept { return slack_; }

private:
    static Course course(const std::vector<Arc>& arcs, double a, double b);
    Track(const std::vector<CartesianState>& states, double slack, double start, double step)
        : states_(&states), slack_(slack), start_(start), step_(step) {}
    // The index of the first state at or after day count t (the size when none is).
    std::size_t first_from(double t) const;

    const std::vector<CartesianState>* states_;
    double slack_;
    double start_;  // a uniform table's first epoch and step (days), from which an index is guessed; step 0
    double step_;   // when the table is not uniform
};

// The region of the arcs: the box of their control points, and the shell from the nearest to the farthest
// radius that each arc's control points allow (the least projection of a control point on the direction of
// the chord's midpoint, the largest norm of one), all widened by a margin that covers the rounding of every
// position computed from them. The box is unbounded and the shell [0, ∞) when a control point is not finite
// or there is no arc.
Region region_of(std::span<const Arc> arcs);

// The distances from the origin (km) between which positions lie.
struct Radii {
    double inner = 0.0;
    double outer = std::numeric_limits<double>::infinity();
};

// The radii between which the arcs lie: on each half of an arc, |p(u)|² is a polynomial of degree six in u,
// which lies between the least and the greatest of its Bernstein coefficients; widened by the margin that
// covers their rounding. On an arc of ten minutes in low orbit this is a few hundred metres beyond the arc's
// own extremes. [0, ∞) when a control point is not finite or there is no arc.
Radii radii_of(std::span<const Arc> arcs);

// Whether, at one instant that both lists cover, an arc of `a` and an arc of `b` may be closer than
// `distance` km. False only when no such instant exists, also within the rounding of the lookups; true
// when it cannot be decided within a fixed amount of work or a control point is not finite.
bool may_come_within(std::span<const Arc> a, std::span<const Arc> b, double distance);
// The same for two courses over one interval, their spreads added to the distance.
bool may_come_within(const Course& a, const Course& b, double distance);

}  // namespace orvantis
