#include "events/interpolation_error.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

namespace orvantis {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Starts of tables on one grid lie a whole number of steps apart within this (days): a millisecond.
constexpr double kGridSlack = 1e-3 / 86400.0;

// Any rate ω(|r|) serves the decomposition, the residual taking what it leaves; that of a circular orbit of
// radius |r| leaves the least.
double rate_at(double radius) { return std::sqrt(kEarthMu / (radius * radius * radius)); }

// The position of the cubic Hermite interpolation of a and b at phase s of a step of h seconds.
CartesianVector hermite_position(const CartesianState& a, const CartesianState& b, double s, double h) {
    const HermiteBasis w = HermiteBasis::at(s);
    return a.position * w.h00 + a.velocity * (w.h10 * h) + b.position * w.h01 + b.velocity * (w.h11 * h);
}

// The coefficient c of a step of h seconds in which the radius is at least `radius` and the speed at most `speed`:
// with x = ωh and |e_cos| ≤ x⁴/384, |e_sin| ≤ x⁵/384 (the Hermite remainder of cos and sin), the e_cos term is
// at most x⁴/384·D, and two rates ω of radii |Δr| ≤ D apart (Δω = 1.5 ω Δr/r) change e_cos·r by at most
// 6·x⁴/384·D and e_sin/ω·v by at most 6·(x⁴/384)·(h v/r)·D.
double coefficient(double radius, double speed, double h) {
    const double x = rate_at(radius) * h;
    const double e = x * x * x * x / 384.0;
    return e * (7.0 + 6.0 * h * speed / radius);
}

// A step whose error is not known. Its coefficient plays no part beside an infinite residual, and left finite it
// does not spread to the reach of the other tables (ScreeningErrors).
// harmonic_error at s = 1/4 from one sine and cosine, of x/4, and the triple angle: at s = 3/4 the cos term is the
// same and the sin term its negative, the motion mirrored about the middle of the step.
HarmonicError quarter_harmonic_error(double x) {
    const double y = x / 4.0;
    const double sin_y = std::sin(y), cos_y = std::cos(y);
    const double sin_3y = sin_y * (3.0 - 4.0 * sin_y * sin_y);
    const double cos_3y = cos_y * (4.0 * cos_y * cos_y - 3.0);
    const auto [h00, h10, h01, h11] = HermiteBasis::at(0.25);
    const double cos_fit = h00 * cos_y + h10 * x * sin_y + h01 * cos_3y - h11 * x * sin_3y;
    const double sin_fit = -h00 * sin_y + h10 * x * cos_y + h01 * sin_3y + h11 * x * cos_3y;
    return {1.0 - cos_fit, 0.0 - sin_fit};
}

StepError unbounded() { return {kInfinity, kInfinity, 0.0, false, false}; }

// A step from state a to state b, h seconds apart, whose cubic bridges a jump of the model: on each side the model
// moves from that side's state at no more than kFastestSpeed, and the cubic strays from either state by no more
// than |Δr| + 4/27·h·(|v_a| + |v_b|) (the Hermite weights of the positions lie in [0, 1], those of the tangents
// within 4/27). `stray` bounds how far the model lies from the states themselves (the largest whole error of the
// table's other steps).
StepError bridged(const CartesianState& a, const CartesianState& b, double h, double stray) {
    const double cubic = b.position.distance(a.position) +
                         4.0 / 27.0 * h * (a.velocity.magnitude() + b.velocity.magnitude());
    const double bound = cubic + kFastestSpeed * h + stray;
    return {bound, bound, 0.0, false, true};
}

StepError larger(const StepError& a, const StepError& b) {
    return {std::max(a.residual, b.residual), std::max(a.whole, b.whole), std::max(a.coefficient, b.coefficient),
            a.off_grid || b.off_grid, a.bridges_jump || b.bridges_jump};
}

}  // namespace

HarmonicError harmonic_error(double s, double x) {
    // The motion is cos and sin of ω(τ − t), whose values and tangents (scaled by the step) at the two states are
    // those of the angles −s·x and (1 − s)·x.
    const auto [h00, h10, h01, h11] = HermiteBasis::at(s);
    const double a = -s * x;
    const double b = (1.0 - s) * x;
    const double cos_fit = h00 * std::cos(a) - h10 * x * std::sin(a) + h01 * std::cos(b) - h11 * x * std::sin(b);
    const double sin_fit = h00 * std::sin(a) + h10 * x * std::cos(a) + h01 * std::sin(b) + h11 * x * std::cos(b);
    return {1.0 - cos_fit, 0.0 - sin_fit};
}

