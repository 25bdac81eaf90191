/*
 * Tests the batch least-squares orbit fitter: building and resetting the a priori estimate,
 * choosing the solve epoch, convergence, refusals, the parallel prediction and Jacobian phases,
 * diagnostic switches, and the RMS, covariance and residual queries. Observations are simulated
 * from a drag-free element set. A second set with drag supplies epochs that propagation cannot
 * reach, so the error paths can be hit. Every solve receives &Switches::read, so the static flags
 * in Switches decide whether timing and trace lines are written. Tests capture stderr and count or
 * match those lines with regular expressions.
 */
#include "estimation/batch_least_squares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "../support/orbits.h"
#include "common/internal_failure.h"

namespace {

using namespace orvantis;
using orvantis::testing::leo;

// The common epoch in days of every element set and simulated observation; kMinute is one minute
// in days, so 10.0 * kMinute * k steps back ten minutes per observation.
constexpr double kStart = 21450.0;
constexpr double kMinute = 1.0 / 1440.0;

// A drag-free set, and one whose drag makes SGP4 give up five days before its epoch.
TLE truth() { return leo("truth", kStart, 7000.0, 0.01, 51.6, 10.0, 20.0, 30.0); }
// A lower, nearly circular mean Kozai state with a nonzero drag coefficient. Placeholder
// observations five days back give epochs it cannot be propagated to.
TLE decaying() {
    KeplerianState state{
        {6778.0, 0.001, 51.6, 10.0, 20.0, 30.0}, Epoch{kStart}, KeplerianType::MeanKozaiGP, ReferenceFrame::TEME};
    ForceProperties forces;
    forces.drag_coefficient = 2.0;
    return expect_ok(TLE::make("decaying", 90001, std::nullopt, Classification::Unclassified, "", state, forces));
}

// Observations of the set from the ground beneath it, every ten minutes back from its epoch, newest first.
std::vector<Observation> simulated(const TLE& tle, int count) {
    // obs[0] is at kStart, so the latest observation epoch is always kStart; with count 12 the
    // oldest is 110 minutes earlier.
    std::vector<Observation> obs;
    for (int k = 0; k < count; ++k)
        obs.push_back(expect_ok(get_observation_at_epoch(tle, Epoch{kStart - 10.0 * kMinute * k})));
    return obs;
}

// Observations are taken by value and moved into make; the a priori is converted with
// Satellite::from_tle.
BatchLeastSquares solver(std::vector<Observation> obs, const TLE& a_priori) {
    return expect_ok(BatchLeastSquares::make(std::move(obs), Satellite::from_tle(a_priori)));
}

// Any right ascension and declination, seen at `epoch` from a point of the x axis.
Observation placeholder_at(double epoch) {
    // Tests vary only the epoch, to place an observation where propagation fails; the fixed angles
    // just make it a valid angle-only observation.
    return Observation::make(Sensor::make(0.01), Epoch{epoch}, TopocentricElements::from_angles(10.0, 20.0),
                             CartesianVector{7000.0, 0.0, 0.0});
}

// Reads switches from these flags instead of the environment, and records every read.
struct Switches {
    // The statics are shared by every test in the binary and nothing restores them, so a test that
    // depends on them builds a Switches first.
    static inline bool timing = false;
    static inline bool trace = false;
    static inline std::vector<std::string> reads;
    static bool read(const char* name) {
        reads.emplace_back(name);
        // Any name other than the timing switch returns the trace flag.
        return std::string(name) == bls_diagnostics::kTimingSwitch ? timing : trace;
    }
    // Construction overwrites both flags and empties the read log; there is no destructor, so the
    // values outlive the object.
    explicit Switches(bool timing_on, bool trace_on) {
        timing = timing_on;
        trace = trace_on;
        reads.clear();
    }
};

// Counts non-overlapping matches by measuring the distance from the first sregex_iterator to the
// default end iterator; the pattern is compiled anew on each call.
std::size_t count(const std::string& text, const std::string& pattern) {
    const std::regex re(pattern);
    return static_cast<std::size_t>(std::distance(std::sregex_iterator(text.begin(), text.end(), re), {}));
}

TEST(BatchLeastSquares, MakeCopiesTheAPrioriAndRefusesWhatCannotBeFitted) {
    const Satellite a = Satellite::from_tle(truth());
    const BatchLeastSquares bls = expect_ok(BatchLeastSquares::make(simulated(truth(), 3), a));
    // The a priori becomes the current estimate as it is, so the ids match.
    EXPECT_EQ(bls.current_estimate.id, a.id);  // no reset runs
    EXPECT_EQ(bls.output_type, KeplerianType::MeanKozaiGP);
    EXPECT_EQ(bls.max_iterations, 20u);
    EXPECT_EQ(bls.parameter_count(), 6u);
    // All four optional results start empty.
    EXPECT_FALSE(bls.weighted_rms || bls.eccentricity_constraint_weight || bls.measurements || bls.jacobians);

    // The missing Keplerian state is reported before the osculating type is checked, and even with
    // no observations.
    EXPECT_EQ(BatchLeastSquares::make({}, Satellite::make()).error(), "The a priori satellite has no Keplerian state");
    Satellite osculating = a;
    osculating.keplerian_state->keplerian_type = KeplerianType::Osculating;
    EXPECT_EQ(BatchLeastSquares::make({}, osculating).error(),
              "Cannot fit osculating elements: the output type must be a mean element type");
}

TEST(BatchLeastSquares, ResetSeedsTheEstimatedCoefficients) {
    // type, drag and srp are the requested settings; the two coefficients are the expected seeds
    // after reset; srp_after is whether SRP is still estimated.
    struct Case {
        KeplerianType type;
        bool drag, srp;
        double srp_coefficient, drag_coefficient;
        bool srp_after;
    };
    const Case cases[] = {
        {KeplerianType::MeanKozaiGP, false, true, 0.03, 0.0, false},  // seeded, then no longer estimated
        {KeplerianType::MeanBrouwerGP, true, true, 0.03, 0.01, false},
        {KeplerianType::MeanBrouwerXP, true, true, 0.03, 0.01, true},
        {KeplerianType::MeanBrouwerXP, false, false, 0.0, 0.0, false},
    };
    for (const Case& c : cases) {
        Satellite a = Satellite::from_tle(truth());
        // A zero SRP coefficient and a mass of 3 make the seeded values distinguishable from the a
        // priori's.
        a.force_properties.srp_coefficient = 0.0;
        a.force_properties.mass = 3.0;
        BatchLeastSquares bls = expect_ok(BatchLeastSquares::make(simulated(truth(), 3), a));
        // A nonzero count shows that reset zeroes it.
        bls.iteration_count = 5;
        bls.output_type = c.type;
        bls.estimate_drag = c.drag;
        bls.estimate_srp = c.srp;
        ASSERT_TRUE(bls.reset().ok());
        const Satellite& e = bls.current_estimate;
        EXPECT_NE(e.id, a.id);
        EXPECT_EQ(e.name, a.name);
        EXPECT_EQ(e.norad_id, a.norad_id);
        EXPECT_EQ(e.keplerian_state->keplerian_type, c.type);
        EXPECT_EQ(e.propagator->tle()->keplerian_state.keplerian_type, c.type);
        EXPECT_EQ(e.keplerian_state->elements.semi_major_axis, a.keplerian_state->elements.semi_major_axis);
        EXPECT_EQ(e.force_properties.srp_coefficient, c.srp_coefficient);
        EXPECT_EQ(e.force_properties.drag_coefficient, c.drag_coefficient);
        // The mass follows the requested flags rather than srp_after: it is set to 1 whenever
        // either coefficient was asked for.
        EXPECT_EQ(e.force_properties.mass, c.srp || c.drag ? 1.0 : 3.0);
        EXPECT_EQ(bls.estimate_srp, c.srp_after);
        // The bools add as 0 or 1 to the six element parameters.
        EXPECT_EQ(bls.parameter_count(), 6u + c.drag + c.srp_after);
        EXPECT_EQ(bls.iteration_count, 0u);
    }
}

// The library refuses the element set: the record keeps its estimate, its run state and the old value.
TEST(BatchLeastSquares, ARefusedResetChangesNothing) {
    BatchLeastSquares bls = solver(simulated(truth(), 3), truth());
    bls.iteration_count = 4;
    const std::string id = bls.current_estimate.id;
    Satellite hyperbolic = Satellite::from_tle(truth());
    // An eccentricity of 1.5 is rejected when the library initialises the set.
    hyperbolic.keplerian_state->elements.eccentricity = 1.5;

    const auto refused = bls.set_a_priori(hyperbolic);
    ASSERT_FALSE(refused.ok());
    // rfind with position 0 returns 0 only when the error starts with the prefix, so this is a
    // starts-with check.
    EXPECT_EQ(refused.error().rfind("Sgp4InitSat: ", 0), 0u) << refused.error();  // the library's text
    // The refused set_a_priori left the stored a priori at its old eccentricity.
    EXPECT_EQ(bls.a_priori.keplerian_state->elements.eccentricity, 0.01);
    EXPECT_EQ(bls.current_estimate.id, id);
    EXPECT_EQ(bls.iteration_count, 4u);

    bls.a_priori = hyperbolic;  // written directly: the reset itself refuses
    EXPECT_EQ(bls.reset().error().rfind("Sgp4InitSat: ", 0), 0u);
    EXPECT_EQ(bls.current_estimate.id, id);
    bls.a_priori = Satellite::make();
    // reset reports the same error as check_a_priori and leaves the estimate untouched.
    EXPECT_EQ(bls.reset().error(), BatchLeastSquares::check_a_priori(bls.a_priori).error());
    EXPECT_EQ(bls.current_estimate.id, id);

    bls.a_priori = Satellite::from_tle(truth());
    // A refused output type is not stored; an accepted one runs a reset, giving a new id and a
    // zero count.
    EXPECT_FALSE(bls.set_output_type(KeplerianType::Osculating).ok());
    EXPECT_EQ(bls.output_type, KeplerianType::MeanKozaiGP);
    ASSERT_TRUE(bls.set_output_type(KeplerianType::MeanBrouwerXP).ok());
    EXPECT_NE(bls.current_estimate.id, id);
    EXPECT_EQ(bls.iteration_count, 0u);
}

TEST(BatchLeastSquares, TheSolveStartsFromTheLatestObservationEpoch) {
    BatchLeastSquares bls = solver(simulated(truth(), 12), truth());
    // With no iterations, solve only moves the estimate to the latest observation epoch and clears
    // the results; weighted_rms is preset to show that it is cleared.
    bls.max_iterations = 0;
    bls.weighted_rms = 1.0;
    ASSERT_TRUE(bls.solve(&Switches::read).ok());
    EXPECT_EQ(bls.current_estimate.keplerian_state->epoch, Epoch{kStart});
    EXPECT_EQ(bls.iteration_count, 0u);
    EXPECT_FALSE(bls.converged || bls.weighted_rms || bls.measurements);

    // Within 1e-10 day of the latest, the later one in the list wins, with its time system.
    std::vector<Observation> obs = simulated(truth(), 3);
    obs.push_back(obs.front());
    // The copy of the newest observation is 5e-11 day earlier, within 1e-10 of kStart, and later
    // in the list, so its epoch, including TAI, is chosen.
    obs.back().epoch = Epoch{kStart - 5e-11, TimeSystem::TAI};
    bls = solver(obs, truth());
    bls.max_iterations = 0;
    ASSERT_TRUE(bls.solve(&Switches::read).ok());
    EXPECT_EQ(bls.current_estimate.keplerian_state->epoch, (Epoch{kStart - 5e-11, TimeSystem::TAI}));
}

TEST(BatchLeastSquares, AnUnchangedOrbitConvergesInTheSecondIteration) {
    // The a priori is the set that produced the observations, so the residuals are near zero from
    // the start.
    BatchLeastSquares bls = solver(simulated(truth(), 12), truth());
    bls.max_iterations = 1;
    ASSERT_TRUE(bls.solve(&Switches::read).ok());
    EXPECT_FALSE(bls.converged);  // never in the first iteration
    EXPECT_EQ(bls.iteration_count, 1u);
    EXPECT_LT(*bls.weighted_rms, 1e-6);
    ASSERT_TRUE(bls.delta_x);
    EXPECT_EQ(bls.delta_x->size(), 6u);

    // A second solve goes on from the first one's estimate and counts anew.
    const Epoch estimate_epoch = bls.current_estimate.keplerian_state->epoch;
    bls.max_iterations = 20;
    ASSERT_TRUE(bls.solve(&Switches::read).ok());
    EXPECT_TRUE(bls.converged);
    EXPECT_EQ(bls.iteration_count, 2u);
    EXPECT_EQ(bls.current_estimate.keplerian_state->epoch, estimate_epoch);
    EXPECT_LT(*bls.get_rms(), 1e-6);
    // Twelve angle-only observations give two measurements each, 24 in all.
    EXPECT_EQ(bls.measurements->size(), 24u);
    EXPECT_EQ(*bls.measurement_sizes, std::vector<std::size_t>(12, 2));
}

TEST(BatchLeastSquares, RefusalsBeforeTheFirstIterationLeaveTheEstimate) {
    BatchLeastSquares bls = solver({}, truth());
    const Epoch before = bls.current_estimate.keplerian_state->epoch;
    EXPECT_EQ(bls.solve(&Switches::read).error(), "No observations to fit");

    bls = solver(simulated(truth(), 3), truth());
    ASSERT_TRUE(bls.set_estimate_drag(true).ok());
    const std::string id = bls.current_estimate.id;
    // With drag on there are 7 parameters, but 3 observations give only 6 measurements.
    EXPECT_EQ(bls.solve(&Switches::read).error(), "Not enough measurements to fit 7 parameters: 6");
    EXPECT_EQ(bls.current_estimate.id, id);
    EXPECT_EQ(bls.current_estimate.keplerian_state->epoch, before);
    EXPECT_EQ(bls.iteration_count, 0u);
    // The eccentricity constraint adds two equations, only when it is on.
    bls.eccentricity_constraint_weight = 0.0;
    EXPECT_FALSE(bls.solve(&Switches::read).ok());
    bls.eccentricity_constraint_weight = 1.0;
    bls.max_iterations = 1;
    // Weight 1 adds two equations, 6 + 2 = 8 ≥ 7, so one iteration runs.
    EXPECT_TRUE(bls.solve(&Switches::read).ok());
}

// Every prediction runs; the first failure in observation order is the one reported.
TEST(BatchLeastSquaresThreads, TheFirstFailingObservationIsReported) {
    std::vector<Observation> obs = simulated(decaying(), 10);
    // Observations 3 and 7 become placeholders five days back, and a minute further, which the
    // decaying set cannot reach, as the next two assertions confirm.
    obs[3] = placeholder_at(kStart - 5.0);
    obs[7] = placeholder_at(kStart - 5.0 - kMinute);
    BatchLeastSquares bls = solver(obs, decaying());
    const Satellite start = expect_ok(bls.current_estimate.clone_at_epoch(Epoch{kStart}));
    ASSERT_FALSE(start.get_state_at_epoch(obs[3].epoch));
    ASSERT_FALSE(start.get_state_at_epoch(obs[7].epoch));

    const Switches switches(true, true);
    ::testing::internal::CaptureStderr();
    const auto failed = bls.solve(&Switches::read);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(failed.ok());
    // Index 3 is named although both fail and the predictions run in parallel, so the report
    // follows observation order, not completion order.
    EXPECT_EQ(
        failed.error().rfind("Error propagating satellite " + start.id + " to " + obs[3].epoch.to_iso() + ": ", 0), 0u)
        << failed.error();
    // All ten predictions start (\\d matches indexes 0 to 9), eight end ok, and each failing index
    // ends once with ok=false.
    EXPECT_EQ(count(err, "BLS predicted start idx=\\d ob_id="), 10u);
    EXPECT_EQ(count(err, "BLS predicted end idx=\\d ob_id=\\S+ sat_id=" + start.id + " ok=true\n"), 8u);
    EXPECT_EQ(count(err, "BLS predicted end idx=3 ob_id=" + obs[3].id + " sat_id=\\S+ ok=false\n"), 1u);
    EXPECT_EQ(count(err, "BLS predicted end idx=7 ob_id=" + obs[7].id + " sat_id=\\S+ ok=false\n"), 1u);
    EXPECT_EQ(count(err, "jacobian|BLS timing"), 0u);  // a failed phase writes no timing line
    // The failed iteration still counts.
    EXPECT_EQ(bls.iteration_count, 1u);
}

// Bisects for an epoch before `good` (which the satellite reaches) where the satellite just fails.
double last_reachable(const Satellite& s, double good, double bad) {
    // good stays reachable and bad unreachable; 80 halvings of a five-day interval shrink it far
    // below double resolution, so good ends at the earliest epoch found reachable.
    for (int k = 0; k < 80; ++k) {
        const double mid = 0.5 * (good + bad);
        (s.get_state_at_epoch(Epoch{mid}) ? good : bad) = mid;
    }
    return good;
}

TEST(BatchLeastSquaresThreads, AFailedJacobianColumnEndsTheIterationAfterItsPredictions) {
    std::vector<Observation> obs = simulated(decaying(), 10);
    BatchLeastSquares bls = solver(obs, decaying());
    bls.estimate_drag = true;
    const Satellite start = expect_ok(bls.current_estimate.clone_at_epoch(Epoch{kStart}));
    // An epoch the estimate reaches and one of its perturbed copies does not.
    const double nominal = last_reachable(start, kStart, kStart - 5.0);
    std::optional<double> epoch;
    std::size_t column = 0;
    const auto copies = expect_ok(start.get_perturbed_satellites(true, false));
    for (std::size_t c = 0; c < copies.size() && !epoch; ++c) {
        const double reach = last_reachable(copies[c].satellite, kStart, kStart - 5.0);
        if (reach > nominal + 1e-6) epoch = 0.5 * (reach + nominal), column = c;
    }
    ASSERT_TRUE(epoch);
    obs[4] = placeholder_at(*epoch);
    // Written directly, so no reset runs and the directly set estimate_drag gives 7 Jacobian
    // columns.
    bls.observations = obs;

    const Switches switches(true, true);
    ::testing::internal::CaptureStderr();
    const auto failed = bls.solve(&Switches::read);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().rfind("Error propagating satellite ", 0), 0u) << failed.error();
    EXPECT_EQ(count(err, "BLS timing: "), 1u);
    // Only the prediction phase finished, so its timing line is the only one; the failed Jacobian
    // phase writes none.
    EXPECT_EQ(count(err, "BLS timing: predicted_measurements \\d+\\.\\d{3}(s|ms|µs|ns)\n"), 1u);
    EXPECT_EQ(count(err, "BLS jacobian start col=\\d sat_id=\\S+ epsilon=0\\.(000001|00000001|0001)\n"), 7u);
    EXPECT_GE(count(err, "BLS jacobian err col=" + std::to_string(column) + " ob_id=" + obs[4].id + " sat_id="), 1u);
    // All seven columns start, but at least one ends in error, so at most six end lines appear.
    EXPECT_LE(count(err, "BLS jacobian end "), 6u);
    EXPECT_EQ(bls.iteration_count, 1u);
}

