#include "events/trajectory_bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvantis {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Margin of every bound, relative to the largest coordinate it is computed from: far above the rounding of
// the lookup's interpolation and of the cuts below (a few units in the last place), far below a metre.
constexpr double kRelativeMargin = 1e-9;
// Largest spread (km) of a course: slivers of a few tenths of a millisecond beside a state.
constexpr double kMaxSpread = 0.01;
// Halvings of one pair of arcs before the question is left to the exact search.
constexpr int kSubdivisionBudget = 128;

using Control = std::array<Point, 4>;

Point lerp(const Point& a, const Point& b, double u) {
    return {a[0] + (b[0] - a[0]) * u, a[1] + (b[1] - a[1]) * u, a[2] + (b[2] - a[2]) * u};
}

Point midpoint(const Point& a, const Point& b) {
    return {(a[0] + b[0]) * 0.5, (a[1] + b[1]) * 0.5, (a[2] + b[2]) * 0.5};
}

// Position and derivative (per unit of the parameter) of a Bézier curve at u, by de Casteljau's steps.
struct Jet {
    Point value;
    Point slope;
};

Jet evaluate(const Control& c, double u) {
    const Point q0 = lerp(c[0], c[1], u), q1 = lerp(c[1], c[2], u), q2 = lerp(c[2], c[3], u);
    const Point r0 = lerp(q0, q1, u), r1 = lerp(q1, q2, u);
    return {lerp(r0, r1, u), {3.0 * (r1[0] - r0[0]), 3.0 * (r1[1] - r0[1]), 3.0 * (r1[2] - r0[2])}};
}

// The control points of a cubic between two parameters `width` apart, from its ends and end tangents there,
// which determine it.
Control between(const Jet& a, const Jet& b, double width) {
    const double w = width / 3.0;
    Control out{a.value, a.value, b.value, b.value};
    for (int k = 0; k < 3; ++k) {
        out[1][k] = a.value[k] + a.slope[k] * w;
        out[2][k] = b.value[k] - b.slope[k] * w;
    }
    return out;
}

// The control points of the same cubic between the parameters u0 and u1 (also outside [0, 1]).
Control cut(const Control& c, double u0, double u1) { return between(evaluate(c, u0), evaluate(c, u1), u1 - u0); }

// The arc cut to [lo, hi], a part of its span.
Control cut(const Arc& arc, double lo, double hi) {
    const double span = arc.end - arc.start;
    if (!(span > 0.0)) return arc.control;  // a point held over an instant
    return cut(arc.control, (lo - arc.start) / span, (hi - arc.start) / span);
}

Point position_of(const CartesianState& s) { return to_array(s.position); }

// The Hermite cubic of the lookup between two states in Bézier form: a third of each end velocity times the
// span beside each end.
Control segment(const CartesianState& p, const CartesianState& q, double delta) {
    const double third = delta * 86400.0 / 3.0;
    const Point p0 = position_of(p), p3 = position_of(q);
    return {p0,
            {p0[0] + p.velocity.x * third, p0[1] + p.velocity.y * third, p0[2] + p.velocity.z * third},
            {p3[0] - q.velocity.x * third, p3[1] - q.velocity.y * third, p3[2] - q.velocity.z * third},
            p3};
}

