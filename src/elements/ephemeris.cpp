#include "elements/ephemeris.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <mutex>
#include <span>

#include "common/internal_failure.h"
#include "common/poison_on_unwind.h"
#include "elements/conversions.h"

namespace orvantis {

struct Ephemeris::Block {
    std::string satellite_id;
    std::int32_t norad_id = kUnknownNoradId;

    mutable std::shared_mutex states_mutex;
    std::atomic<bool> states_poisoned{false};
    std::vector<CartesianState> states;
    std::vector<ModelJump> jumps;  // under the states lock, as the states
    std::vector<double> jumps_source;

    mutable std::shared_mutex cache_mutex;
    std::atomic<bool> cache_poisoned{false};
    EphemerisStepCache cache;

    // lookup_verdict(): the verdict kept, if any, and the source it was made against. The mutex is taken alone, by
    // readers under their read locks and by add_states under its write locks.
    mutable std::mutex verdict_mutex;
    std::optional<bool> verdict;
    std::vector<double> verdict_source;
};

namespace {

// Largest difference (s) between a spacing and the step of a uniform table, and the step-hit tolerance: the
// epoch tolerance in seconds.
constexpr double kSpacingTolerance = kEpochTolerance * 86400.0;
static_assert(std::bit_cast<std::uint64_t>(kSpacingTolerance) == 0x3EE21E908ED8F651);  // 8.64e-6

enum class Order { Less, Equal, Greater };

Order compare(const CartesianState& s, double t) {
    if (within(s.epoch.days_since_1950, t)) return Order::Equal;
    return s.epoch.days_since_1950 < t ? Order::Less : Order::Greater;
}

struct Search {
    bool found;
    std::size_t index;  // the match, or the insertion index
};

Search halving_search(const std::vector<CartesianState>& states, double t) {
    std::size_t base = 0;
    std::size_t size = states.size();
    if (size == 0) return {false, 0};
    while (size > 1) {
        const std::size_t half = size / 2;
        const std::size_t mid = base + half;
        if (compare(states[mid], t) != Order::Greater) base = mid;
        size -= half;
    }
    switch (compare(states[base], t)) {
        case Order::Equal: return {true, base};
        case Order::Less: return {false, base + 1};
        default: return {false, base};
    }
}

// Seconds from `earlier` to `later`, the earlier epoch converted into the later one's time system.
double spacing_seconds(const Epoch& earlier, const Epoch& later) {
    const Epoch converted = expect_ok(earlier.to_system(later.time_system));
    return (later.days_since_1950 - converted.days_since_1950) * 86400.0;
}

// floor(d) as a signed index: saturating beyond the 64-bit range, 0 for NaN.
std::int64_t floor_index(double d) {
    if (std::isnan(d)) return 0;
    const double f = std::floor(d);
    if (f <= static_cast<double>(std::numeric_limits<std::int64_t>::min()))
        return std::numeric_limits<std::int64_t>::min();
    if (f >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(f);
}

// The step cache after the state at index i of `s` was inserted or replaced: uniform while every spacing
// met equals the first.
void update_step_cache(EphemerisStepCache& c, const std::vector<CartesianState>& s, std::size_t i) {
    if (!c.uniform) return;
    const std::size_t n = s.size();
    c.start = s[0].epoch;
    if (n == 1) {
        c.step.reset();
        return;
    }
    if (!c.step) {
        const double first = spacing_seconds(s[0].epoch, s[1].epoch);
        if (first <= 0.0) {
            c.uniform = false;
            return;
        }
        c.step = first;
    }
    if (i > 0 && std::abs(spacing_seconds(s[i - 1].epoch, s[i].epoch) - *c.step) > kSpacingTolerance) {
        c.uniform = false;
        return;
    }
    if (i + 1 < n && std::abs(spacing_seconds(s[i].epoch, s[i + 1].epoch) - *c.step) > kSpacingTolerance)
        c.uniform = false;
}

// Whether states i and i + 1 enclose day count t: t from the first (or within the tolerance of it) up to the
// second (or within the tolerance of it).
bool encloses(const std::vector<CartesianState>& states, std::size_t i, double t) {
    const double from = states[i].epoch.days_since_1950;
    const double to = states[i + 1].epoch.days_since_1950;
    return (from <= t || within(t, from)) && (t < to || within(t, to));
}

// The index j of the later state of the pair enclosing day count t (inside the span), found from the uniform step
// without a search; none when the table is not uniform or the step misses the pair. A walk places its k-th state
// at start + k·step, each with one rounding, while the cached step is the first spacing, which may differ from the
// step by a rounding of the day count: over a million steps that moves the index by a tenth of a step. So the
// index is checked against the stored epochs and moved by one where it falls next to the pair.
std::optional<std::size_t> uniform_pair(const EphemerisView& view, double t) {
    const auto step_days = view.cache.uniform_step_days();
    if (!step_days) return std::nullopt;
    const auto& states = view.states;
    const auto last_pair = static_cast<std::int64_t>(states.size()) - 2;
    const std::int64_t guess =
        std::clamp<std::int64_t>(floor_index((t - view.cache.start.days_since_1950) / *step_days), 0, last_pair);
    for (const std::int64_t i : {guess, guess - 1, guess + 1}) {
        if (i < 0 || i > last_pair) continue;
        if (encloses(states, static_cast<std::size_t>(i), t)) return static_cast<std::size_t>(i) + 1;
    }
    return std::nullopt;
}

}  // namespace

Ephemeris Ephemeris::make(std::string satellite_id, std::optional<std::int32_t> norad_id, const CartesianState& state) {
    auto block = std::make_shared<Block>();
    block->satellite_id = std::move(satellite_id);
    block->norad_id = norad_id.value_or(kUnknownNoradId);
    block->states.push_back(to_frame(state, ReferenceFrame::TEME));
    block->cache.start = state.epoch;
    return Ephemeris(std::move(block));
}

void Ephemeris::add_state(const CartesianState& state) const { add_states(std::span(&state, 1)); }

void Ephemeris::add_states(std::span<const CartesianState> states) const {
    if (states.empty()) return;
    Block& b = *block_;
    std::unique_lock states_lock(b.states_mutex);
    if (b.states_poisoned.load()) internal_failure("Ephemeris state lock is poisoned");
    PoisonOnUnwind poison_states(b.states_poisoned);
    std::unique_lock cache_lock(b.cache_mutex);
    if (b.cache_poisoned.load()) internal_failure("Ephemeris step cache lock is poisoned");
    PoisonOnUnwind poison_cache(b.cache_poisoned);
    if (states.size() > 1) b.states.reserve(b.states.size() + states.size());

    for (const CartesianState& state : states) {
        const CartesianState teme = to_frame(state, ReferenceFrame::TEME);
        const Search search = halving_search(b.states, teme.epoch.days_since_1950);
        const std::size_t i = search.index;
        if (search.found)
            b.states[i] = teme;
        else
            b.states.insert(b.states.begin() + static_cast<std::ptrdiff_t>(i), teme);
        update_step_cache(b.cache, b.states, i);
    }
    b.jumps_source.clear();
    const std::lock_guard verdict_lock(b.verdict_mutex);
    b.verdict.reset();
}

void Ephemeris::record_model_jumps(std::span<const double> source, std::vector<ModelJump> jumps) const {
    Block& b = *block_;
    std::vector<double> defined(source.begin(), source.end());
    std::unique_lock states_lock(b.states_mutex);
    if (b.states_poisoned.load()) internal_failure("Ephemeris state lock is poisoned");
    b.jumps.swap(jumps);
    b.jumps_source.swap(defined);
    // A verdict on the look-ups weighs the jumps too.
    const std::lock_guard verdict_lock(b.verdict_mutex);
    b.verdict.reset();
}

void Ephemeris::reserve(std::size_t states) const {
    Block& b = *block_;
    std::unique_lock states_lock(b.states_mutex);
    if (b.states_poisoned.load()) internal_failure("Ephemeris state lock is poisoned");
    b.states.reserve(states);
}

std::optional<CartesianState> Ephemeris::get_state_at_epoch(const Epoch& epoch) const {
    if (std::isnan(epoch.days_since_1950)) return std::nullopt;
    auto lock = EphemerisReadLock::take(*this);
    if (!lock) return std::nullopt;
    return lookup_state_at_epoch(lock->primary(), epoch.days_since_1950, epoch.time_system);
}

std::optional<std::pair<Epoch, Epoch>> Ephemeris::get_epoch_bounds() const {
    std::shared_lock lock(block_->states_mutex);
    if (block_->states_poisoned.load() || block_->states.empty()) return std::nullopt;
    return std::pair{block_->states.front().epoch, block_->states.back().epoch};
}

bool Ephemeris::covers_epoch(double t) const {
    std::shared_lock lock(block_->states_mutex);
    return !block_->states_poisoned.load() && spans(block_->states, t, t);
}

bool EphemerisStepCache::no_coarser_than(double step_days) const {
    return uniform && step && *step <= step_days * 86400.0 + kSpacingTolerance;
}

std::optional<double> grid_step_days(const EphemerisView& table) {
    if (const auto step = table.cache.uniform_step_days()) return step;
    const std::vector<CartesianState>& s = table.states;
    const std::size_t n = s.size();
    if (n < 3) return std::nullopt;
    const double step = spacing_seconds(s[0].epoch, s[1].epoch);
    if (!(step > 0.0)) return std::nullopt;
    for (std::size_t k = 1; k + 2 < n; ++k)
        if (!(std::abs(spacing_seconds(s[k].epoch, s[k + 1].epoch) - step) <= kSpacingTolerance)) return std::nullopt;
    const double last = spacing_seconds(s[n - 2].epoch, s[n - 1].epoch);
    if (!(last > 0.0 && last < step)) return std::nullopt;
    return step / 86400.0;
}

bool grid_no_coarser_than(const EphemerisView& table, double step_days) {
    const auto step = grid_step_days(table);
    return step && *step * 86400.0 <= step_days * 86400.0 + kSpacingTolerance;
}

bool spans(const std::vector<CartesianState>& states, double start, double end) {
    if (states.empty()) return false;
    const double first = states.front().epoch.days_since_1950;
    const double last = states.back().epoch.days_since_1950;
    return (first <= start || within(start, first)) && (end <= last || within(end, last));
}

namespace {

// The index of the last state at or before day count t; none before the first.
std::optional<std::size_t> last_state_at_or_before(const std::vector<CartesianState>& states, double t) {
    auto earlier = [](double day, const CartesianState& s) { return day < s.epoch.days_since_1950; };
    const auto after = std::upper_bound(states.begin(), states.end(), t, earlier);
    if (after == states.begin()) return std::nullopt;
    return static_cast<std::size_t>(after - states.begin()) - 1;
}

}  // namespace

bool same_source(std::span<const double> a, std::span<const double> b) {
    return std::ranges::equal(
        a, b, [](double x, double y) { return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y); });
}

std::vector<std::size_t> steps_holding(const std::vector<CartesianState>& states, std::span<const ModelJump> jumps) {
    std::vector<std::size_t> steps;
    for (const ModelJump& jump : jumps) {
        const auto k = last_state_at_or_before(states, jump.before);
        if (k && *k + 1 < states.size()) steps.push_back(*k);
    }
    std::sort(steps.begin(), steps.end());
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    return steps;
}

std::vector<std::pair<double, double>> bridged_spans(const std::vector<CartesianState>& states,
                                                     std::span<const ModelJump> jumps) {
    std::vector<std::pair<double, double>> spans;
    for (const ModelJump& jump : jumps) {
        const auto k = last_state_at_or_before(states, jump.before);
        const double from = k ? states[*k].epoch.days_since_1950 : jump.before;
        const std::size_t next = k ? *k + 1 : 0;
        const double to = next < states.size() ? states[next].epoch.days_since_1950 : jump.after;
        spans.emplace_back(from - kEpochTolerance, to + kEpochTolerance);
    }
    std::sort(spans.begin(), spans.end());
    return spans;
}

std::int32_t Ephemeris::get_number_of_states() const {
    std::shared_lock lock(block_->states_mutex);
    if (block_->states_poisoned.load()) internal_failure("Ephemeris state lock is poisoned");
    return static_cast<std::int32_t>(block_->states.size());
}

std::optional<bool> Ephemeris::lookup_verdict(std::span<const double> source) const {
    const std::lock_guard lock(block_->verdict_mutex);
    if (!same_source(block_->verdict_source, source)) return std::nullopt;
    return block_->verdict;
}

void Ephemeris::keep_lookup_verdict(std::span<const double> source, bool serves) const {
    std::vector<double> kept(source.begin(), source.end());
    const std::lock_guard lock(block_->verdict_mutex);
    block_->verdict_source.swap(kept);
    block_->verdict = serves;
}

const std::string& Ephemeris::satellite_id() const noexcept { return block_->satellite_id; }
std::int32_t Ephemeris::norad_id() const noexcept { return block_->norad_id; }

// ---- read locks ----

bool EphemerisReadLock::lock_states(const Ephemeris::Block& block) {
    locks_[taken_++] = std::shared_lock(block.states_mutex);
    return !block.states_poisoned.load();
}

bool EphemerisReadLock::lock_cache(const Ephemeris::Block& block) {
    locks_[taken_++] = std::shared_lock(block.cache_mutex);
    return !block.cache_poisoned.load();
}

std::optional<EphemerisReadLock> EphemerisReadLock::take(const Ephemeris& ephemeris) {
    EphemerisReadLock lock;
    lock.primary_ = lock.secondary_ = ephemeris.block_.get();
    if (!lock.lock_states(*lock.primary_) || !lock.lock_cache(*lock.primary_)) return std::nullopt;
    return lock;
}

std::optional<EphemerisReadLock> EphemerisReadLock::take(const Ephemeris& primary, const Ephemeris& secondary) {
    if (primary.shares_table_with(secondary)) return take(primary);
    EphemerisReadLock lock;
    lock.primary_ = primary.block_.get();
    lock.secondary_ = secondary.block_.get();
    if (!lock.lock_states(*lock.primary_) || !lock.lock_states(*lock.secondary_) || !lock.lock_cache(*lock.primary_) ||
        !lock.lock_cache(*lock.secondary_))
        return std::nullopt;
    return lock;
}

EphemerisView EphemerisReadLock::primary() const {
    return {primary_->states, primary_->cache, primary_->jumps, primary_->jumps_source};
}
EphemerisView EphemerisReadLock::secondary() const {
    return {secondary_->states, secondary_->cache, secondary_->jumps, secondary_->jumps_source};
}

// ---- lookup ----

namespace {

// What the lookup answers for day count t: the stored state at `index`, or the interpolation of the pair
// (index, index + 1).
struct Answer {
    std::size_t index;
    bool interpolated;
};

std::optional<Answer> answer_at(const EphemerisView& view, double t) {
    const auto& states = view.states;
    const std::size_t n = states.size();
    if (n == 0) return std::nullopt;
    if (n == 1) return Answer{0, false};
    const double t0 = states.front().epoch.days_since_1950;
    const double t1 = states.back().epoch.days_since_1950;
    if (t < t0 || within(t, t0)) return Answer{0, false};
    if (t1 <= t || within(t, t1) || std::isnan(t)) return Answer{n - 1, false};

    // The states of the enclosing pair, [j - 1, j]: from the uniform step where it finds them, else by halving.
    std::size_t j = 0;
    if (const auto pair = uniform_pair(view, t))
        j = *pair;
    else if (const Search search = halving_search(states, t); search.found)
        return Answer{search.index, false};
    else
        j = search.index;
    if (within(t, states[j - 1].epoch.days_since_1950)) return Answer{j - 1, false};
    if (within(t, states[j].epoch.days_since_1950)) return Answer{j, false};
    return Answer{j - 1, true};
}

}  // namespace

std::optional<CartesianState> lookup_state_at_epoch(const EphemerisView& view, double t, TimeSystem ts) {
    const auto answer = answer_at(view, t);
    if (!answer) return std::nullopt;
    const auto& states = view.states;
    if (!answer->interpolated) return states[answer->index];
    return hermite_interpolate(states[answer->index], states[answer->index + 1], t, ts);
}

std::optional<StateMotion> lookup_motion_at_epoch(const EphemerisView& view, double t, TimeSystem ts) {
    const auto answer = answer_at(view, t);
    if (!answer) return std::nullopt;
    const auto& states = view.states;
    if (answer->interpolated) {
        const CartesianState& a = states[answer->index];
        const CartesianState& b = states[answer->index + 1];
        return StateMotion{hermite_interpolate(a, b, t, ts), hermite_acceleration(a, b, t)};
    }
    const CartesianState& stored = states[answer->index];
    if (states.size() < 2) return StateMotion{stored, {}};
    // A stored state is the end of two cubics: the one that follows it, or for the last state the one before.
    const std::size_t i = answer->index + 1 < states.size() ? answer->index : answer->index - 1;
    return StateMotion{stored, hermite_acceleration(states[i], states[i + 1], stored.epoch.days_since_1950)};
}

CartesianState hermite_interpolate(const CartesianState& a, const CartesianState& b, double t, TimeSystem ts) {
    const double t0 = a.epoch.days_since_1950;
    const double delta = b.epoch.days_since_1950 - t0;
    if (std::abs(delta) < kDegenerateSpan) return a;
    const double s = (t - t0) / delta;
    const double h = delta * 86400.0;
    const double s2 = s * s;
    const auto [h00, h10, h01, h11] = HermiteBasis::at(s);
    const double d00 = 6.0 * s2 - 6.0 * s;
    const double d10 = 3.0 * s2 - 4.0 * s + 1.0;
    const double d11 = 3.0 * s2 - 2.0 * s;
    auto position = [&](double pa, double va, double pb, double vb) {
        return h00 * pa + h10 * h * va + h01 * pb + h11 * h * vb;
    };
    auto velocity = [&](double pa, double va, double pb, double vb) {
        return (d00 * pa + d10 * h * va - d00 * pb + d11 * h * vb) / h;
    };
    const CartesianVector& pa = a.position;
    const CartesianVector& va = a.velocity;
    const CartesianVector& pb = b.position;
    const CartesianVector& vb = b.velocity;
    return CartesianState{
        {position(pa.x, va.x, pb.x, vb.x), position(pa.y, va.y, pb.y, vb.y), position(pa.z, va.z, pb.z, vb.z)},
        {velocity(pa.x, va.x, pb.x, vb.x), velocity(pa.y, va.y, pb.y, vb.y), velocity(pa.z, va.z, pb.z, vb.z)},
        Epoch{t, ts},
        ReferenceFrame::TEME};
}

CartesianVector hermite_acceleration(const CartesianState& a, const CartesianState& b, double t) {
    const double t0 = a.epoch.days_since_1950;
    const double delta = b.epoch.days_since_1950 - t0;
    if (std::abs(delta) < kDegenerateSpan) return {};
    const double s = (t - t0) / delta;
    const double h = delta * 86400.0;
    // The second derivatives of the basis of hermite_interpolate, divided by h².
    const double d00 = 12.0 * s - 6.0;
    const double d10 = 6.0 * s - 4.0;
    const double d11 = 6.0 * s - 2.0;
    auto acceleration = [&](double pa, double va, double pb, double vb) {
        return (d00 * (pa - pb) + d10 * h * va + d11 * h * vb) / (h * h);
    };
    const CartesianVector& pa = a.position;
    const CartesianVector& va = a.velocity;
    const CartesianVector& pb = b.position;
    const CartesianVector& vb = b.velocity;
    return {acceleration(pa.x, va.x, pb.x, vb.x), acceleration(pa.y, va.y, pb.y, vb.y),
            acceleration(pa.z, va.z, pb.z, vb.z)};
}

}  // namespace orvantis