TEST(BatchLeastSquares, SwitchesAreReadOncePerIterationAndBeforeEachParallelPhase) {
    BatchLeastSquares bls = solver(simulated(truth(), 6), truth());
    const Switches switches(false, false);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(bls.solve(&Switches::read).ok());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // One iteration reads the timing switch once and the trace switch twice, before each parallel
    // phase.
    const std::vector<std::string> iteration = {"ORVANTIS_BLS_TIMING", "ORVANTIS_BLS_TRACE", "ORVANTIS_BLS_TRACE"};
    std::vector<std::string> expected;
    for (std::size_t k = 0; k < bls.iteration_count; ++k)
        expected.insert(expected.end(), iteration.begin(), iteration.end());
    EXPECT_EQ(Switches::reads, expected);

    // All five timing lines of an iteration, in order.
    const Switches timing(true, false);
    ::testing::internal::CaptureStderr();
    // regex_match must cover the whole capture, so the two iterations of this solve write exactly
    // these ten timing lines and nothing else.
    ASSERT_TRUE(bls.solve(&Switches::read).ok());
    const std::string err = ::testing::internal::GetCapturedStderr();
    // A duration with three decimals and a unit.
    const std::string d = " \\d+\\.\\d{3}(s|ms|µs|ns)\n";
    const std::string one = "BLS timing: predicted_measurements" + d + "BLS timing: jacobians" + d +
                            "BLS timing: normal_equations" + d + "BLS timing: solve" + d +
                            "BLS timing: iteration_total" + d;
    EXPECT_TRUE(std::regex_match(err, std::regex("(" + one + "){2}"))) << err;
}