bool finite(const Point& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// A box grown point by point. A NaN coordinate sticks to both bounds (the comparisons below pick it), so
// one test of the bounds at the end finds every point that is not finite.
struct Hull {
    Box box{{kInfinity, kInfinity, kInfinity}, {-kInfinity, -kInfinity, -kInfinity}};

    void add(const Control& c) {
        for (const Point& p : c)
            for (int k = 0; k < 3; ++k) {
                const double v = p[k];
                box.low[k] = !(v >= box.low[k]) ? v : box.low[k];
                box.high[k] = !(v <= box.high[k]) ? v : box.high[k];
            }
    }
    // The box widened by the margin of its largest coordinate; unbounded when a point is not finite or no
    // point was added.
    Box widened() const;
    // Bounds the distance between any two points added, with the margin.
    double diameter() const;
};

double largest_coordinate(const Control& c) {
    double m = 0.0;
    for (const Point& p : c)
        for (double v : p) m = std::max(m, std::abs(v));
    return m;
}

Box unbounded() { return {{-kInfinity, -kInfinity, -kInfinity}, {kInfinity, kInfinity, kInfinity}}; }

double margin_of(const Box& box) {
    double scale = 0.0;
    for (int k = 0; k < 3; ++k) scale = std::max({scale, std::abs(box.low[k]), std::abs(box.high[k])});
    return kRelativeMargin * (1.0 + scale);
}

Box Hull::widened() const {
    if (!finite(box.low) || !finite(box.high)) return unbounded();  // also when no point was added
    const double margin = margin_of(box);
    Box out = box;
    for (int k = 0; k < 3; ++k) {
        out.low[k] -= margin;
        out.high[k] += margin;
    }
    return out;
}

double Hull::diameter() const {
    const Box b = widened();
    return std::hypot(b.high[0] - b.low[0], b.high[1] - b.low[1], b.high[2] - b.low[2]);
}

double dot(const Point& a, const Point& b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }
double norm(const Point& p) { return std::sqrt(dot(p, p)); }

// The radii [inner, outer] between which the hull of a cubic's control points lies: within the farthest
// control point (a norm is convex, so greatest at a vertex), and no nearer than the least projection of a
// control point on the direction of the chord's midpoint (|x| ≥ x·n for a unit n, and a linear function is
// least at a vertex).
struct Shell {
    double inner;
    double outer;
};

Shell shell_of(const Control& c) {
    const Point middle{c[0][0] + c[3][0], c[0][1] + c[3][1], c[0][2] + c[3][2]};
    const double length = norm(middle);
    const double outer = std::max({norm(c[0]), norm(c[1]), norm(c[2]), norm(c[3])});
    if (!(length > 0.0)) return {0.0, outer};
    const Point n{middle[0] / length, middle[1] / length, middle[2] / length};
    return {std::max(0.0, std::min({dot(c[0], n), dot(c[1], n), dot(c[2], n), dot(c[3], n)})), outer};
}

Region widened(Region r, double by) {
    if (by == 0.0) return r;
    for (int k = 0; k < 3; ++k) {
        r.box.low[k] -= by;
        r.box.high[k] += by;
    }
    r.inner = std::max(0.0, r.inner - by);
    r.outer += by;
    return r;
}

// The region of one cubic, or of several added one after another.
struct RegionHull {
    Hull hull;
    double inner = kInfinity;
    double outer = 0.0;

    void add(const Control& c) {
        hull.add(c);
        const Shell shell = shell_of(c);
        inner = std::min(inner, shell.inner);
        outer = std::max(outer, shell.outer);
    }
    Region region() const {
        const Box box = hull.widened();
        if (!finite(box.low) || !finite(box.high) || !std::isfinite(inner) || !std::isfinite(outer))
            return {box, 0.0, kInfinity};
        const double margin = margin_of(box);
        return {box, std::max(0.0, inner - margin), outer + margin};
    }
};

// Whether the cubic of these control points (differences of two positions) may come nearer the origin than
// `reach`: yes when an end does, no when the box of its control points stays at least `reach` away; otherwise
// its halves are asked, while the budget lasts.
bool approaches(const Control& d, double reach, int& budget) {
    if (norm(d[0]) < reach || norm(d[3]) < reach) return true;
    double gap = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double low = std::min({d[0][k], d[1][k], d[2][k], d[3][k]});
        const double high = std::max({d[0][k], d[1][k], d[2][k], d[3][k]});
        const double outside = low > 0.0 ? low : (high < 0.0 ? -high : 0.0);
        gap += outside * outside;
    }
    if (gap >= reach * reach) return false;
    if (--budget < 0) return true;
    const Point q0 = midpoint(d[0], d[1]), q1 = midpoint(d[1], d[2]), q2 = midpoint(d[2], d[3]);
    const Point r0 = midpoint(q0, q1), r1 = midpoint(q1, q2);
    const Point m = midpoint(r0, r1);
    return approaches({d[0], q0, r0, m}, reach, budget) || approaches({m, r1, q2, d[3]}, reach, budget);
}

