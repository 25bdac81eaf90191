// The closest approach of two element sets by direct SGP4, the truth against which the searches are measured.
#pragma once

#include "common/internal_failure.h"
#include "elements/tle.h"
#include "time/time_span.h"

namespace orvantis::testing {

struct Minimum {
    double days;
    double distance;  // km
};

// The smallest distance between two element sets over [start, end] (UTC day counts): a scan every second, then
// every millisecond around the best second.
inline Minimum dense_minimum(const TLE& a, const TLE& b, double start, double end) {
    auto d = [&](double t) {
        return expect_ok(a.get_state_at_epoch({t})).position.distance(expect_ok(b.get_state_at_epoch({t})).position);
    };
    Minimum best{start, d(start)};
    const double second = TimeSpan::kDaysPerSecond;
    for (double t = start; t <= end; t += second)
        if (const double v = d(t); v < best.distance) best = {t, v};
    const double centre = best.days;
    for (double k = -1000.0; k <= 1000.0; k += 1.0) {
        const double t = centre + k * second / 1000.0;
        if (const double v = d(t); v < best.distance) best = {t, v};
    }
    return best;
}

}  // namespace orvantis::testing
