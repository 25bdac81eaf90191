// Close approaches of satellites as their element sets give them: found on the screening tables with a net
// widened by the tables' interpolation error, then refined on SGP4 of both element sets.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "bodies/satellite.h"
#include "events/interpolation_error.h"

namespace orvantis {

// The error bounds of a satellite's table against SGP4 of its element set, sampled as TableError says; unknown
// (every bound infinite) when the table is not on a grid, the satellite has no element set or SGP4 fails at a
// sample.
TableError table_error(const Satellite& satellite, const Ephemeris& table);
// Where the work of many tables runs: on the calling thread, or on the worker pool (only while the caller has
// released the interpreter lock, as a worker that logs waits for it).
enum class Work { Serial, OnPool };

// table_error of each satellite's table, the samples of tables on one grid propagated together. With `jumps`,
// jumps[i] receives the jumps of satellite i's model that its table may bridge (model_jumps; none where the search
// fails, and the table's error is then unknown).
std::vector<TableError> table_errors(std::span<const Satellite* const> satellites, std::span<const Ephemeris> tables,
                                     Work work, std::vector<std::vector<ModelJump>>* jumps = nullptr);

// A closest approach of two satellites and their SGP4 states there.
struct ModelApproach {
    CloseApproach approach;
    CartesianState primary;
    CartesianState secondary;
};

// The SGP4 states of two satellites at one instant (a day count) and the distance of their positions (km).
struct PairState {
    double days;
    CartesianState primary;
    CartesianState secondary;
    double distance;
};

// The minima of the distance of two satellites' SGP4 positions over an interval [low, high] of day counts: the
// smallest one inside, and each end towards which the distance falls (there it is smaller than just inside), which
// stands for a minimum beyond that end, or for none if the distance ends there.
struct IntervalMinima {
    std::optional<PairState> inside;
    std::optional<PairState> low;
    std::optional<PairState> high;
};

// How far the distance has to rise on either side of a minimum at distance D (km) for model_minima to take it as
// sharp: floor + per_km·D; an infinite floor takes none as sharp.
struct Rise {
    double floor;
    double per_km;
};

// The minima of the distance of SGP4's positions of p and q over [low, high] (day counts in time system ts), found
// from day count t (clamped to the interval), where the tables' distance has its minimum. A dip of the distance only
// micrometres deep is SGP4's rounding, no minimum. The search samples the distance no further apart than a gap, the
// time either satellite takes to sweep 1/40 radian around the Earth (25 s in low orbit, 6 minutes in the
// geostationary one).
//   - A minimum near t whose distance rises by `rise` within a gap on either side, t among them, is sharp: closed on
//     a parabola of the squared distance, it answers alone and the ends are not examined. Tables within half the
//     rise of the model (twice pair_error at the minimum's distance) hold a minimum of their own beside any other
//     of the model's below it.
//   - Otherwise the distance is sampled over the whole interval, both ways from t, each minimum between the samples
//     closed by Brent's method, and the ends examined.
// The states are the model's at the instants given; empty where SGP4 fails inside the interval or it is shorter
// than a microsecond.
IntervalMinima model_minima(const Satellite& p, const Satellite& q, TimeSystem ts, double t, double low, double high,
                            Rise rise);

// The screening of pairs of satellites against their element sets: the error bounds of their tables, their radial
// bands widened by what those errors may add, and the closest approach of a pair as SGP4 gives it.
class ModelScreening {
public:
    // satellites[i] with its table tables[i], each table's errors and band measured where `work` says; the
    // satellites must outlive this. A threshold that is not positive finds nothing.
    ModelScreening(std::vector<const Satellite*> satellites, std::vector<Ephemeris> tables,
                   const ScreeningWindow& window, double distance_threshold, Work work);
    ModelScreening(const ModelScreening&) = delete;  // its bounds refer to its own tables' errors
    ModelScreening& operator=(const ModelScreening&) = delete;

    const ScreeningErrors& errors() const noexcept { return errors_; }
    // Whether the radial bands of tables i and j (screening_band), each widened by its reach, come within the
    // threshold: where they do not, no approach of the two is below it.
    bool bands_meet(std::size_t i, std::size_t j) const;
    // The minima of the distance of tables i and j inside the window (close_approach_minima) that may stand for
    // one of the model's below the threshold: their distance lies below it plus the pair's error bound
    // (ScreeningErrors::pair) over the minimum's step and the steps on each side.
    std::vector<TableMinimum> minima(std::size_t i, std::size_t j) const;
    // The closest approach below the threshold of satellites i and j over the window, as SGP4's positions give it:
    //   - for each of minima(i, j), the model_minima over its step and a step on each side (clipped to the window
    //     and both tables' spans), the rise twice the pair's error bound there at the minimum's distance, so that
    //     a minimum of the tables is refined alike at every threshold;
    //   - at each end of the window (clipped to both spans) where the tables' distance lies below the threshold and
    //     the pair's error bound, the same from that end: a distance rising from the start has no minimum of the
    //     tables, yet the model's may lie just inside;
    //   - where the distance falls out of such a bracket, a step beyond at a time while it keeps falling, up to the
    //     window's or a table's end, where a distance still falling is no minimum;
    //   - where either model jumps (model_jumps), the step on each side of the jump, where the tables' cubic bridges
    //     it and may show no minimum of the model's, unless the distance at the jump is too large to come below the
    //     threshold within a step; not followed beyond, where the tables' steps are bounded again.
    // Every interval is searched on each side of a jump inside it apart, with its ends examined; the jump is itself a
    // minimum where the distance falls towards it on its side of smaller distance, at the jump's instant on that
    // side. The smallest minimum below the threshold, with the two states there; none when there is none.
    std::optional<ModelApproach> approach(std::size_t i, std::size_t j) const;

private:
    // Twice pair_error of tables i and j over [a, b] at the distance of the minimum: model_minima's rise.
    Rise twice_pair_error(std::size_t i, std::size_t j, double a, double b) const;

    std::vector<const Satellite*> satellites_;
    std::vector<Ephemeris> tables_;
    ScreeningWindow window_;
    double threshold_;
    std::vector<std::vector<ModelJump>> jumps_;  // of each satellite's model over its table's span, in time order
    std::vector<TableError> measured_;
    ScreeningErrors errors_;
    std::vector<Radii> bands_;
};

}  // namespace orvantis
