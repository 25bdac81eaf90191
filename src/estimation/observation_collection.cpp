#include "estimation/observation_collection.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/angles.h"
#include "common/log.h"
#include "common/number_text.h"
#include "common/uuid.h"

namespace orvantis {
namespace {

constexpr const char* kTarget = "orvantis::estimation::observation_collection";
constexpr double kNarrowestHalfView = 1.0;  // degrees

// Every coordinate equal, as doubles: a coordinate that is not a number matches nothing, not even itself.
bool same_position(const CartesianVector& a, const CartesianVector& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

}  // namespace

Result<ObservationCollection> ObservationCollection::make(std::vector<Observation> observations) {
    if (observations.empty()) return fail(kNoObservationsProvided);
    const CartesianVector position = observations.front().observer_teme_position;
    const Epoch epoch = observations.front().epoch;

    std::vector<CartesianVector> lines;
    lines.reserve(observations.size());
    for (const Observation& o : observations) {
        if (!same_position(o.observer_teme_position, position)) return fail(kObserverPositionsDiffer);
        if (!(o.epoch == epoch)) return fail(kObservationEpochsDiffer);
        const TopocentricElements& t = o.observed_teme_topocentric;
        lines.push_back(TopocentricElements::direction_of(t.right_ascension, t.declination));
    }

    const double n = static_cast<double>(lines.size());
    CartesianVector sum;
    for (const CartesianVector& u : lines) sum = sum + u;
    const CartesianVector direction{sum.x / n, sum.y / n, sum.z / n};

    // The cosine is taken against the unscaled mean, so it is not the cosine of the angle between the two.
    double widest = 0.0;
    for (const CartesianVector& u : lines) {
        const double angle = std::acos(std::clamp(u.dot(direction), -1.0, 1.0)) * kDegreesPerRadian;
        if (angle > widest) widest = angle;  // a NaN is skipped
    }
    const double field_of_view = 2.0 * widest;

    log::debug(kTarget, [&] {
        return "Created ObservationCollection with " + std::to_string(observations.size()) + " observations at " +
               epoch.to_iso() + " in a " + display_number(field_of_view) + " deg field-of-view";
    });

    ObservationCollection collection;
    collection.observations_ = std::move(observations);
    collection.epoch_ = epoch;
    collection.sensor_position_ = position;
    collection.sensor_direction_ = direction;
    collection.field_of_view_ = field_of_view;
    collection.identifier_ = new_uuid();
    return collection;
}

std::vector<ObservationCollection> ObservationCollection::get_list(std::vector<Observation> observations) {
    std::unordered_map<EpochStringKey, std::vector<Observation>, EpochStringKeyHash> groups;
    for (Observation& o : observations) {
        // A day count that is not a number would make a key unequal to itself, which a hash map must not hold;
        // its group could not form a collection anyway.
        if (std::isnan(o.epoch.days_since_1950)) continue;
        groups[EpochStringKey{o.epoch, o.sensor.id}].push_back(std::move(o));
    }
    std::vector<ObservationCollection> collections;
    collections.reserve(groups.size());
    for (auto& [key, group] : groups) {
        auto collection = make(std::move(group));
        if (collection) collections.push_back(std::move(collection).value());
    }
    return collections;
}

bool ObservationCollection::in_view(const CartesianVector& position) const {
    const double half_view = 0.5 * field_of_view_;
    const double threshold = half_view > kNarrowestHalfView ? half_view : kNarrowestHalfView;
    // angle() clamps the cosine: a position on the line of sight would otherwise round to a NaN.
    return (position - sensor_position_).angle(sensor_direction_) * kDegreesPerRadian <= threshold;
}

bool ObservationCollection::get_visibility(const Satellite& satellite) const {
    const auto state = satellite.get_state_at_epoch(epoch_);
    return state && in_view(state->position);
}

}  // namespace orvantis
