// Times the stand-in's SGP4 over element sets and a grid of minutes from a common epoch, one thread.
// Usage: sgp4_bench LINES_FILE STEP_MINUTES COUNT REPEATS OUT_FILE
// Prints the best time in nanoseconds per propagation; writes every position (km) to OUT_FILE as doubles.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "saal_standin/saal.h"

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
        const saal_key key = TleLinesToArray(l1.c_str(), l2.c_str(), values, fields) == 0
                                 ? TleAddSatFrArray(values, fields)
                                 : 0;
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
    std::vector<double> positions(keys.size() * times.size() * 3);
    double best = 1e300;
    int failures = 0;
    for (int rep = 0; rep < repeats; ++rep) {
        const auto start = std::chrono::steady_clock::now();
        double* out = positions.data();
        for (saal_key key : keys)
            for (double t : times) {
                double v[3];
                failures += Sgp4PropDs50UtcPosVel(key, t, out, v) != 0;
                out += 3;
            }
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count() / static_cast<double>(keys.size() * times.size()));
    }
    std::ofstream(argv[5], std::ios::binary)
        .write(reinterpret_cast<const char*>(positions.data()), static_cast<std::streamsize>(positions.size() * 8));
    std::printf("%.3f %d\n", best, failures);
    return failures == 0 ? 0 : 1;
}