// Whether two cubics over one interval may come closer than `distance` at one instant.
bool close(const Control& cx, const Control& cy, double distance) {
    Control d;
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 3; ++k) d[j][k] = cx[j][k] - cy[j][k];
    for (const Point& p : d)
        if (!finite(p)) return true;
    const double margin = kRelativeMargin * (1.0 + std::max(largest_coordinate(cx), largest_coordinate(cy)));
    int budget = kSubdivisionBudget;
    return approaches(d, distance + margin, budget);
}

}  // namespace

std::optional<Track> Track::of(const EphemerisView& view) {
    const std::vector<CartesianState>& states = view.states;
    if (states.empty()) return std::nullopt;
    for (std::size_t k = 0; k < states.size(); ++k) {
        const CartesianState& s = states[k];
        const CartesianVector& v = s.velocity;
        if (!finite(position_of(s)) || !finite(to_array(v)) || !std::isfinite(s.epoch.days_since_1950))
            return std::nullopt;
        if (k > 0 && !(states[k - 1].epoch.days_since_1950 < s.epoch.days_since_1950)) return std::nullopt;
    }
    // The lookup answers a stored state within the epoch tolerance of its epoch and otherwise interpolates the
    // pair whose epochs enclose the instant, on a uniform table too (it checks the pair that the step points
    // to), so it never picks a segment farther than that; twice the tolerance also covers the rounding of the
    // instants themselves.
    const double slack = 2.0 * kEpochTolerance;
    const EphemerisStepCache& cache = view.cache;
    double start = 0.0, step = 0.0;
    if (const auto step_days = cache.uniform_step_days()) {
        step = *step_days;
        start = cache.start.days_since_1950;
    }
    if (!std::isfinite(start) || !std::isfinite(step)) return std::nullopt;
    return Track(states, slack, start, step);
}

std::size_t Track::first_from(double t) const {
    const std::vector<CartesianState>& s = *states_;
    const std::size_t n = s.size();
    auto day = [&](std::size_t k) { return s[k].epoch.days_since_1950; };
    if (step_ > 0.0) {
        // The guess is off by as much as the grid strays from start + k·step: by a state or two.
        const double guess = std::ceil((t - start_) / step_);
        std::size_t k = guess <= 0.0 ? 0 : guess >= static_cast<double>(n) ? n : static_cast<std::size_t>(guess);
        while (k > 0 && day(k - 1) >= t) --k;
        while (k < n && day(k) < t) ++k;
        return k;
    }
    const auto first = std::lower_bound(s.begin(), s.end(), t,
                                        [](const CartesianState& x, double v) { return x.epoch.days_since_1950 < v; });
    return static_cast<std::size_t>(first - s.begin());
}

void Track::arcs(double a, double b, std::vector<Arc>& out) const {
    const std::vector<CartesianState>& s = *states_;
    const double tau = slack_;
    auto hold = [&](const CartesianState& state, double lo, double hi) {
        lo = std::max(lo, a);
        hi = std::min(hi, b);
        const Point p = position_of(state);
        if (lo <= hi) out.push_back({lo, hi, {p, p, p, p}});
    };
    const std::size_t n = s.size();
    if (n == 1) return hold(s[0], a, b);
    auto day = [&](std::size_t k) { return s[k].epoch.days_since_1950; };
    hold(s.front(), -kInfinity, day(0) + tau);
    hold(s.back(), day(n - 1) - tau, kInfinity);

    // From the segment ending at the first state at or after a − τ.
    std::size_t i = first_from(a - tau);
    if (i > 0) --i;
    for (; i < n && day(i) - tau <= b; ++i) {
        if (i > 0 && i + 1 < n) hold(s[i], day(i) - tau, day(i) + tau);
        if (i + 1 == n) break;
        const CartesianState& p = s[i];
        const CartesianState& q = s[i + 1];
        const double delta = day(i + 1) - day(i);
        const double lo = std::max(a, day(i) - tau);
        const double hi = std::min(b, day(i + 1) + tau);
        if (lo > hi) continue;
        if (std::abs(delta) < kDegenerateSpan) {
            hold(p, lo, hi);
            continue;
        }
        out.push_back({lo, hi, cut(segment(p, q, delta), (lo - day(i)) / delta, (hi - day(i)) / delta)});
    }
}

