// Where SGP4 of a deep-space model switches the form of its lunar-solar periodics or turns its node in Lyddane's
// form a whole turn at once: a walk whose every step stays short of where any of the margins to such a jump could
// first reach zero, then halving down to adjacent day counts.
#include "sgp4_jumps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace saal_standin {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// How far (minutes) from a point where a margin is `value`, changing at `slope`, the margin cannot reach zero:
// neither at its steepest rate nor along its tangent bent by its largest second derivative, since
// |g(t + h)| >= |g(t)| - |g'(t)| h - curvature h²/2. An infinite rate or slope leaves that way out.
double clear_span(double value, double slope, double steepest, double curvature) {
    const double size = std::abs(value), rate = std::abs(slope);
    if (size == 0.0) return 0.0;
    const double by_rate = size / steepest;
    const double bent = std::isinf(rate) ? 0.0 : 2.0 * size / (rate + std::sqrt(rate * rate + 2.0 * curvature * size));
    return std::max(by_rate, bent);
}

// The model's standing at one instant: the margins to each kind of jump, and the form they give.
struct Standing {
    Sgp4Model::LyddaneMargin inclination;  // Lyddane's form below zero
    Sgp4Model::LyddaneNode node;

    bool lyddane() const { return inclination.value < 0.0; }
    // Whether the position jumps between this standing and a later one, with no more than one change of the
    // margins' signs between them: a switch of form, or in Lyddane's form at both a turn of the node, taken
    // opposite the mean node or off it by its reduction.
    bool jumps_to(const Standing& later) const {
        if (lyddane() != later.lyddane()) return true;
        if (!lyddane()) return false;
        if (node.turns != later.node.turns) return true;
        return node.along < 0.0 && later.node.along < 0.0 && node.above != later.node.above;
    }
};

// The distance of a mean node to the nearest whole number of turns other than none, where its reduction turns.
double to_a_reduction(double node) {
    constexpr double kTurn = 2.0 * 3.14159265358979323846;
    const double turns = std::max(1.0, std::round(std::abs(node) / kTurn));
    return std::abs(std::abs(node) - turns * kTurn);
}

}  // namespace

std::vector<FormSwitch> form_switches(const Sgp4Model& model, double from, double to) {
    std::vector<FormSwitch> switches;
    if (!model.deep_space() || !(from < to)) return switches;
    const auto inclination = model.lyddane_margin_bounds();
    const auto node = model.lyddane_node_bounds();
    auto standing = [&](double day) {
        const double t = model.minutes_since_epoch(day);
        return Standing{model.lyddane_margin(t), model.lyddane_node(t)};
    };
    // How far (days) the next step may go from a standing: short of the inclination's reaching 0.2 rad; and, unless
    // the form stays the direct one all that way, short of the node's turning: of `across` changing sign, unless
    // `along` stays positive (either keeps the direction off the mean node's opposite), and of the mean node
    // reaching a reduction.
    auto clear = [&](const Standing& s) {
        const double to_switch = clear_span(s.inclination.value, s.inclination.slope, inclination.slope,
                                            inclination.curvature);
        const double to_opposite =
            std::max(s.node.along > 0.0 ? clear_span(s.node.along, kInfinity, node.along_slope, 0.0) : 0.0,
                     clear_span(s.node.across, s.node.across_slope, node.across_slope, node.across_curvature));
        const double to_reduction =
            clear_span(to_a_reduction(s.node.mean_node), s.node.mean_node_slope, kInfinity, node.mean_node_curvature);
        double to_turn = std::min(to_opposite, to_reduction);
        if (!s.lyddane()) to_turn = std::max(to_turn, to_switch);
        return std::min(to_switch, to_turn) / kMinutesPerDay;
    };
    // Halving keeps a day count on each side of the first jump after `before` until none lies between them.
    auto narrowed = [&](double before, double after, const Standing& first) {
        for (;;) {
            const double middle = before + (after - before) / 2.0;
            if (!(middle > before && middle < after)) return FormSwitch{before, after};
            (first.jumps_to(standing(middle)) ? after : before) = middle;
        }
    };
    double day = from;
    Standing here = standing(day);
    while (day < to) {
        // Close to a jump the clear span shrinks with its margin: a step of the resolution then crosses it.
        double next = day + std::max(clear(here), kSwitchResolution);
        if (!(next > day)) next = std::nextafter(day, to);
        next = std::min(next, to);
        Standing there = standing(next);
        if (here.jumps_to(there)) {
            // The walk goes on from the jump's later side: a step may hold more than one.
            const FormSwitch found = narrowed(day, next, here);
            switches.push_back(found);
            day = found.after;
            here = standing(day);
            continue;
        }
        day = next;
        here = std::move(there);
    }
    return switches;
}

}  // namespace saal_standin