TEST(BatchLeastSquares, AnObservationPredictingMoreThanItMeasuresIsRefused) {
    std::vector<Observation> obs = simulated(truth(), 6);
    // A range on an observation whose sensor measures only angles makes its prediction longer than
    // its measurements.
    obs[2].observed_teme_topocentric.range = 1000.0;  // its sensor has no range noise
    BatchLeastSquares bls = solver(obs, truth());
    EXPECT_EQ(bls.solve(&Switches::read).error(), "Predicted measurement length mismatch");
    EXPECT_EQ(bls.iteration_count, 1u);
    // Six observations give 12 measurements, built before the predictions are compared.
    EXPECT_EQ(bls.measurements->size(), 12u);
}

// The predicted values of `satellite` for every observation, in measurement order.
std::vector<double> predictions(const std::vector<Observation>& obs, const Satellite& satellite) {
    // Each observation fills one; appending in order makes index i match row i of the Jacobian.
    std::vector<double> all, one;
    for (const Observation& o : obs) {
        expect_ok(o.get_predicted_measurements(satellite, one));
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

// Against central differences of corrected copies, with an observation that sees the estimate right on the
// 0°/360° cut of right ascension: its forward differences cross the cut in some columns.
TEST(BatchLeastSquares, TheJacobianMatchesCentralDifferencesAlsoAcrossTheCut) {
    std::vector<Observation> obs = simulated(truth(), 12);
    BatchLeastSquares bls = solver(obs, truth());
    bls.estimate_drag = true;
    // estimate_drag was set directly, so a reset is needed to seed the drag coefficient and add
    // the seventh column.
    ASSERT_TRUE(bls.reset().ok());
    const Satellite start = expect_ok(bls.current_estimate.clone_at_epoch(Epoch{kStart}));
    const Epoch at{kStart - 0.05};
    const CartesianVector r = start.get_state_at_epoch(at)->position;
    const double alpha = -1e-9 * kRadiansPerDegree;  // just below 360°
    // The observer sits 1000 km from the satellite opposite the direction alpha, so the satellite
    // is seen at a right ascension just below 360°.
    const CartesianVector observer{r.x - 1000.0 * std::cos(alpha), r.y - 1000.0 * std::sin(alpha), r.z};
    obs.push_back(
        Observation::make(Sensor::make(0.01), at, TopocentricElements::from_angles(360.0 - 1e-9, 0.0), observer));
    bls.observations = obs;
    bls.max_iterations = 1;
    ASSERT_TRUE(bls.solve(&Switches::read).ok());
    const Eigen::MatrixXd& j = *bls.jacobians;
    // Twelve simulated observations plus the added one give 13 × 2 = 26 rows; six elements plus
    // drag give 7 columns.
    ASSERT_EQ(j.rows(), 26);
    ASSERT_EQ(j.cols(), 7);
    // Row 24 is the right ascension of the added, thirteenth observation.
    const double ra = (*bls.predicted_measurements)[24];
    EXPECT_TRUE(ra < 1e-7 || ra > 360.0 - 1e-7) << ra;

    // Column 4 uses a smaller step and the drag column a larger one.
    const double steps[] = {1e-5, 1e-5, 1e-5, 1e-5, 1e-7, 1e-5, 1e-3};
    for (std::size_t c = 0; c < 7; ++c) {
        std::vector<double> dx(7, 0.0);
        dx[c] = steps[c];
        const auto plus = predictions(obs, expect_ok(start.with_state_correction(dx, true, false)));
        dx[c] = -steps[c];
        const auto minus = predictions(obs, expect_ok(start.with_state_correction(dx, true, false)));
        for (std::size_t i = 0; i < plus.size(); ++i) {
            // remainder wraps the difference across the cut: e.g. 0.0000005 minus 359.9999995 is
            // -359.999999, which becomes 0.000001.
            const double central = std::remainder(plus[i] - minus[i], 360.0) / (2.0 * steps[c]);
            EXPECT_NEAR(j(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(c)), central,
                        1e-3 * std::abs(central) + 1e-6)
                << "row " << i << " column " << c;
        }
    }
}

TEST(BatchLeastSquares, RmsCovarianceAndResidualsOfTheEstimate) {
    BatchLeastSquares none = solver({}, truth());
    // With no observations the RMS has a value, NaN, while the covariance is empty.
    EXPECT_TRUE(std::isnan(*none.get_rms()));
    EXPECT_FALSE(none.get_covariance());
    EXPECT_TRUE(none.get_residuals().empty());

    // One observation 2 km off: the covariance is v·vᵀ of its residual.
    std::vector<Observation> obs = simulated(truth(), 1);
    // Moving the observer 2 km gives a range residual well above 0.1.
    obs[0].observer_teme_position.x += 2.0;
    BatchLeastSquares one = solver(obs, truth());
    const auto residuals = one.get_residuals();
    ASSERT_EQ(residuals.size(), 1u);
    EXPECT_EQ(residuals[0].first, obs[0].epoch);
    const ObservationResidual& r = residuals[0].second;
    EXPECT_GT(r.range, 0.1);
    // One residual, so the RMS is its absolute range value.
    EXPECT_EQ(*one.get_rms(), std::sqrt(r.range * r.range / 1.0));
    const Covariance c = *one.get_covariance();
    const double v[] = {r.radial,          r.in_track,          r.cross_track,
                        r.radial_velocity, r.in_track_velocity, r.cross_track_velocity};
    for (std::size_t i = 0; i < 6; ++i)
        for (std::size_t k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(c.at(i, k), v[i] * v[k]);
    EXPECT_EQ(c.covariance_type, CovarianceType::Relative);

    // Only the last observation out of reach, or no propagator: nothing at all.
    std::vector<Observation> reach = simulated(decaying(), 4);
    reach.push_back(placeholder_at(kStart - 5.0));
    BatchLeastSquares last = solver(reach, decaying());
    // One unreachable observation empties all three results.
    EXPECT_TRUE(last.get_residuals().empty());
    EXPECT_FALSE(last.get_rms());
    EXPECT_FALSE(last.get_covariance());
    // Without a propagator the results stay empty even after the unreachable observation is
    // removed.
    last.current_estimate = Satellite::make();
    last.observations.pop_back();
    EXPECT_FALSE(last.get_rms());
    EXPECT_FALSE(last.get_covariance());
}

TEST(BatchLeastSquares, TheConvergedRecordShowsARangeRmsThatCannotBeComputed) {
    // The RMS is shown with three decimals (0.12345 becomes 0.123), and a missing one as NaN.
    EXPECT_EQ(converged_message(2, 0.12345), "BLS converged in 2 iterations with 0.123 RMS");
    EXPECT_EQ(converged_message(3, std::nullopt), "BLS converged in 3 iterations with NaN RMS");
}

}  // namespace
