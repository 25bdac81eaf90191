// Batch least-squares orbit determination: the element set of a satellite fitted to observations.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "bodies/satellite.h"
#include "common/enums.h"
#include "common/result.h"
#include "estimation/bls_diagnostics.h"
#include "estimation/covariance.h"
#include "estimation/observation.h"

namespace orvantis {

// One observation's epoch and the residual of the current estimate against it.
using EpochResidual = std::pair<Epoch, ObservationResidual>;

// The solver record. The unknowns are corrections to the six mean equinoctial elements of the estimate's
// element set (a_f, a_g, chi, psi, mean longitude, mean motion), then to the drag coefficient when
// `estimate_drag`, then to the SRP coefficient when `estimate_srp`: p = 6, 7 or 8 of them.
//
// Fields may be written directly; a caller that changes `observations`, `a_priori`, `output_type`,
// `estimate_drag` or `estimate_srp` then calls reset() (the set_ functions do both, and keep the record
// unchanged when the reset is refused).
class BatchLeastSquares {
public:
    // Weighted RMS of the last iteration of the last solve.
    std::optional<double> weighted_rms;
    // Weight of the pull of a_f and a_g toward the a priori's; applied only when greater than zero.
    std::optional<double> eccentricity_constraint_weight;
    std::vector<Observation> observations;
    // Never changed by the solver.
    Satellite a_priori;
    Satellite current_estimate;

    // Caches of the iterations of one solve: absent after make, reset and at the start of every solve.
    std::optional<std::vector<double>> delta_x;                               // p: the last correction
    std::optional<std::vector<double>> measurements;                          // m: observed values, block after block
    std::optional<std::vector<double>> weights;                               // m
    std::optional<std::vector<std::size_t>> measurement_sizes;                // one block length per observation
    std::optional<std::vector<std::vector<double>>> observation_predictions;  // one list per observation
    std::optional<std::vector<double>> predicted_measurements;                // m, aligned with `measurements`
    std::optional<Eigen::MatrixXd> jacobians;                                 // m × p

    std::size_t max_iterations = 20;
    // Iterations started by the last solve, the failed one included.
    std::size_t iteration_count = 0;
    bool estimate_drag = false;
    // Survives a reset only with the MeanBrouwerXP output type.
    bool estimate_srp = false;
    bool converged = false;
    // Element type of the current estimate after a reset.
    KeplerianType output_type = KeplerianType::MeanKozaiGP;

    // Copies of the observations and the a priori, the estimate a second copy of the a priori (no reset), the
    // output type that of the a priori's Keplerian state. Refused: an a priori without Keplerian state or of
    // the osculating type (check_a_priori, check_output_type).
    static Result<BatchLeastSquares> make(std::vector<Observation> observations, Satellite a_priori);
    // An a priori the solver can start from: one with a Keplerian state.
    static Result<void> check_a_priori(const Satellite& a_priori);
    // The solver fits mean element sets: the osculating type is refused.
    static Result<void> check_output_type(KeplerianType output_type);

    // The number of unknowns.
    std::size_t parameter_count() const noexcept { return 6 + (estimate_drag ? 1 : 0) + (estimate_srp ? 1 : 0); }

    // Re-seeds the estimate from the a priori (a new id; its force properties, with zero coefficients that
    // are estimated seeded to 0.03 SRP and 0.01 drag on unit area and mass; its Keplerian state with the
    // output type, as a new element set) and clears the run state and the caches; turns `estimate_srp` off
    // unless the output type is MeanBrouwerXP. Refused as check_a_priori and check_output_type refuse; fails with
    // the library's text when the element set is not accepted. A reset that does not succeed changes nothing.
    Result<void> reset();

    // Store the value and reset; when the reset does not succeed the record keeps its old value and run state.
    Result<void> set_observations(std::vector<Observation> value);
    Result<void> set_a_priori(Satellite value);
    Result<void> set_output_type(KeplerianType value);
    Result<void> set_estimate_drag(bool value);
    Result<void> set_estimate_srp(bool value);

    // Fits the current estimate to the observations: re-epochs it to the latest observation epoch, then
    // iterates until two successive weighted RMS values differ by less than 0.001 or `max_iterations` run
    // out. The predicted and Jacobian phases run on the worker pool, their library calls serialised by
    // saal_bls_lock(). Failures: no observations, fewer measurements than unknowns (counting two for an
    // active eccentricity constraint), a normal matrix without Cholesky factor ("Unable to compute
    // delta_x"), and the texts of prediction, re-epoching and correction. The run state and caches are
    // cleared first; a refusal before the first iteration leaves the estimate as it was, a later failure
    // keeps what the earlier steps wrote. `read_switch` reads the two diagnostic switches.
    Result<void> solve(bls_diagnostics::SwitchReader read_switch = bls_diagnostics::read_environment_switch);

    // Range RMS (km) of the current estimate against the observations: NaN without observations, none when
    // the estimate has no propagator or cannot be propagated to every observation epoch.
    std::optional<double> get_rms() const;
    // The mean of the outer products of the radial, in-track and cross-track position and velocity
    // residuals (divided by n, not centred): their second moment, not (JᵀWJ)⁻¹. None when get_residuals()
    // is empty.
    std::optional<Covariance> get_covariance() const;
    // One entry per observation in order, from the estimate's element set propagated to each epoch; empty
    // without observations, without propagator or when any propagation fails. The osculating form is an
    // internal failure.
    std::vector<EpochResidual> get_residuals() const;

private:
    template <class T>
    Result<void> replace_and_reset(T BatchLeastSquares::*field, T value);
    void clear_run_state();

    // The phases of one iteration. The observed values, weights and block sizes of every observation (once
    // per solve); the estimate's predictions of every observation, on the worker pool; the Jacobian by
    // forward differences of the estimate's perturbed copies, one column per unknown on the worker pool.
    void run_measurement_phase();
    Result<void> run_predicted_phase(bls_diagnostics::SwitchReader read_switch, bool timing);
    Result<void> run_jacobian_phase(bls_diagnostics::SwitchReader read_switch, bool timing);
    // The items of the two parallel phases, each taking saal_bls_lock() for one observation's prediction at a
    // time.
    Result<void> compute_predicted_measurements(std::size_t index, const Observation& observation,
                                                std::vector<double>& predictions, bool trace) const;
    Result<void> compute_jacobian_column(std::size_t column, std::vector<double>& values,
                                         const PerturbedSatellite& perturbed, const std::vector<std::size_t>& offsets,
                                         bool trace) const;
    // Adds the pull of a_f and a_g toward the a priori's at the estimate's epoch.
    Result<void> apply_eccentricity_constraint(Eigen::MatrixXd& n, Eigen::VectorXd& b) const;
};

// The converged record's text; "NaN" for a range RMS that cannot be computed.
std::string converged_message(std::size_t iterations, std::optional<double> range_rms);

}  // namespace orvantis
