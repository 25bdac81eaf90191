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
// ρ is measured: the model at a quarter and three quarters of each step. Over a step the residual takes two
// shapes, s²(1 − s)² (the fourth derivative, largest at mid-step) and s(1 − s)(1 − 2s) (a velocity that is not the
// derivative of the positions, as in SGP4's deep-space terms: zero at mid-step, largest at s ≈ 0.21 and 0.79);
// the two samples fit one of each, whose largest sum over the step, times kSampleFactor and with kSampleFloor
// added, bounds the step. Over low (e up to 0.03), medium, geostationary, transfer, Molniya, highly eccentric and
// lunar-distance orbits and steps of 1 to 10 minutes, the largest residual of a step, sampled every 1/64 of it,
// was at most 1.21 times the fitted one, and those steps' residuals were below 2 m.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "elements/ephemeris.h"

namespace orvantis {

// The gravitational parameter of SGP4 (WGS-72), km³/s².
inline constexpr double kEarthMu = 398600.8;
// No object above the Earth's surface moves faster than the escape speed there, 11.2 km/s; rounded up for the
// model's periodic terms (km/s).
inline constexpr double kFastestSpeed = 12.0;

// The second shape of an interpolation error, s(1 − s)(1 − 2s) (a velocity that is not the derivative of the
// positions), is largest at s = 1/2 ± √3/6, where its size is √3/18.
inline constexpr double kTangentPeakOffset = 0.28867513459481287;  // √3/6
inline constexpr double kTangentShapePeak = 0.09622504486493762;   // √3/18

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
    // A step of another length than the table's grid step (a last step cut short where SGP4 lost the object):
    // its phases are not those of the grid, so its errors share nothing with another table's.
    bool off_grid = false;
    // A step whose cubic bridges a jump of the model, bounded by the motion alone (TableError::of).
    bool bridges_jump = false;
};

// The model's state at the phases kSamplePhases of each step of a table.
inline constexpr double kSamplePhases[] = {0.25, 0.75};
inline constexpr double kSampleFactor = 1.3;
inline constexpr double kSampleFloor = 0.002;  // km

// The error bounds of a table on a grid (grid_step_days: uniform, or uniform but for a shorter last step), step by
// step, from the model's states at the phases kSamplePhases of each step (positions and velocities in TEME).
class TableError {
public:
    // A table whose error is not known: every bound is infinite.
    static TableError unknown();
    // The bounds of the table from the model's states (those of step k at 2k and 2k + 1); unknown() when the
    // table is not on a grid or the states do not match its steps. A step that holds one of the model's jumps
    // (steps_holding) is not bounded from its samples: its cubic bridges the jump, the model kilometres from it on
    // one side. It takes the bound of the motion alone, the states at its ends and kFastestSpeed: thousands of
    // km, which passes over objects that are farther apart still.
    static TableError of(const EphemerisView& table, std::span<const CartesianState> model,
                         std::span<const ModelJump> jumps = {});

    // The day counts of the samples of a table on a grid (kSamplePhases of every step), or none.
    static std::optional<std::vector<double>> sample_days(const EphemerisView& table);

    // The largest bounds of the steps that meet [a, b] (day counts); steps beyond the table's span count as its
    // first or last step.
    StepError over(double a, double b) const;
    // The largest bounds of all its steps.
    StepError largest() const;
    // The steps' bounds, the k-th between states k and k + 1; the index of the step that holds day count t
    // (the first or last beyond the span).
    std::span<const StepError> steps() const noexcept { return steps_; }
    std::size_t step_at(double t) const;

    // Whether two tables interpolate on one grid: with one grid step, and starts a whole number of steps apart
    // within a millisecond (which moves an error by millimetres); an off-grid step shares it all the same.
    bool shares_grid(const TableError& other) const;
    bool known() const noexcept { return !steps_.empty(); }

private:
    friend class ScreeningErrors;
    double start_ = 0.0;  // day count of the first state
    double step_ = 0.0;   // days
    std::vector<StepError> steps_;
};

// How far above a threshold (km) the smallest distance between two tables over one step may lie when the model's is
// below it, from the bounds of the two tables over that step: on one grid (ρp + ρq + c·threshold) / (1 − c), c
// the larger coefficient (the distance D is then below the threshold plus this); on different grids, or where
// either step is off its grid, the sum of their whole errors.
double pair_error(const StepError& p, const StepError& q, bool shared_grid, double threshold);

// The error bounds of the tables of one screening at a distance threshold, as the stages of its search use them.
// A pair search looks reach(i) + reach(j) beyond the threshold, which covers pair_error for every pair: the tables
// on the most common grid reach their residuals, the others (and the off-grid steps of any) their whole errors and
// the largest whole error of the tables on that grid (with which they share nothing), leaving out their steps
// without a bound or bridging a jump, which reach as far as their whole error themselves.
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
    std::vector<bool> common_;                  // on the most common grid
    double coefficient_ = 0.0;                  // the largest coefficient of a table whose errors are known
    double common_whole_ = 0.0;                 // the largest whole error of the tables on the most common grid
    std::vector<std::vector<double>> reaches_;  // of each table, step by step
};

}  // namespace orvantis