void Track::courses(std::span<const double> edges, std::span<Region> regions, std::span<Course> courses) const {
    if (edges.empty()) return;
    const std::vector<CartesianState>& s = *states_;
    const std::size_t n = s.size();
    const double tau = slack_;
    auto day = [&](std::size_t k) { return s[k].epoch.days_since_1950; };
    // The segment in hand (from the one ending at the first state at or after the first edge, or the last
    // one), its control points, and its evaluation at the last edge.
    std::size_t i = std::min(first_from(edges[0]), n - 1);
    if (i > 0) --i;
    bool held = false;
    Control control{};
    double delta = 0.0;
    double jet_edge = std::numeric_limits<double>::quiet_NaN();
    Jet jet{};
    std::vector<Arc> arcs;
    // A bound on the speed (km/day) of segment j's cubic within its slack: its derivative is a quadratic
    // Bézier curve with the control points h·v_j, 3·(p_j+1 − p_j) − h·(v_j + v_j+1) and h·v_j+1 (per unit of
    // the parameter; h the span in seconds), so within the largest of them on [0, 1], and within (1 + 2ε)²
    // times that at ε beyond, less than 1 % more while the slack stays below a thousandth of the span. Zero
    // for the first and last states' nearest-end answers, which stand still.
    auto speed = [&](std::ptrdiff_t j) {
        if (j < 0 || j + 1 >= static_cast<std::ptrdiff_t>(n)) return 0.0;
        const CartesianState& p = s[static_cast<std::size_t>(j)];
        const CartesianState& q = s[static_cast<std::size_t>(j) + 1];
        const double span = q.epoch.days_since_1950 - p.epoch.days_since_1950;
        if (!(tau <= 1e-3 * span)) return kInfinity;
        const double h = span * 86400.0;
        const CartesianVector chord = q.position - p.position;
        const Point middle{3.0 * chord.x - h * (p.velocity.x + q.velocity.x),
                           3.0 * chord.y - h * (p.velocity.y + q.velocity.y),
                           3.0 * chord.z - h * (p.velocity.z + q.velocity.z)};
        return 1.01 * std::max({h * p.velocity.magnitude(), norm(middle), h * q.velocity.magnitude()}) / span;
    };
    for (std::size_t k = 0; k + 1 < edges.size() && k < regions.size() && k < courses.size(); ++k) {
        const double a = edges[k], b = edges[k + 1];
        while (n > 1 && i + 2 < n && day(i + 1) - tau <= a) ++i, held = false;
        // Within the slack of segment i's window: the segment carried over [a, b] answers everywhere but in
        // the slivers beside a state on an edge, where the neighbouring segment, the state itself or a
        // nearest-end answer may answer instead. Each of those passes through the state, as the segment
        // does, so within a slack's time both lie within their speeds times the slack of each other.
        double spread = kInfinity;
        if (n > 1 && a >= day(i) - tau && b <= day(i + 1) + tau && std::abs(day(i + 1) - day(i)) >= kDegenerateSpan) {
            const auto j = static_cast<std::ptrdiff_t>(i);
            spread = 0.0;
            if (a <= day(i) + tau) spread += tau * (speed(j - 1) + speed(j));
            if (b >= day(i + 1) - tau) spread += tau * (speed(j) + speed(j + 1));
        }
        if (spread <= kMaxSpread) {
            if (!held) {
                delta = day(i + 1) - day(i);
                control = segment(s[i], s[i + 1], delta);
                held = true;
                jet_edge = std::numeric_limits<double>::quiet_NaN();
            }
            const double u0 = (a - day(i)) / delta, u1 = (b - day(i)) / delta;
            const Jet first = jet_edge == a ? jet : evaluate(control, u0);
            jet = evaluate(control, u1);
            jet_edge = b;
            courses[k] = {between(first, jet, u1 - u0), spread};
            RegionHull hull;
            hull.add(courses[k].control);
            regions[k] = widened(hull.region(), spread);
            continue;
        }
        arcs.clear();
        this->arcs(a, b, arcs);
        regions[k] = region_of(arcs);
        courses[k] = course(arcs, a, b);
        held = false;
    }
}

