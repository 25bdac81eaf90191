// An instant where a model's trajectory jumps.
#pragma once

namespace orvantis {

// Where the position that a model gives jumps (SGP4 switching the form of its lunar-solar periodics, by up to tens
// of km): between two adjacent day counts, `before` the last on one side and `after` the first on the other.
struct ModelJump {
    double before;
    double after;
};

}  // namespace orvantis
