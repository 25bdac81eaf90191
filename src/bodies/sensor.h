// A measuring instrument: its identity and the standard deviations of what it measures.
#pragma once

#include <optional>
#include <string>

namespace orvantis {

struct Sensor {
    std::optional<double> range_noise;         // km
    std::optional<double> range_rate_noise;    // km/s
    std::optional<double> angular_rate_noise;  // deg/s, right-ascension and declination rates
    std::string id;
    std::optional<std::string> name;
    double angular_noise = 0.0;  // degrees, right ascension and declination

    // A sensor with a new random id, no name and no optional noise.
    static Sensor make(double angular_noise);
};

}  // namespace orvantis