TableError TableError::unknown() { return {}; }

std::optional<std::vector<double>> TableError::sample_days(const EphemerisView& table) {
    const auto step = grid_step_days(table);
    if (!step || table.states.size() < 2) return std::nullopt;
    std::vector<double> days;
    days.reserve(std::size(kSamplePhases) * (table.states.size() - 1));
    for (std::size_t k = 0; k + 1 < table.states.size(); ++k) {
        const double t0 = table.states[k].epoch.days_since_1950;
        const double t1 = table.states[k + 1].epoch.days_since_1950;
        for (const double s : kSamplePhases) days.push_back(t0 + s * (t1 - t0));
    }
    return days;
}

TableError TableError::of(const EphemerisView& table, std::span<const CartesianState> model,
                          std::span<const ModelJump> jumps) {
    const auto step = grid_step_days(table);
    const auto& states = table.states;
    if (!step || states.size() < 2 || model.size() != 2 * (states.size() - 1)) return unknown();
    static_assert(std::size(kSamplePhases) == 2 && kSamplePhases[0] == 0.25 && kSamplePhases[1] == 0.75);
    TableError error;
    error.start_ = states.front().epoch.days_since_1950;
    error.step_ = *step;
    error.steps_.reserve(states.size() - 1);
    // The radius and speed of each state, each needed by the two steps beside it.
    std::vector<std::pair<double, double>> sizes;
    sizes.reserve(states.size());
    for (const CartesianState& state : states) sizes.emplace_back(state.position.magnitude(), state.velocity.magnitude());
    for (std::size_t k = 0; k + 1 < states.size(); ++k) {
        const CartesianState& a = states[k];
        const CartesianState& b = states[k + 1];
        const double h = (b.epoch.days_since_1950 - a.epoch.days_since_1950) * 86400.0;
        double radius = std::min(sizes[k].first, sizes[k + 1].first);
        double speed = std::max(sizes[k].second, sizes[k + 1].second);
        CartesianVector rest[2];
        for (std::size_t j = 0; j < 2; ++j) {
            const CartesianState& truth = model[2 * k + j];
            const double r = truth.position.magnitude();
            const double omega = rate_at(r);
            const HarmonicError quarter = quarter_harmonic_error(omega * h);
            const double sin_term = j == 0 ? quarter.sin_term : -quarter.sin_term;
            const CartesianVector e = truth.position - hermite_position(a, b, kSamplePhases[j], h);
            rest[j] = e - truth.position * quarter.cos_term - truth.velocity * (sin_term / omega);
            radius = std::min(radius, r);
            speed = std::max(speed, truth.velocity.magnitude());
        }
        // The residual as A·s²(1 − s)² + B·s(1 − s)(1 − 2s) through the two samples, at most |A|/16 + 0.0962·|B|.
        const double a_term = (rest[0] + rest[1]).magnitude() / 2.0 * (256.0 / 9.0) / 16.0;
        const double b_term = (rest[0] - rest[1]).magnitude() / 2.0 * (32.0 / 3.0) * kTangentShapePeak;
        const double residual = kSampleFactor * (a_term + b_term) + kSampleFloor;
        // The harmonic part at its largest in the step: |e_cos| ≤ x⁴/384, |e_sin| ≤ x⁵/384.
        const double x = rate_at(radius) * h;
        const double harmonic = x * x * x * x / 384.0 * (radius + h * speed);
        const double c = coefficient(radius, speed, h);
        const bool off_grid = std::abs(h - *step * 86400.0) > kGridSlack * 86400.0;
        if (std::isfinite(residual) && std::isfinite(harmonic) && std::isfinite(c))
            error.steps_.push_back({residual, harmonic + residual, c, off_grid, false});
        else
            error.steps_.push_back(unbounded());
    }
    const std::vector<std::size_t> held = steps_holding(states, jumps);
    // The table's states are the model's, unless the table comes from another element set: then they stray from
    // it, as the samples of its other steps show in their whole errors.
    double stray = 0.0;
    for (std::size_t k = 0, next = 0; k < error.steps_.size(); ++k) {
        if (next < held.size() && held[next] == k)
            ++next;
        else if (std::isfinite(error.steps_[k].whole))
            stray = std::max(stray, error.steps_[k].whole);
    }
    for (const std::size_t k : held) {
        const double h = (states[k + 1].epoch.days_since_1950 - states[k].epoch.days_since_1950) * 86400.0;
        error.steps_[k] = bridged(states[k], states[k + 1], h, stray);
    }
    return error;
}

