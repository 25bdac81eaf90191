/*
 * Builds a sensor from its angular noise alone, so two calls with equal noise still yield distinct
 * ids.
 */
#include "bodies/sensor.h"

#include "common/uuid.h"

namespace orvantis {

Sensor Sensor::make(double angular_noise) {
    Sensor sensor;
    sensor.id = new_uuid();
    sensor.angular_noise = angular_noise;
    return sensor;
}

}  // namespace orvantis
