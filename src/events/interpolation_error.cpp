#include "events/interpolation_error.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

namespace orvantis {
namespace {

// Any rate ω(|r|) serves the decomposition, the residual taking what it leaves; that of a circular orbit of
// radius |r| under SGP4's gravitational parameter (WGS-72) leaves the least.
constexpr double kMu = 398600.8;  // km³/s²
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Starts of tables on one grid lie a whole number of steps apart within this (days): a millisecond.
constexpr double kGridSlack = 1e-3 / 86400.0;

double rate_at(double radius) { return std::sqrt(kMu / (radius * radius * radius)); }

// The coefficient c of a step of h seconds in which the radius is at least `radius` and the speed at most `speed`:
// with x = ωh and |e_cos| ≤ x⁴/384, |e_sin| ≤ x⁵/384 (the Hermite remainder of cos and sin), the e_cos term is
// at most x⁴/384·D, and two rates ω of radii |Δr| ≤ D apart (Δω = 1.5 ω Δr/r) change e_cos·r by at most
// 6·x⁴/384·D and e_sin/ω·v by at most 6·(x⁴/384)·(h v/r)·D.
double coefficient(double radius, double speed, double h) {
    const double x = rate_at(radius) * h;
    const double e = x * x * x * x / 384.0;
    return e * (7.0 + 6.0 * h * speed / radius);
}

StepError unbounded() { return {kInfinity, kInfinity, kInfinity}; }

StepError larger(const StepError& a, const StepError& b) {
    return {std::max(a.residual, b.residual), std::max(a.whole, b.whole), std::max(a.coefficient, b.coefficient)};
}

}  // namespace

HarmonicError harmonic_error(double s, double x) {
    // The basis of hermite_interpolate at s, the tangents scaled by the step; the motion is cos and sin of
    // ω(τ − t), whose values and tangents at the two states are those of the angles −s·x and (1 − s)·x.
    const double s2 = s * s;
    const double s3 = s2 * s;
    const double h00 = 2.0 * s3 - 3.0 * s2 + 1.0;
    const double h10 = s3 - 2.0 * s2 + s;
    const double h01 = -2.0 * s3 + 3.0 * s2;
    const double h11 = s3 - s2;
    const double a = -s * x;
    const double b = (1.0 - s) * x;
    const double cos_fit = h00 * std::cos(a) - h10 * x * std::sin(a) + h01 * std::cos(b) - h11 * x * std::sin(b);
    const double sin_fit = h00 * std::sin(a) + h10 * x * std::cos(a) + h01 * std::sin(b) + h11 * x * std::cos(b);
    return {1.0 - cos_fit, 0.0 - sin_fit};
}

TableError TableError::unknown() { return {}; }

std::optional<std::vector<double>> TableError::sample_days(const EphemerisView& table) {
    const auto step = table.cache.uniform_step_days();
    if (!step || table.states.size() < 2) return std::nullopt;
    std::vector<double> days;
    days.reserve(3 * (table.states.size() - 1));
    for (std::size_t k = 0; k + 1 < table.states.size(); ++k) {
        const double t0 = table.states[k].epoch.days_since_1950;
        const double t1 = table.states[k + 1].epoch.days_since_1950;
        for (const double s : kSamplePhases) days.push_back(t0 + s * (t1 - t0));
    }
    return days;
}

TableError TableError::of(const EphemerisView& table, std::span<const CartesianState> model) {
    const auto step = table.cache.uniform_step_days();
    const auto& states = table.states;
    constexpr std::size_t kSamples = std::size(kSamplePhases);
    if (!step || states.size() < 2 || model.size() != kSamples * (states.size() - 1)) return unknown();
    TableError error;
    error.start_ = states.front().epoch.days_since_1950;
    error.step_ = *step;
    error.steps_.reserve(states.size() - 1);
    for (std::size_t k = 0; k + 1 < states.size(); ++k) {
        const CartesianState& a = states[k];
        const CartesianState& b = states[k + 1];
        const double h = (b.epoch.days_since_1950 - a.epoch.days_since_1950) * 86400.0;
        double radius = std::min(a.position.magnitude(), b.position.magnitude());
        double speed = std::max(a.velocity.magnitude(), b.velocity.magnitude());
        double residual = 0.0, whole = 0.0;
        for (std::size_t j = 0; j < kSamples; ++j) {
            const CartesianState& truth = model[kSamples * k + j];
            const double s = kSamplePhases[j];
            const CartesianState table_state = hermite_interpolate(a, b, truth.epoch.days_since_1950, TimeSystem::UTC);
            const CartesianVector e = truth.position - table_state.position;
            const double r = truth.position.magnitude();
            const double omega = rate_at(r);
            const HarmonicError harmonic = harmonic_error(s, omega * h);
            const CartesianVector rest =
                e - truth.position * harmonic.cos_term - truth.velocity * (harmonic.sin_term / omega);
            // NaN (a model state that is not finite) leaves the bound infinite.
            residual = std::isnan(rest.magnitude()) ? kInfinity : std::max(residual, rest.magnitude());
            whole = std::isnan(e.magnitude()) ? kInfinity : std::max(whole, e.magnitude());
            radius = std::min(radius, r);
            speed = std::max(speed, truth.velocity.magnitude());
        }
        const double c = coefficient(radius, speed, h);
        error.steps_.push_back(
            {kSampleFactor * residual, kSampleFactor * whole, std::isnan(c) ? kInfinity : c});
        if (residual == kInfinity || whole == kInfinity) error.steps_.back() = unbounded();
    }
    return error;
}

StepError TableError::over(double a, double b) const {
    if (steps_.empty()) return unbounded();
    const double last = static_cast<double>(steps_.size() - 1);
    auto index = [&](double t) {
        const double k = std::floor((t - start_) / step_);
        return static_cast<std::size_t>(std::clamp(std::isnan(k) ? 0.0 : k, 0.0, last));
    };
    const std::size_t from = index(a), to = index(b);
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

double pair_error(const StepError& p, const StepError& q, bool shared_grid, double distance) {
    if (!shared_grid) return p.whole + q.whole;
    const double c = std::max(p.coefficient, q.coefficient);
    if (!(c < 0.5)) return kInfinity;
    return (p.residual + q.residual + c * distance) / (1.0 - c);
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
        coefficient_ = std::max(coefficient_, t.largest().coefficient);
        if (!t.known()) continue;
        const double phase = std::fmod(t.start_, t.step_) / kGridSlack;
        const std::uint64_t key = std::bit_cast<std::uint64_t>(t.step_) * 31 + static_cast<std::uint64_t>(std::llround(phase));
        const std::size_t n = ++counts[key];
        if (!best || n > counts[*best]) {
            best = key;
            representative = i;
        }
    }
    if (!best) return;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        common_[i] = tables[i].shares_grid(tables[representative]);
        if (common_[i]) common_whole_ = std::max(common_whole_, tables[i].largest().whole);
    }
}

double ScreeningErrors::reach_of(std::size_t i, const StepError& e) const {
    if (!(coefficient_ < 0.5)) return kInfinity;
    const double own = (e.residual + e.coefficient * threshold_) / (1.0 - coefficient_);
    return common_[i] ? own : std::max(own, e.whole + common_whole_);
}

double ScreeningErrors::reach(std::size_t i, double a, double b) const { return reach_of(i, tables_[i].over(a, b)); }
double ScreeningErrors::reach(std::size_t i) const { return reach_of(i, tables_[i].largest()); }

double ScreeningErrors::pair(std::size_t i, std::size_t j, double a, double b) const {
    return pair_error(tables_[i].over(a, b), tables_[j].over(a, b), tables_[i].shares_grid(tables_[j]), threshold_);
}

}  // namespace orvantis
