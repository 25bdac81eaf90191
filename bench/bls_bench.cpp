// Times batch least squares in the core: one solve on a given number of threads, then the work that one
// iteration does under SAAL_BLS_LOCK, on its own. Driven by bench/bls_throughput.py.
//
// Usage: bls_bench LINES_FILE OBSERVATIONS_FILE THREADS   (THREADS 0: one per logical processor)
// LINES_FILE holds the two lines of the truth; OBSERVATIONS_FILE one observation per line: day count (UTC),
// right ascension, declination (degrees), observer position x, y, z (km). The a priori is the truth with
// its semi-major axis 0.5 km, inclination 0.01° and mean anomaly 0.05° higher; the drag coefficient is
// estimated too (7 unknowns). The solve's timing lines go to standard error; standard output gets one line:
// iterations, seconds of the whole solve, seconds under the lock per iteration.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/internal_failure.h"
#include "common/pool.h"
#include "estimation/batch_least_squares.h"
#include "estimation/saal_bls_lock.h"

namespace {

using namespace orvantis;
using Clock = std::chrono::steady_clock;

bool timing_only(const char* name) { return std::string(name) == bls_diagnostics::kTimingSwitch; }

// The calls one iteration makes under the lock: every observation predicted by the estimate and by each of
// its perturbed copies, the lock taken for each call as the solve takes it.
double seconds_under_the_lock(const BatchLeastSquares& bls) {
    std::vector<Satellite> satellites{bls.current_estimate};
    for (PerturbedSatellite& p : expect_ok(bls.current_estimate.get_perturbed_satellites(true, false)))
        satellites.push_back(std::move(p.satellite));
    std::vector<double> out;
    double best = 1e300;
    for (int repeat = 0; repeat < 3; ++repeat) {
        const auto start = Clock::now();
        for (const Satellite& s : satellites)
            for (const Observation& o : bls.observations)
                expect_ok(saal_bls_lock().run([&] { return o.get_predicted_measurements(s, out); }));
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s LINES_FILE OBSERVATIONS_FILE THREADS\n", argv[0]);
        return 2;
    }
    pool::set_thread_count(static_cast<std::size_t>(std::atoi(argv[3])));
    std::ifstream lines(argv[1]);
    std::string line_1, line_2;
    std::getline(lines, line_1);
    std::getline(lines, line_2);
    const TLE truth = expect_ok(TLE::from_lines(line_1, line_2));

    std::vector<Observation> obs;
    std::ifstream in(argv[2]);
    for (double day, ra, dec, x, y, z; in >> day >> ra >> dec >> x >> y >> z;)
        obs.push_back(Observation::make(Sensor::make(0.001), Epoch{day}, TopocentricElements::from_angles(ra, dec),
                                        CartesianVector{x, y, z}));

    Satellite a_priori = Satellite::from_tle(truth);
    KeplerianState state = truth.keplerian_state;
    state.elements.semi_major_axis += 0.5;
    state.elements.inclination += 0.01;
    state.elements.mean_anomaly += 0.05;
    expect_ok(a_priori.set_keplerian_state(state));
    BatchLeastSquares bls = expect_ok(BatchLeastSquares::make(std::move(obs), a_priori));
    expect_ok(bls.set_estimate_drag(true));

    const auto start = Clock::now();
    expect_ok(bls.solve(&timing_only));
    const double solve = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%zu %.6f %.6f\n", bls.iteration_count, solve, seconds_under_the_lock(bls));
    return 0;
}
