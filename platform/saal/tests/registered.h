// Element sets read from their lines and registered in both libraries for the length of a test.
#pragma once

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "last_error.h"
#include "saal_standin/saal.h"

using Values = std::array<double, 64>;

// The value array of two element lines, which the library is expected to read.
inline Values parse(const std::string& line1, const std::string& line2) {
    Values v{};
    char fields[SAAL_TEXT_LENGTH + 1] = {};
    EXPECT_EQ(TleLinesToArray(line1.c_str(), line2.c_str(), v.data(), fields), 0) << last_error();
    return v;
}

// A satellite of a value array in both libraries, removed again at scope exit.
struct Registered {
    saal_key key = 0;
    int init_status = -1;
    double epoch = 0.0;
    explicit Registered(const Values& values) : epoch(values[1]) {
        key = TleAddSatFrArray(values.data(), "U");
        init_status = Sgp4InitSat(key);
    }
    Registered(Registered&& other) noexcept : key(other.key), init_status(other.init_status), epoch(other.epoch) {
        other.key = 0;
    }
    Registered(const Registered&) = delete;
    ~Registered() {
        if (key <= 0) return;
        Sgp4RemoveSat(key);
        TleRemoveSat(key);
    }
};
