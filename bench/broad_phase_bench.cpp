// Times the broad phase of fleet screening over one day for the element sets of a TLE file, driven by
// bench/fleet_screening.py: the screening ephemerides (cached on the pool), the measure of their interpolation
// errors against SGP4, the close-approach candidates, the candidates that pass the orbit-size screen (the pairs
// searched), the minima of the tables that the search refines on SGP4 and the search on those.
// Usage: broad_phase_bench TLE_FILE THREADS START_DAY THRESHOLD_KM
// Prints one line of key=value figures (seconds and counts).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "bodies/constellation.h"
#include "bodies/constellation_reports.h"
#include "bodies/model_approach.h"
#include "catalogs/tle_catalog.h"
#include "common/internal_failure.h"
#include "common/pool.h"
#include "events/broad_phase.h"

namespace {

template <class F>
double seconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orvantis;
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s TLE_FILE THREADS START_DAY THRESHOLD_KM\n", argv[0]);
        return 2;
    }
    pool::set_thread_count(static_cast<std::size_t>(std::atol(argv[2])));
    const Epoch start{std::atof(argv[3])};
    const Epoch end{start.days_since_1950 + 1.0};
    const double threshold = std::atof(argv[4]);
    const ScreeningWindow window{start, end};

    Constellation fleet = expect_ok(TLECatalog::from_tle_file(argv[1])).to_constellation();
    std::vector<ScreeningEntry> list;
    const double ephemerides =
        seconds([&] { list = expect_ok(screening_list(fleet.members(), start, end, TimeSpan{kScreeningStep})); });
    std::vector<Ephemeris> tables;
    std::vector<const Satellite*> satellites;
    for (const ScreeningEntry& entry : list) {
        tables.push_back(entry.ephemeris);
        satellites.push_back(entry.satellite);
    }
    std::optional<ModelScreening> screening;
    const double errors = seconds([&] { screening.emplace(satellites, tables, window, threshold, Work::OnPool); });

    std::vector<IndexPair> candidates;
    const double broad =
        seconds([&] { candidates = close_approach_candidates(tables, window, threshold, &screening->errors()); });
    std::vector<IndexPair> searched;
    for (const IndexPair& p : candidates)
        if (screening->bands_meet(p.i, p.j)) searched.push_back(p);
    std::atomic<std::size_t> found{0}, refined{0};
    const double search = seconds([&] {
        pool::parallel_for(searched.size(), [&](std::size_t k) {
            refined += screening->minima(searched[k].i, searched[k].j).size();
            if (screening->approach(searched[k].i, searched[k].j)) ++found;
        });
    });
    std::printf(
        "satellites=%zu threads=%zu ephemerides=%.3f errors=%.3f broad=%.3f candidates=%zu searched=%zu "
        "refined=%zu search=%.3f approaches=%zu pairs=%zu\n",
        list.size(), pool::thread_count(), ephemerides, errors, broad, candidates.size(), searched.size(),
        refined.load(), search, found.load(), list.size() * (list.size() - 1) / 2);
    return 0;
}
