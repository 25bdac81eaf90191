/*
 * Fits a satellite's mean element set to observations by iterated batch least squares, with every
 * method working on one BatchLeastSquares record. make and reset seed the estimate from the a
 * priori, and each setter swaps a field in, resets, and swaps it back when the reset is refused.
 * solve re-epochs the estimate and then repeats the measurement, predicted and Jacobian phases:
 * each phase fills optional caches that the next one checks before use, the residuals feed normal
 * equations, and their solution corrects the estimate. get_residuals, get_rms and get_covariance
 * read the finished estimate against the observations.
 */
#include "estimation/batch_least_squares.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "common/internal_failure.h"
#include "common/log.h"
#include "common/number_text.h"
#include "common/pool.h"
#include "common/uuid.h"
#include "elements/ephemeris.h"
#include "estimation/normal_equations.h"
#include "estimation/saal_bls_lock.h"

namespace orvantis {
namespace {

namespace diagnostics = bls_diagnostics;

// Target under which the iteration and convergence messages are logged.
constexpr const char* kTarget = "orvantis::estimation::batch_least_squares";
// Two successive weighted RMS values closer than this end the solve.
constexpr double kConvergence = 0.001;

// Failure texts for a cache found absent or misshapen when a later step needs what an earlier
// phase should have written.
constexpr const char* kLengthMismatch = "Predicted measurement length mismatch";
constexpr const char* kMissingMeasurements = "Missing cached measurements";
constexpr const char* kMissingWeights = "Missing cached weights";
constexpr const char* kMissingPredicted = "Missing cached predicted measurements";
constexpr const char* kMissingSizes = "Missing cached measurement sizes";
constexpr const char* kMissingJacobians = "Missing cached jacobians";

// The latest observation epoch, day counts compared as stored whatever their time systems; among epochs within
// 1e-10 day of each other the last in the list wins.
Epoch reference_epoch(const std::vector<Observation>& observations) {
    // Needs at least one observation; solve refuses an empty list before calling this.
    Epoch reference = observations.front().epoch;
    for (std::size_t i = 1; i < observations.size(); ++i) {
        const Epoch& e = observations[i].epoch;
        // Strictly later epochs replace the reference, and so do near-equal ones. For example,
        // days 25000.5, 25000.5 and 25000.2 give the second entry, because the third is earlier.
        if (e.days_since_1950 > reference.days_since_1950 || within(e.days_since_1950, reference.days_since_1950))
            reference = e;
    }
    return reference;
}

// Counts measured slots without building any measurements, so solve can refuse an under-determined
// fit before the first prediction.
std::size_t measurement_count(const std::vector<Observation>& observations) {
    std::size_t m = 0;
    for (const Observation& o : observations) m += o.measured_slots().size();
    return m;
}

// Tags each trace line with its thread, since predicted and Jacobian items run concurrently on the
// pool.
std::string trace_prefix() { return "[tid=" + diagnostics::thread_identity() + "] BLS "; }

// The first failure in index order, or success.
Result<void> first_failure(const std::vector<Result<void>>& results) {
    // Returns the failed Result itself, so its text reaches the caller unchanged.
    for (const Result<void>& r : results)
        if (!r) return r;
    return {};
}

}  // namespace

Result<BatchLeastSquares> BatchLeastSquares::make(std::vector<Observation> observations, Satellite a_priori) {
    if (auto checked = check_a_priori(a_priori); !checked) return checked.failure();
    // Dereferenced only after check_a_priori has confirmed the Keplerian state is present.
    const KeplerianType type = a_priori.keplerian_state->keplerian_type;
    if (auto checked = check_output_type(type); !checked) return checked.failure();
    BatchLeastSquares bls;
    bls.observations = std::move(observations);
    // The copy into current_estimate must come before the move into a_priori, or the estimate
    // would be built from a moved-from satellite.
    bls.current_estimate = a_priori;
    bls.a_priori = std::move(a_priori);
    bls.output_type = type;
    return bls;
}

Result<void> BatchLeastSquares::check_a_priori(const Satellite& a_priori) {
    if (!a_priori.keplerian_state) return refuse("The a priori satellite has no Keplerian state");
    return {};
}

Result<void> BatchLeastSquares::check_output_type(KeplerianType output_type) {
    if (output_type == KeplerianType::Osculating)
        return refuse("Cannot fit osculating elements: the output type must be a mean element type");
    return {};
}

// Leaves the estimate, observations and settings alone and drops every cache, so the next solve
// rebuilds the measurements from scratch.
void BatchLeastSquares::clear_run_state() {
    iteration_count = 0;
    converged = false;
    weighted_rms.reset();
    delta_x.reset();
    measurements.reset();
    weights.reset();
    measurement_sizes.reset();
    observation_predictions.reset();
    predicted_measurements.reset();
    jacobians.reset();
}

Result<void> BatchLeastSquares::reset() {
    // Checked again because the fields may have been written directly since make.
    if (auto checked = check_a_priori(a_priori); !checked) return checked;
    if (auto checked = check_output_type(output_type); !checked) return checked;

    // A coefficient to be estimated that is exactly zero starts from its default value, on the default area
    // and mass.
    const ForceProperties defaults;
    ForceProperties forces = a_priori.force_properties;
    // Either branch writes the same default mass, so estimating both coefficients gives no
    // conflict.
    if (estimate_srp && forces.srp_coefficient == 0.0) {
        forces.srp_coefficient = defaults.srp_coefficient;
        forces.srp_area = defaults.srp_area;
        forces.mass = defaults.mass;
    }
    if (estimate_drag && forces.drag_coefficient == 0.0) {
        forces.drag_coefficient = defaults.drag_coefficient;
        forces.drag_area = defaults.drag_area;
        forces.mass = defaults.mass;
    }
    KeplerianState state = *a_priori.keplerian_state;
    // The estimate takes the requested output type rather than the a priori's own type.
    state.keplerian_type = output_type;
    // A new satellite given these force properties and then this Keplerian state: a new id, the a priori's
    // name and NORAD number, an unclassified element set without designator. Built before anything is
    // replaced, so a refused element set leaves the record as it was.
    auto tle = TLE::make(new_uuid(), a_priori.norad_id, a_priori.name, Classification::Unclassified, "", state, forces);
    if (!tle) return tle.failure();
    // The estimate is replaced only once TLE::make has accepted the element set.
    current_estimate = Satellite::from_tle(tle.value());
    clear_run_state();
    // The SRP coefficient is a parameter of MeanBrouwerXP element sets only.
    if (output_type != KeplerianType::MeanBrouwerXP) estimate_srp = false;
    return {};
}

template <class T>
Result<void> BatchLeastSquares::replace_and_reset(T BatchLeastSquares::*field, T value) {
    // After the swap the field holds the new value and `value` holds the old one, so the second
    // swap restores the old value exactly. A successful reset lets the old value die with the
    // local.
    std::swap(this->*field, value);
    if (auto reseeded = reset(); !reseeded) {
        std::swap(this->*field, value);
        return reseeded;
    }
    return {};
}

// Each setter takes its value by value and passes it on to replace_and_reset.
Result<void> BatchLeastSquares::set_observations(std::vector<Observation> value) {
    return replace_and_reset(&BatchLeastSquares::observations, std::move(value));
}

Result<void> BatchLeastSquares::set_a_priori(Satellite value) {
    return replace_and_reset(&BatchLeastSquares::a_priori, std::move(value));
}

Result<void> BatchLeastSquares::set_output_type(KeplerianType value) {
    return replace_and_reset(&BatchLeastSquares::output_type, value);
}

Result<void> BatchLeastSquares::set_estimate_drag(bool value) {
    return replace_and_reset(&BatchLeastSquares::estimate_drag, value);
}

Result<void> BatchLeastSquares::set_estimate_srp(bool value) {
    return replace_and_reset(&BatchLeastSquares::estimate_srp, value);
}

void BatchLeastSquares::run_measurement_phase() {
    // Concatenates each observation's block and records its length. For example, blocks of 2 and 3
    // values give 5 measurements with sizes {2, 3}, from which later phases derive offsets {0, 2}.
    std::vector<double> values, value_weights;
    std::vector<std::size_t> sizes;
    sizes.reserve(observations.size());
    for (const Observation& o : observations) {
        auto [block, block_weights] = o.get_measurements_and_weights();
        values.insert(values.end(), block.begin(), block.end());
        value_weights.insert(value_weights.end(), block_weights.begin(), block_weights.end());
        sizes.push_back(block.size());
    }
    measurements = std::move(values);
    weights = std::move(value_weights);
    measurement_sizes = std::move(sizes);
}

Result<void> BatchLeastSquares::compute_predicted_measurements(std::size_t index, const Observation& observation,
                                                               std::vector<double>& predictions, bool trace) const {
    const auto about = [&] {
        return "idx=" + std::to_string(index) + " ob_id=" + observation.id + " sat_id=" + current_estimate.id;
    };
    if (trace) diagnostics::write_line(trace_prefix() + "predicted start " + about());
    const Result<void> predicted =
        saal_bls_lock().run([&] { return observation.get_predicted_measurements(current_estimate, predictions); });
    if (trace)
        diagnostics::write_line(trace_prefix() + "predicted end " + about() + " ok=" + (predicted ? "true" : "false"));
    return predicted;
}

Result<void> BatchLeastSquares::run_predicted_phase(diagnostics::SwitchReader read_switch, bool timing) {
    const diagnostics::PhaseTimer timer(timing);
    if (!measurements) return fail(kMissingMeasurements);
    if (!measurement_sizes) return fail(kMissingSizes);
    const std::size_t n = observations.size();
    const std::size_t m = measurements->size();
    // Lists are rebuilt only when the observation count changed; capacity is reserved per
    // observation from its measured block length.
    if (!observation_predictions || observation_predictions->size() != n) {
        std::vector<std::vector<double>> lists(n);
        for (std::size_t i = 0; i < n; ++i) lists[i].reserve((*measurement_sizes)[i]);
        observation_predictions = std::move(lists);
    }
    // Zero-filled on first use and reused across iterations while its length still matches m.
    if (!predicted_measurements || predicted_measurements->size() != m)
        predicted_measurements = std::vector<double>(m, 0.0);

    const bool trace = read_switch(diagnostics::kTraceSwitch);
    std::vector<std::vector<double>>& lists = *observation_predictions;
    // Item i writes only lists[i], so no two pool items share output.
    const auto results = pool::map(
        n, [&](std::size_t i) { return compute_predicted_measurements(i, observations[i], lists[i], trace); });
    // Any failed prediction aborts the phase before packing, leaving the packed predictions from
    // the previous iteration in place.
    if (auto failed = first_failure(results); !failed) return failed;

    // Packed by the predicted lists' own lengths: an observation predicting a value it does not measure
    // overflows the measurements.
    std::vector<double>& predicted = *predicted_measurements;
    std::size_t offset = 0;
    for (const std::vector<double>& list : lists) {
        // With sizes {2, 3} (m = 5) and predicted lengths 2 and 4, the second list would end at 6
        // > 5 and is refused.
        if (offset + list.size() > m) return fail(kLengthMismatch);
        std::copy(list.begin(), list.end(), predicted.begin() + static_cast<std::ptrdiff_t>(offset));
        offset += list.size();
    }
    timer.report("predicted_measurements");
    return {};
}

// One forward-difference column: each observation's prediction from the perturbed copy, minus the
// nominal block, wrapped, then divided by the step. A nominal 10.00 against a perturbed 10.02 with
// step 0.01 gives 2.0. `predictions` is reused across the observations of this column only.
Result<void> BatchLeastSquares::compute_jacobian_column(std::size_t column, std::vector<double>& values,
                                                        const PerturbedSatellite& perturbed,
                                                        const std::vector<std::size_t>& offsets, bool trace) const {
    const std::string& sat_id = perturbed.satellite.id;
    const std::string col = "col=" + std::to_string(column);
    if (trace)
        diagnostics::write_line(trace_prefix() + "jacobian start " + col + " sat_id=" + sat_id +
                                " epsilon=" + display_number(perturbed.step));
    const std::vector<std::size_t>& sizes = *measurement_sizes;
    const std::vector<double>& nominal = *predicted_measurements;
    std::vector<double> predictions;
    for (std::size_t i = 0; i < observations.size(); ++i) {
        const Observation& o = observations[i];
        const Result<void> predicted =
            saal_bls_lock().run([&] { return o.get_predicted_measurements(perturbed.satellite, predictions); });
        if (!predicted) {
            if (trace)
                diagnostics::write_line(trace_prefix() + "jacobian err " + col + " ob_id=" + o.id +
                                        " sat_id=" + sat_id);
            return predicted;
        }
        // The nominal predictions of this observation measured as many values: the predicted phase refuses
        // an observation predicting values it does not measure.
        if (predictions.size() < sizes[i]) internal_failure("Perturbed prediction shorter than its measurements");
        const std::span<double> block(values.data() + offsets[i], sizes[i]);
        // Only the first sizes[i] predicted values are used; each observation's block starts at
        // its offset in the column.
        for (std::size_t k = 0; k < sizes[i]; ++k) block[k] = predictions[k] - nominal[offsets[i] + k];
        // Near 0°/360° the perturbed right ascension may fall on the other side of the cut, a whole turn away.
        wrap_block_differences(block);
        // Divided after wrapping, so a whole-turn jump is removed before it is scaled by 1/step.
        for (double& difference : block) difference /= perturbed.step;
    }
    if (trace) diagnostics::write_line(trace_prefix() + "jacobian end " + col + " sat_id=" + sat_id);
    return {};
}

Result<void> BatchLeastSquares::run_jacobian_phase(diagnostics::SwitchReader read_switch, bool timing) {
    const diagnostics::PhaseTimer timer(timing);
    if (!measurements) return fail(kMissingMeasurements);
    if (!measurement_sizes) return fail(kMissingSizes);
    if (!predicted_measurements) return fail(kMissingPredicted);
    const auto m = static_cast<Eigen::Index>(measurements->size());
    const std::size_t p = parameter_count();
    // A matrix of the right shape is reused and zeroed; any other shape is reallocated.
    if (jacobians && jacobians->rows() == m && jacobians->cols() == static_cast<Eigen::Index>(p))
        jacobians->setZero();
    else
        jacobians = Eigen::MatrixXd::Zero(m, static_cast<Eigen::Index>(p));

    auto perturbed = current_estimate.get_perturbed_satellites(estimate_drag, estimate_srp);
    if (!perturbed) return perturbed.failure();
    // There must be exactly one perturbed copy per unknown, in column order.
    if (perturbed->size() != p) return fail("Perturbed satellite count mismatch");
    std::vector<std::size_t> offsets;
    offsets.reserve(measurement_sizes->size());
    std::size_t total = 0;
    // Prefix sums of the block lengths: sizes {2, 3} give offsets {0, 2} and a total of 5.
    for (std::size_t size : *measurement_sizes) {
        offsets.push_back(total);
        total += size;
    }
    if (total != predicted_measurements->size()) return fail(kLengthMismatch);

    // Each column gets its own vector so pool items write disjoint memory. The columns are copied
    // into the matrix on the calling thread only after all of them succeed.
    std::vector<std::vector<double>> columns(p, std::vector<double>(static_cast<std::size_t>(m), 0.0));
    const bool trace = read_switch(diagnostics::kTraceSwitch);
    const auto results = pool::map(
        p, [&](std::size_t c) { return compute_jacobian_column(c, columns[c], (*perturbed)[c], offsets, trace); });
    if (auto failed = first_failure(results); !failed) return failed;
    for (std::size_t c = 0; c < p; ++c)
        jacobians->col(static_cast<Eigen::Index>(c)) = Eigen::Map<const Eigen::VectorXd>(columns[c].data(), m);
    timer.report("jacobians");
    return {};
}

Result<void> BatchLeastSquares::apply_eccentricity_constraint(Eigen::MatrixXd& n, Eigen::VectorXd& b) const {
    if (!current_estimate.keplerian_state) return fail("Missing current keplerian state");
    // The a priori is moved to the estimate's epoch, so both element sets are compared at the same
    // time.
    auto prior = a_priori.clone_at_epoch(current_estimate.keplerian_state->epoch);
    if (!prior) return prior.failure();
    if (!prior->keplerian_state) return fail("Missing a priori keplerian state");
    const EquinoctialElements estimate = to_equinoctial(current_estimate.keplerian_state->elements);
    const EquinoctialElements target = to_equinoctial(prior->keplerian_state->elements);
    // Only called when `constrained`, which has already checked that the weight is present and
    // greater than zero.
    const double w = *eccentricity_constraint_weight;
    // Acts as a pseudo-observation of weight w on the first two unknowns. For example, w = 100,
    // target a_f 0.0010 and estimate 0.0012 give n(0,0) += 100 and b(0) += −0.02.
    for (Eigen::Index k = 0; k < 2; ++k) {  // a_f and a_g
        n(k, k) += w;
        b(k) += w * (target.values[static_cast<std::size_t>(k)] - estimate.values[static_cast<std::size_t>(k)]);
    }
    return {};
}

Result<void> BatchLeastSquares::solve(diagnostics::SwitchReader read_switch) {
    // Cleared first so caches from an earlier solve, or fields written directly, cannot leak into
    // this one.
    clear_run_state();
    if (observations.empty()) return fail("No observations to fit");
    const std::size_t p = parameter_count();
    const bool constrained = eccentricity_constraint_weight && *eccentricity_constraint_weight > 0.0;
    // With fewer equations than unknowns the normal matrix is singular; the constraint adds two equations.
    if (const std::size_t m = measurement_count(observations); m + (constrained ? 2 : 0) < p)
        return fail("Not enough measurements to fit " + std::to_string(p) + " parameters: " + std::to_string(m));

    // The estimate is replaced only if re-epoching succeeds.
    auto re_epoched = current_estimate.clone_at_epoch(reference_epoch(observations));
    if (!re_epoched) return re_epoched.failure();
    current_estimate = std::move(re_epoched).value();

    // A max_iterations of 0 runs nothing and returns success without convergence.
    for (std::size_t k = 1; k <= max_iterations; ++k) {
        iteration_count = k;
        const bool timing = read_switch(diagnostics::kTimingSwitch);
        const diagnostics::PhaseTimer iteration_timer(timing);
        // Built only in the first iteration, because the observations do not change during a
        // solve.
        if (!measurements || !weights || !measurement_sizes) run_measurement_phase();
        if (auto predicted = run_predicted_phase(read_switch, timing); !predicted) return predicted;
        if (auto differentiated = run_jacobian_phase(read_switch, timing); !differentiated) return differentiated;

        if (!measurements) return fail(kMissingMeasurements);
        if (!predicted_measurements) return fail(kMissingPredicted);
        if (!measurement_sizes) return fail(kMissingSizes);
        const std::size_t m = measurements->size();
        std::vector<double> residuals(m);
        for (std::size_t i = 0; i < m; ++i) residuals[i] = (*measurements)[i] - (*predicted_measurements)[i];
        std::size_t offset = 0;
        for (std::size_t size : *measurement_sizes) {
            // Wrapping works one observation's block at a time, using the block lengths recorded
            // by the measurement phase.
            wrap_block_differences({residuals.data() + offset, size});
            offset += size;
        }

        const diagnostics::PhaseTimer normal_timer(timing);
        if (!weights) return fail(kMissingWeights);
        if (!jacobians) return fail(kMissingJacobians);
        NormalEquations equations = NormalEquations::accumulate(*jacobians, *weights, residuals);
        if (constrained)
            if (auto pulled = apply_eccentricity_constraint(equations.n, equations.b); !pulled) return pulled;
        normal_timer.report("normal_equations");

        // Root of the weighted square sum over m: a sum of 50 with m = 8 gives 2.5.
        const double rms = std::sqrt(equations.weighted_square_sum / static_cast<double>(m));
        log::debug(kTarget, [&] {
            return "BLS iteration " + std::to_string(k) + " has " + fixed_number(rms, 3) + " weighted RMS";
        });
        // For example, 1.2345 then 1.2340 differ by 0.0005 and count as converged. This
        // iteration's correction is still applied before returning.
        if (weighted_rms && std::abs(rms - *weighted_rms) < kConvergence) converged = true;
        weighted_rms = rms;

        const diagnostics::PhaseTimer solve_timer(timing);
        const std::optional<Eigen::VectorXd> x = equations.solve();
        // An empty solution from equations.solve leaves delta_x absent, which fails the solve
        // below.
        delta_x = x ? std::optional(std::vector<double>(x->begin(), x->end())) : std::nullopt;
        solve_timer.report("solve");
        if (!delta_x) return fail("Unable to compute delta_x");
        iteration_timer.report("iteration_total");

        // Uses the same drag and SRP flags that sized the Jacobian, so the correction vector's
        // layout matches the unknowns.
        auto corrected = current_estimate.with_state_correction(*delta_x, estimate_drag, estimate_srp);
        if (!corrected) return corrected.failure();
        current_estimate = std::move(corrected).value();
        if (converged) {
            log::debug(kTarget, [&] { return converged_message(k, get_rms()); });
            return {};
        }
    }
    // Running out of iterations still succeeds, with `converged` left false.
    return {};
}

std::vector<EpochResidual> BatchLeastSquares::get_residuals() const {
    std::vector<EpochResidual> residuals;
    residuals.reserve(observations.size());
    for (const Observation& o : observations) {
        // The element set itself, not a cached ephemeris.
        const auto state = current_estimate.get_state_at_epoch(o.epoch);
        // A single failed propagation empties the whole list; get_rms and get_covariance treat
        // that as no result.
        if (!state) return {};
        residuals.emplace_back(o.epoch, o.get_residual_with_state(*state));
    }
    return residuals;
}

std::optional<double> BatchLeastSquares::get_rms() const {
    const std::vector<EpochResidual> residuals = get_residuals();
    // Empty residuals with observations present give none; with no observations both sizes are
    // zero and the division below is reached.
    if (residuals.size() != observations.size()) return std::nullopt;
    double sum = 0.0;
    // Only the range component enters this RMS.
    for (const auto& [epoch, r] : residuals) sum += r.range * r.range;
    // Without observations 0/0: NaN.
    return std::sqrt(sum / static_cast<double>(residuals.size()));
}

std::optional<Covariance> BatchLeastSquares::get_covariance() const {
    const std::vector<EpochResidual> residuals = get_residuals();
    if (residuals.empty()) return std::nullopt;
    const auto n = static_cast<Eigen::Index>(residuals.size());
    // One row per observation, six residual components per row.
    Eigen::Matrix<double, Eigen::Dynamic, Covariance::kSize> a(n, Covariance::kSize);
    for (Eigen::Index i = 0; i < n; ++i) {
        const ObservationResidual& r = residuals[static_cast<std::size_t>(i)].second;
        a.row(i) << r.radial, r.in_track, r.cross_track, r.radial_velocity, r.in_track_velocity, r.cross_track_velocity;
    }
    const Eigen::Matrix<double, Covariance::kSize, Covariance::kSize> moment =
        (a.transpose() * a) / static_cast<double>(n);
    Covariance covariance;
    // The moment is symmetric, so the storage order of covariance.matrix does not change the
    // values written.
    Eigen::Map<Eigen::Matrix<double, Covariance::kSize, Covariance::kSize>>(covariance.matrix.data()) = moment;
    covariance.covariance_type = CovarianceType::Relative;
    return covariance;
}

std::string converged_message(std::size_t iterations, std::optional<double> range_rms) {
    return "BLS converged in " + std::to_string(iterations) + " iterations with " +
           fixed_number(range_rms.value_or(std::nan("")), 3) + " RMS";
}

}  // namespace orvantis
