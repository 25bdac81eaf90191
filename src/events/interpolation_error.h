// How far the lookups of a table lie from the trajectory of the model it was built from, and what that means for
// the smallest distance between two tables.
//
// Between two states h seconds apart, at phase s of the step, the cubic Hermite interpolation of a harmonic
// motion of angular rate ω through position r and velocity v errs (model minus table) by exactly
//     e_cos(s, ωh)·r + e_sin(s, ωh)/ω·v,
// e_cos and e_sin being the errors of interpolating cos and sin; for a near-circular orbit, with ω its angular rate
// √(μ/|r|³), this is all of the error but a residual R of tens of metres in low orbit (kilometres near the perigee
// of an eccentric one). Two tables on one grid share s, so at one instant their errors differ by
//     e_cos·Δr + (e_sin/ω)·Δv + (mismatch of the two rates) + R₁ − R₂.
// The Δv term moves the interpolated relative motion along itself, by e_sin/ω ≤ 0.05 s: the smallest distance it
// reaches is the same. What is left bounds the difference between the smallest interpolated distance and the
// model's: ρ₁ + ρ₂ + c·D (pair_error), D the distance, c ≤ 1 % the coefficient of the e_cos term and of the
// mismatch, ρ a bound of |R|. Tables on different grids share nothing: their errors add whole.
//
// ρ is measured: the model at a quarter, half and three quarters of each step, the largest residual among them
// times kSampleFactor. Over low, medium, geostationary, transfer, Molniya, highly eccentric and lunar-distance
// orbits and steps of 2.5 to 10 minutes, the largest residual of a step, sampled every 1/32 of it, was at most
// 1.13 times that of the three samples.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "elements/ephemeris.h"

namespace orvantis {

// e_cos and e_sin at phase s (0 at the earlier state, 1 at the later) of a step of angle x = ωh.
struct HarmonicError {
    double cos_term;
    double sin_term;
};
HarmonicError harmonic_error(double s, double x);

// The error bounds of one step of a table (km; the coefficient is dimensionless).
struct StepError {
    double residual = 0.0;     // ρ: what is left beyond the harmonic part
    double whole = 0.0;        // the error itself
    double coefficient = 0.0;  // c: what a distance D adds to the difference of two tables' errors, per km
};

// The model's state at the phases kSamplePhases of each step of a table.
inline constexpr double kSamplePhases[] = {0.25, 0.5, 0.75};
inline constexpr double kSampleFactor = 1.25;

// The error bounds of a uniform table, step by step, from the model's states at the phases kSamplePhases of each
// step (the three of step k at 3k, 3k + 1, 3k + 2 of `model`; positions and velocities in TEME).
class TableError {
public:
    // A table whose error is not known: every bound is infinite.
    static TableError unknown();
    // The bounds of the table from the model's states; unknown() when the table is not uniform or the states do
    // not match its steps.
    static TableError of(const EphemerisView& table, std::span<const CartesianState> model);

    // The day counts of the samples of a uniform table (kSamplePhases of every step), or none.
    static std::optional<std::vector<double>> sample_days(const EphemerisView& table);

    // The largest bounds of the steps that meet [a, b] (day counts); steps beyond the table's span count as its
    // first or last step.
    StepError over(double a, double b) const;
    // The largest bounds of all its steps.
    StepError largest() const;

    // Whether two tables interpolate on one grid: uniform, with one step, and starts a whole number of steps apart
    // within a millisecond (which moves an error by millimetres).
    bool shares_grid(const TableError& other) const;
    bool known() const noexcept { return !steps_.empty(); }

private:
    friend class ScreeningErrors;
    double start_ = 0.0;  // day count of the first state
    double step_ = 0.0;   // days
    std::vector<StepError> steps_;
};

// A bound of how far the smallest distance between two tables over one step lies from the model's, near a
// distance of `distance` km, from the bounds of the two tables over that step (p and q) and whether they share a
// grid.
double pair_error(const StepError& p, const StepError& q, bool shared_grid, double distance);

// The error bounds of the tables of one screening at a distance threshold, as the stages of its search use them.
// A pair search looks reach(i) + reach(j) beyond the threshold, which covers pair_error for every pair: the tables
// on the most common grid reach their residuals, the others their whole errors and the largest whole error of the
// tables on that grid (with which they share nothing).
class ScreeningErrors {
public:
    // The tables' bounds, in screening-list order; the span must outlive this.
    ScreeningErrors(std::span<const TableError> tables, double distance_threshold);

    // How far beyond the threshold the lookups of table i may answer over [a, b] (day counts), and over its span.
    double reach(std::size_t i, double a, double b) const;
    double reach(std::size_t i) const;
    // pair_error of tables i and j over [a, b] at the threshold.
    double pair(std::size_t i, std::size_t j, double a, double b) const;

private:
    double reach_of(std::size_t i, const StepError& e) const;

    std::span<const TableError> tables_;
    double threshold_;
    std::vector<bool> common_;  // on the most common grid
    double coefficient_ = 0.0;  // the largest coefficient of any table
    double common_whole_ = 0.0;  // the largest whole error of the tables on the most common grid
};

}  // namespace orvantis
