// Times the broad phase of fleet screening on a generated LEO catalogue over one day: the screening
// ephemerides (built on the pool, as a fleet's cache is filled), the close-approach and proximity candidates,
// and the close-approach search on the candidates alone.
// Usage: broad_phase_bench COUNT THREADS [THRESHOLD_KM [REPEATS]]
// Prints one line of key=value figures (seconds and counts).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "bodies/satellite.h"
#include "common/internal_failure.h"
#include "common/pool.h"
#include "events/broad_phase.h"
#include "events/searches.h"

namespace {

using namespace orvantis;

constexpr double kStart = 21450.0;
constexpr double kEarthRadius = 6378.135;  // km, WGS-72

// Altitudes 400 to 1,200 km: nine twentieths at random, a quarter sun-synchronous, a fifth in a 30 km shell
// at 53° and a tenth near-polar; nodes and phases at random.
std::vector<TLE> catalogue(std::size_t count) {
    std::mt19937_64 random(20240601);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<TLE> tles;
    for (std::size_t k = 0; k < count; ++k) {
        const int kind = static_cast<int>(k % 20);
        double altitude = 0.0, inclination = 0.0, eccentricity = 0.0;
        if (kind < 9) {
            altitude = 400.0 + 800.0 * unit(random);
            inclination = std::acos(1.0 - 2.0 * unit(random)) * 180.0 / M_PI;
            eccentricity = 0.005 * unit(random);
        } else if (kind < 14) {
            altitude = 500.0 + 400.0 * unit(random);
            inclination = 97.4 + altitude / 1000.0;
            eccentricity = 0.002 * unit(random);
        } else if (kind < 18) {
            altitude = 540.0 + 30.0 * unit(random);
            inclination = 53.0 + 0.2 * unit(random);
            eccentricity = 0.0005 * unit(random);
        } else {
            altitude = 700.0 + 400.0 * unit(random);
            inclination = 80.0 + 10.0 * unit(random);
            eccentricity = 0.002 * unit(random);
        }
        ForceProperties forces;
        forces.drag_coefficient = 0.0;
        const KeplerianState state{{kEarthRadius + altitude, eccentricity, inclination, 360.0 * unit(random),
                                    360.0 * unit(random), 360.0 * unit(random)},
                                   Epoch{kStart, TimeSystem::UTC}, KeplerianType::MeanKozaiGP, ReferenceFrame::TEME};
        tles.push_back(expect_ok(TLE::make("S" + std::to_string(k), static_cast<std::int32_t>(k % 90000),
                                           std::nullopt, Classification::Unclassified, "", state, forces)));
    }
    return tles;
}

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Wall-clock seconds of f; `cpu` receives the processor seconds of all threads.
template <class F>
double seconds(F&& f, double* cpu = nullptr) {
    const double cpu_start = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    f();
    if (cpu) *cpu = cpu_seconds() - cpu_start;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s COUNT THREADS [THRESHOLD_KM [REPEATS]]\n", argv[0]);
        return 2;
    }
    const auto count = static_cast<std::size_t>(std::atol(argv[1]));
    pool::set_thread_count(static_cast<std::size_t>(std::atol(argv[2])));
    const double threshold = argc > 3 ? std::atof(argv[3]) : 5.0;
    const int repeats = argc > 4 ? std::atoi(argv[4]) : 1;
    const ScreeningWindow window{Epoch{kStart}, Epoch{kStart + 1.0}};

    std::vector<Satellite> satellites;
    for (const TLE& tle : catalogue(count)) satellites.push_back(Satellite::from_tle(tle));
    std::vector<std::optional<Ephemeris>> built(count);
    const double ephemerides = seconds([&] {
        pool::parallel_for(count, [&](std::size_t k) {
            built[k] = expect_ok(satellites[k].get_ephemeris(window.start, window.end, TimeSpan{kScreeningStep}, true));
        });
    });
    std::vector<Ephemeris> list;
    for (auto& e : built)
        if (e) list.push_back(*e);

    std::vector<IndexPair> approaches, proximity;
    double broad = 1e300, near = 1e300, broad_cpu = 0.0;
    for (int r = 0; r < repeats; ++r) {
        double cpu = 0.0;
        const double wall = seconds([&] { approaches = close_approach_candidates(list, window, threshold); }, &cpu);
        if (wall < broad) broad = wall, broad_cpu = cpu;
        near = std::min(near, seconds([&] { proximity = proximity_candidates(list, window, threshold); }));
    }
    std::atomic<std::size_t> found{0};
    const double exact = seconds([&] {
        pool::parallel_for(approaches.size(), [&](std::size_t k) {
            const auto& [i, j] = approaches[k];
            if (get_close_approach(list[i], list[j], threshold, window)) ++found;
        });
    });
    std::printf("satellites=%zu threads=%zu ephemerides=%.3f broad=%.3f broad_cpu=%.3f candidates=%zu search=%.3f approaches=%zu "
                "proximity=%.4f proximity_candidates=%zu pairs=%zu\n",
                list.size(), pool::thread_count(), ephemerides, broad, broad_cpu, approaches.size(), exact, found.load(), near,
                proximity.size(), list.size() * (list.size() - 1) / 2);
    return 0;
}
