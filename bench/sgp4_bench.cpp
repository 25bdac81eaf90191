// Times the stand-in's SGP4 over element sets and a grid of minutes from a common epoch, one thread: one
// propagation a call (Sgp4PropDs50UtcPosVel) and the whole grid in one call (Sgp4PropDs50UtcPosVelGrid, the vector
// form where the processor has one).
// Usage: sgp4_bench LINES_FILE STEP_MINUTES COUNT REPEATS OUT_FILE
// Prints: nanoseconds per propagation one at a time, the same by the grid call, the failures, the largest
// difference (km) between the two in any position or velocity component, and the vector lanes in use (0: none).
// Writes every position (km) of the grid call to OUT_FILE as doubles.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "saal_standin/saal.h"
#include "sgp4_lanes.h"

namespace {

// The best of `repeats` runs of `run`, in nanoseconds per propagation.
template <class Run>
double best_ns(int repeats, std::size_t propagations, Run&& run) {
    double best = 1e300;
    for (int rep = 0; rep < repeats; ++rep) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count() / static_cast<double>(propagations));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s LINES_FILE STEP_MINUTES COUNT REPEATS OUT_FILE\n", argv[0]);
        return 2;
    }
    const double step = std::atof(argv[2]);
    const int count = std::atoi(argv[3]), repeats = std::atoi(argv[4]);
    std::ifstream in(argv[1]);
    std::string l1, l2;
    std::vector<saal_key> keys;
    double epoch = 0.0;
    while (std::getline(in, l1) && std::getline(in, l2)) {
        double values[64];
        char fields[SAAL_TEXT_LENGTH + 1] = {};
        const saal_key key =
            TleLinesToArray(l1.c_str(), l2.c_str(), values, fields) == 0 ? TleAddSatFrArray(values, fields) : 0;
        if (key <= 0 || Sgp4InitSat(key) != 0) {
            char error[SAAL_TEXT_LENGTH + 1];
            GetLastErrMsg(error);
            std::fprintf(stderr, "%s\n", error);
            return 1;
        }
        keys.push_back(key);
        epoch = values[1];
    }
    std::vector<double> times(count);
    for (int j = 0; j < count; ++j) times[j] = epoch + j * step / 1440.0;
    const std::size_t cells = keys.size() * times.size();

    std::vector<double> single(cells * 6);
    int failures = 0;
    const double single_ns = best_ns(repeats, cells, [&] {
        failures = 0;
        double* out = single.data();
        for (saal_key key : keys)
            for (double t : times) {
                failures += Sgp4PropDs50UtcPosVel(key, t, out, out + 3) != 0;
                out += 6;
            }
    });

    std::vector<double> grid(cells * 6);
    std::vector<int> status(cells);
    const double grid_ns = best_ns(repeats, cells, [&] {
        Sgp4PropDs50UtcPosVelGrid(keys.data(), static_cast<int>(keys.size()), times.data(), count, grid.data(),
                                  status.data());
    });
    double largest = 0.0;
    for (std::size_t k = 0; k < grid.size(); ++k) largest = std::max(largest, std::fabs(grid[k] - single[k]));

    std::vector<double> positions;
    positions.reserve(cells * 3);
    for (std::size_t cell = 0; cell < cells; ++cell)
        positions.insert(positions.end(), grid.begin() + 6 * cell, grid.begin() + 6 * cell + 3);
    std::ofstream(argv[5], std::ios::binary)
        .write(reinterpret_cast<const char*>(positions.data()), static_cast<std::streamsize>(positions.size() * 8));
    std::printf("%.3f %.3f %d %.3g %zu\n", single_ns, grid_ns, failures, largest, saal_standin::sgp4_vector_lanes());
    return failures == 0 ? 0 : 1;
}
