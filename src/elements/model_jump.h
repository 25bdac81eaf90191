// An instant where a model's trajectory jumps.
#pragma once

#include <algorithm>
#include <vector>

namespace orvantis {

// Where the position that a model gives jumps (SGP4 switching the form of its lunar-solar periodics, by up to tens
// of km, or turning its node a whole turn at once in Lyddane's form, by metres to kilometres): between two adjacent day counts, `before` the last on one side and `after` the first on the other.
struct ModelJump {
    double before;
    double after;

    friend bool operator==(const ModelJump&, const ModelJump&) = default;
};

// Jumps gathered from several lists in time order, each once.
inline void sort_jumps(std::vector<ModelJump>& jumps) {
    std::sort(jumps.begin(), jumps.end(), [](const ModelJump& a, const ModelJump& b) {
        return a.before < b.before || (a.before == b.before && a.after < b.after);
    });
    jumps.erase(std::unique(jumps.begin(), jumps.end()), jumps.end());
}

}  // namespace orvantis
