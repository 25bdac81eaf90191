// Times the core loop of TLE batch propagation (cpu_propagate_batch): element sets to a grid of minutes
// from their common epoch, one thread. Usage: tle_batch_bench LINES_FILE STEP_MINUTES COUNT REPEATS
// Prints the best time in nanoseconds per propagation.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/internal_failure.h"
#include "elements/tle.h"
#include "propagation/batch_propagator.h"

int main(int argc, char** argv) {
    using namespace orvantis;
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s LINES_FILE STEP_MINUTES COUNT REPEATS\n", argv[0]);
        return 2;
    }
    const double step = std::atof(argv[2]) * TimeSpan::kDaysPerMinute;
    const int count = std::atoi(argv[3]), repeats = std::atoi(argv[4]);
    std::ifstream in(argv[1]);
    std::vector<TLE> tles;
    for (std::string l1, l2; std::getline(in, l1) && std::getline(in, l2);)
        tles.push_back(expect_ok(TLE::from_lines(l1, l2)));
    std::vector<Epoch> epochs;
    for (int j = 0; j < count; ++j) epochs.push_back(tles.front().keplerian_state.epoch + TimeSpan{j * step});
    double best = 1e300;
    for (int rep = 0; rep < repeats; ++rep) {
        const auto start = std::chrono::steady_clock::now();
        const auto rows = cpu_propagate_batch(tles, epochs);
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        if (!rows) {
            std::fprintf(stderr, "%s\n", rows.error().c_str());
            return 1;
        }
        best = std::min(best, elapsed.count() / static_cast<double>(tles.size() * epochs.size()));
    }
    std::printf("%.3f\n", best);
    return 0;
}