std::size_t TableError::step_at(double t) const {
    const double last = static_cast<double>(steps_.size()) - 1.0;
    const double k = std::floor((t - start_) / step_);
    return static_cast<std::size_t>(std::clamp(std::isnan(k) ? 0.0 : k, 0.0, std::max(last, 0.0)));
}

StepError TableError::over(double a, double b) const {
    if (steps_.empty()) return unbounded();
    const std::size_t from = step_at(a), to = step_at(b);
    StepError bound;
    for (std::size_t k = from; k <= to; ++k) bound = larger(bound, steps_[k]);
    return bound;
}

StepError TableError::largest() const {
    if (steps_.empty()) return unbounded();
    StepError bound;
    for (const StepError& e : steps_) bound = larger(bound, e);
    return bound;
}

bool TableError::shares_grid(const TableError& other) const {
    if (!known() || !other.known() || std::abs(step_ - other.step_) * 86400.0 > 1e-9) return false;
    const double steps = (other.start_ - start_) / step_;
    return std::abs(steps - std::round(steps)) * step_ <= kGridSlack;
}

double pair_error(const StepError& p, const StepError& q, bool shared_grid, double threshold) {
    if (!shared_grid || p.off_grid || q.off_grid) return p.whole + q.whole;
    const double c = std::max(p.coefficient, q.coefficient);
    if (!(c < 0.5)) return kInfinity;
    return (p.residual + q.residual + c * threshold) / (1.0 - c);
}

ScreeningErrors::ScreeningErrors(std::span<const TableError> tables, double distance_threshold)
    : tables_(tables), threshold_(distance_threshold), common_(tables.size(), false) {
    // The most common grid, by a key of its step and of the phase of its start in milliseconds; a table whose
    // phase rounds the other way lands beside its grid and reaches further than it needs to, nothing worse.
    std::unordered_map<std::uint64_t, std::size_t> counts;
    std::optional<std::uint64_t> best;
    std::size_t representative = 0;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const TableError& t = tables[i];
        if (!t.known()) continue;
        coefficient_ = std::max(coefficient_, t.largest().coefficient);
        const double phase = std::fmod(t.start_, t.step_) / kGridSlack;
        const std::uint64_t key =
            std::bit_cast<std::uint64_t>(t.step_) * 31 + static_cast<std::uint64_t>(std::llround(phase));
        const std::size_t n = ++counts[key];
        if (!best || n > counts[*best]) {
            best = key;
            representative = i;
        }
    }
    for (std::size_t i = 0; best && i < tables.size(); ++i) {
        common_[i] = tables[i].shares_grid(tables[representative]);
        if (!common_[i]) continue;
        for (const StepError& e : tables[i].steps())
            if (std::isfinite(e.whole) && !e.bridges_jump) common_whole_ = std::max(common_whole_, e.whole);
    }
    reaches_.resize(tables.size());
    for (std::size_t i = 0; i < tables.size(); ++i) {
        reaches_[i].reserve(tables[i].steps().size());
        for (const StepError& e : tables[i].steps()) reaches_[i].push_back(reach_of(i, e));
    }
}

double ScreeningErrors::reach_of(std::size_t i, const StepError& e) const {
    if (!(coefficient_ < 0.5)) return kInfinity;
    const double own = (e.residual + e.coefficient * threshold_) / (1.0 - coefficient_);
    return common_[i] && !e.off_grid ? own : std::max(own, e.whole + common_whole_);
}

double ScreeningErrors::reach(std::size_t i, double a, double b) const {
    const std::vector<double>& steps = reaches_[i];
    if (steps.empty()) return kInfinity;
    const std::size_t to = tables_[i].step_at(b);
    double reach = 0.0;
    for (std::size_t k = tables_[i].step_at(a); k <= to; ++k) reach = std::max(reach, steps[k]);
    return reach;
}
double ScreeningErrors::reach(std::size_t i) const {
    const std::vector<double>& steps = reaches_[i];
    return steps.empty() ? kInfinity : *std::max_element(steps.begin(), steps.end());
}

double ScreeningErrors::pair(std::size_t i, std::size_t j, double a, double b) const {
    return pair_error(tables_[i].over(a, b), tables_[j].over(a, b), tables_[i].shares_grid(tables_[j]), threshold_);
}

}  // namespace orvantis
