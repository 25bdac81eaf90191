// The walk of an ephemeris or plot grid: start + k·step up to the end.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <source_location>

#include "common/internal_failure.h"
#include "common/result.h"
#include "elements/ephemeris.h"
#include "time/time_span.h"

namespace orvantis {

inline constexpr const char* kStepDoesNotAdvance = "Step must be positive and large enough to advance the epoch";
inline constexpr const char* kEpochNotFinite = "Start and end must be finite";
inline constexpr const char* kTooManyStates = "Span and step give more states than a table can hold";

// An infinite day count: a walk towards an end at infinity would never end.
inline Result<void> check_finite(const Epoch& epoch) {
    if (std::isinf(epoch.days_since_1950)) return refuse(kEpochNotFinite);
    return {};
}

// The k-th point of a walk from `start`: the product and the sum each round once, so a point lies within a
// unit in the last place of start + k·step however many steps precede it. Repeated addition would gather a
// rounding per step instead: a million one-second steps from day 21450 fall 0.08 s short of twelve days.
inline double walk_point(double start, double step, std::size_t k) { return start + static_cast<double>(k) * step; }

// Whether a point of a walk, `next`, still belongs to it: below the end or within the tolerance of it.
inline bool reaches(double next, double end) { return next < end || within(next, end); }

// The number of states walk() visits, as the room to reserve for them: the whole steps in the span and one within
// the tolerance past them (rounding over many tiny steps may add a few more); 0 where the first step ends the
// walk or does not advance (walk() then says why). An infinite end fails as in walk(), and so does a count of
// 2^53 or more: no table of so many states fits in memory, and a walk towards one would grow for hours before
// memory ran out.
inline Result<std::size_t> walk_length(double start, double end, double step) {
    if (std::isinf(end)) return refuse(kEpochNotFinite);
    const double next = walk_point(start, step, 1);
    if (!reaches(next, end) || !(next - start >= kEpochTolerance)) return std::size_t{0};
    const double count = std::floor((end - start) / step) + 1.0;
    if (!(count < 0x1p53)) return refuse(kTooManyStates);
    return static_cast<std::size_t>(count);
}

// Visits start + k·step for k = 1, 2, ... (walk_point) while the day count is below the end or within the
// tolerance of it. False when `visit` fails; an error for an infinite end, and when the step
// cannot advance the day count, or advances it by less than the tolerance within which two states are one
// (each would replace the one before, for up to days of propagations), while the end still lies ahead.
// First `reserve(n)` is called with walk_length(), or the walk fails with its failure: the table being built
// takes its room at once, so one too large for memory fails (std::bad_alloc) before any state is computed.
template <class Reserve, class Visit>
Result<bool> walk(double start, double end, double step, Reserve&& reserve, Visit&& visit) {
    const auto length = walk_length(start, end, step);
    if (!length) return length.failure();
    reserve(*length);
    double t = start;
    for (std::size_t k = 1;; ++k) {
        const double next = walk_point(start, step, k);
        if (!reaches(next, end)) return true;
        if (!(next - t >= kEpochTolerance)) {
            if (within(t, end)) return true;  // at the end: a further state would replace it
            return refuse(kStepDoesNotAdvance);
        }
        t = next;
        if (!visit(t)) return false;
    }
}

// The step of a walk over `span` days: `step`, or a quarter of the span when that is shorter, so that a short
// span still has states inside it. The quarter is evaluated left to right as the span in minutes × 0.25 × days
// per minute, which differs from span × 0.25 in the last bit. A NaN step or span is an internal failure with
// the text `what`.
inline double quarter_span_step(double step, double span, const char* what,
                                std::source_location where = std::source_location::current()) {
    const double quarter = span * 1440.0 * 0.25 * TimeSpan::kDaysPerMinute;
    if (std::isnan(step) || std::isnan(quarter)) internal_failure(what, where);
    return std::min(step, quarter);
}

}  // namespace orvantis