// The longest arc carried over [a, b] (its cubic extended), with the largest extent of it and another arc
// together over the other's span as the spread; infinite beyond kMaxSpread.
Course Track::course(const std::vector<Arc>& arcs, double a, double b) {
    Course course{{}, kInfinity};
    if (arcs.empty() || !(a <= b)) return course;
    const auto main = std::max_element(arcs.begin(), arcs.end(),
                                       [](const Arc& x, const Arc& y) { return x.end - x.start < y.end - y.start; });
    const double length = main->end - main->start;
    course.control =
        length > 0.0 ? cut(main->control, (a - main->start) / length, (b - main->start) / length) : main->control;
    course.spread = 0.0;
    for (auto x = arcs.begin(); x != arcs.end(); ++x) {
        if (x == main) continue;
        Hull hull;
        hull.add(x->control);
        hull.add(b > a ? cut(course.control, (x->start - a) / (b - a), (x->end - a) / (b - a)) : course.control);
        course.spread = std::max(course.spread, hull.diameter());
        if (!(course.spread <= kMaxSpread)) {
            course.spread = kInfinity;
            break;
        }
    }
    return course;
}

Region region_of(std::span<const Arc> arcs) {
    RegionHull hull;
    for (const Arc& arc : arcs) hull.add(arc.control);
    return hull.region();
}

Radii radii_of(std::span<const Arc> arcs) {
    // Pieces of an arc whose coefficients are taken: the gap between the coefficients and the polynomial
    // shrinks as the fourth power of the angle a piece spans (some 300 m on half of a ten-minute arc in low
    // orbit, 5 km on the whole arc).
    constexpr int kPieces = 2;
    // C(3, i) C(3, j) / C(6, i + j): the weight of p_i·p_j in coefficient i + j of the product of two cubics.
    constexpr double kBinomial3[4] = {1.0, 3.0, 3.0, 1.0};
    constexpr double kBinomial6[7] = {1.0, 6.0, 15.0, 20.0, 15.0, 6.0, 1.0};
    double least = kInfinity, greatest = 0.0, scale = 0.0;
    for (const Arc& arc : arcs) {
        for (int piece = 0; piece < kPieces; ++piece) {
            const Control c = cut(arc.control, piece / double(kPieces), (piece + 1) / double(kPieces));
            std::array<double, 7> coefficient{};
            for (int i = 0; i < 4; ++i)
                for (int j = i; j < 4; ++j)
                    coefficient[i + j] +=
                        (i == j ? 1.0 : 2.0) * kBinomial3[i] * kBinomial3[j] / kBinomial6[i + j] * dot(c[i], c[j]);
            for (double v : coefficient) {
                least = !(v >= least) ? v : least;  // a NaN sticks
                greatest = !(v <= greatest) ? v : greatest;
            }
            scale = std::max(scale, largest_coordinate(c));
        }
    }
    if (!std::isfinite(least) || !std::isfinite(greatest)) return {};
    const double margin = kRelativeMargin * (1.0 + scale);
    return {std::max(0.0, std::sqrt(std::max(0.0, least)) - margin), std::sqrt(greatest) + margin};
}

bool may_come_within(std::span<const Arc> a, std::span<const Arc> b, double distance) {
    for (const Arc& x : a)
        for (const Arc& y : b) {
            const double lo = std::max(x.start, y.start);
            const double hi = std::min(x.end, y.end);
            if (lo <= hi && close(cut(x, lo, hi), cut(y, lo, hi), distance)) return true;
        }
    return false;
}

bool may_come_within(const Course& a, const Course& b, double distance) {
    return close(a.control, b.control, distance + a.spread + b.spread);
}

}  // namespace orvantis
