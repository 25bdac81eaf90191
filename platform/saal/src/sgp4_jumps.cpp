// Where SGP4 of a deep-space model switches the form of its lunar-solar periodics: a walk whose every step stays
// short of where the margin to the switch could first reach zero, then halving down to adjacent day counts.
#include "sgp4_jumps.h"

#include <algorithm>
#include <cmath>

namespace saal_standin {
namespace {

// How far (minutes) from a point of margin g the margin cannot reach zero: neither at its steepest nor along its
// tangent bent by the largest curvature M, since |g(t + h)| >= |g(t)| - |g'(t)| h - M h²/2.
double clear_span(const Sgp4Model::LyddaneMargin& g, const Sgp4Model::LyddaneMarginBounds& bounds) {
    const double size = std::abs(g.value), slope = std::abs(g.slope);
    if (size == 0.0) return 0.0;
    const double steepest = size / bounds.slope;
    const double bent = 2.0 * size / (slope + std::sqrt(slope * slope + 2.0 * bounds.curvature * size));
    return std::max(steepest, bent);
}

bool lyddane(const Sgp4Model::LyddaneMargin& g) { return g.value < 0.0; }

}  // namespace

std::vector<FormSwitch> form_switches(const Sgp4Model& model, double from, double to) {
    std::vector<FormSwitch> switches;
    const auto bounds = model.lyddane_margin_bounds();
    // A margin that cannot change (a near-Earth model has none) never switches.
    if (!(bounds.slope > 0.0) || !(from < to)) return switches;
    auto margin = [&](double day) { return model.lyddane_margin(model.minutes_since_epoch(day)); };
    // Halving keeps a day count of each form until none lies between them.
    auto narrowed = [&](double before, double after, bool form_before) {
        for (;;) {
            const double middle = before + (after - before) / 2.0;
            if (!(middle > before && middle < after)) return FormSwitch{before, after};
            (lyddane(margin(middle)) == form_before ? before : after) = middle;
        }
    };
    double day = from;
    auto g = margin(day);
    while (day < to) {
        // Close to a switch the clear span shrinks with the margin: a step of the resolution then crosses it.
        double next = day + std::max(clear_span(g, bounds) / kMinutesPerDay, kSwitchResolution);
        if (!(next > day)) next = std::nextafter(day, to);
        next = std::min(next, to);
        const auto h = margin(next);
        if (lyddane(h) != lyddane(g)) switches.push_back(narrowed(day, next, lyddane(g)));
        day = next;
        g = h;
    }
    return switches;
}

}  // namespace saal_standin
