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
    // The closest approach below the threshold of satellites i and j over the window, as SGP4 of their element
    // sets gives it: for each of minima(i, j), the root of SGP4's range rate nearest to it, bracketed within its
    // step and a step on each side (clipped to the window and both tables' spans) and closed to a microsecond by
    // TOMS 748; the smallest below the threshold, with the two states there. A minimum of the tables whose
    // range rate keeps its sign up to the bound it moves towards stands for no minimum inside those bounds. None
    // when there is none.
    // Where either model jumps (model_jumps), the tables' cubics bridge the jump and may show no minimum where SGP4
    // has one: each jump inside the window is searched a step on each side besides, and every search is split at
    // the jumps, each side on its own. A jump is itself a minimum where the distance on its smaller side rises away
    // from it, with that side's distance, at the jump's instant on that side.
    std::optional<ModelApproach> approach(std::size_t i, std::size_t j) const;

private:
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
