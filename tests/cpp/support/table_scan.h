// The minima of the distance between two tables by a dense scan of their lookups, the truth against which the
// searches' own scan of the tables is measured.
#pragma once

#include <vector>

#include "../support/dense_scan.h"
#include "elements/ephemeris.h"
#include "time/time_span.h"

namespace orvantis::testing {

// The distance of the two tables' lookups at a day count (UTC), by their public state lookups.
inline double table_distance(const Ephemeris& a, const Ephemeris& b, double t) {
    return a.get_state_at_epoch({t})->position.distance(b.get_state_at_epoch({t})->position);
}

// Every local minimum of the distance of two tables inside [from + margin, to − margin] (day counts): samples
// every `every` days, each minimum refined by golden sections between the samples beside it (50 of them narrow
// two seconds to a nanosecond, below the resolution of a day count). Minima nearer to each other than a sample are
// taken for one.
inline std::vector<Minimum> dense_table_minima(const Ephemeris& a, const Ephemeris& b, double from, double to,
                                               double every = TimeSpan::kDaysPerSecond,
                                               double margin = 2.0 * TimeSpan::kDaysPerSecond) {
    constexpr double kGolden = 0.6180339887498949;  // (√5 − 1)/2
    auto d = [&](double t) { return table_distance(a, b, t); };
    std::vector<double> t;
    for (double x = from; x < to; x += every) t.push_back(x);
    t.push_back(to);
    std::vector<double> v;
    for (const double x : t) v.push_back(d(x));
    std::vector<Minimum> found;
    for (std::size_t k = 1; k + 1 < t.size(); ++k) {
        if (!(v[k] <= v[k - 1] && v[k] < v[k + 1])) continue;
        double low = t[k - 1], high = t[k + 1];
        for (int step = 0; step < 50; ++step) {
            const double left = high - kGolden * (high - low);
            const double right = low + kGolden * (high - low);
            if (d(left) < d(right))
                high = right;
            else
                low = left;
        }
        const double centre = low + (high - low) / 2.0;
        if (centre > from + margin && centre < to - margin) found.push_back({centre, d(centre)});
    }
    return found;
}

}  // namespace orvantis::testing
