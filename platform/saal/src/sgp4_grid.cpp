// SGP4 of many models at many times: the propagations laid out over the lanes of the vector form.
#include "sgp4_grid.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "sgp4_lanes.h"

namespace saal_standin {
namespace {

// Cell `cell` as the scalar model gives it.
void propagate_cell(const Sgp4Model& model, double t, std::size_t cell, double* states, int* status) {
    double r[3], v[3];
    status[cell] = model.propagate(t, r, v, nullptr);
    double* state = states + 6 * cell;
    for (int k = 0; k < 3; ++k) {
        state[k] = status[cell] == kSgp4Ok ? r[k] : 0.0;
        state[3 + k] = status[cell] == kSgp4Ok ? v[k] : 0.0;
    }
}

// Up to kMaxLanes propagations for one vector call: lane l is models[l] at tsince[l] minutes, for cell cells[l].
struct LaneBatch {
    Sgp4Lanes lanes;
    alignas(64) double tsince[kMaxLanes] = {};
    const Sgp4Model* models[kMaxLanes] = {};
    std::size_t cells[kMaxLanes] = {};
    std::size_t count = 0;

    void run(double* states, int* status) {
        // The vector call computes whole vectors: lanes past the count propagate lane 0's model to its epoch.
        std::fill(tsince + count, tsince + kMaxLanes, 0.0);
        alignas(64) double out[6][kMaxLanes];
        bool settled[kMaxLanes];
        propagate_lanes(lanes, count, tsince, out, settled);
        for (std::size_t l = 0; l < count; ++l) {
            if (!settled[l]) {
                propagate_cell(*models[l], tsince[l], cells[l], states, status);
                continue;
            }
            double* state = states + 6 * cells[l];
            for (int k = 0; k < 6; ++k) state[k] = out[k][l];
            status[cells[l]] = kSgp4Ok;
        }
    }
};

// Lanes over times: each model fills every lane, kMaxLanes of its times a call.
void over_times(std::span<const Sgp4Model* const> models, std::span<const double> ds50, double* states, int* status) {
    LaneBatch batch;
    for (std::size_t i = 0; i < models.size(); ++i) {
        const Sgp4Model* model = models[i];
        if (model == nullptr) continue;
        batch.lanes.fill(*model);
        std::fill(batch.models, batch.models + kMaxLanes, model);
        for (std::size_t j0 = 0; j0 < ds50.size(); j0 += kMaxLanes) {
            batch.count = std::min(kMaxLanes, ds50.size() - j0);
            for (std::size_t l = 0; l < batch.count; ++l) {
                batch.tsince[l] = model->minutes_since_epoch(ds50[j0 + l]);
                batch.cells[l] = i * ds50.size() + j0 + l;
            }
            batch.run(states, status);
        }
    }
}

// Lanes over models: models of one kind side by side, all at each time in turn.
void over_models(std::span<const Sgp4Model* const> models, std::span<const double> ds50, double* states, int* status) {
    std::vector<std::size_t> rows;
    rows.reserve(models.size());
    for (std::size_t i = 0; i < models.size(); ++i)
        if (models[i] != nullptr) rows.push_back(i);
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
        return Sgp4Lanes::kind_of(*models[a]) < Sgp4Lanes::kind_of(*models[b]);
    });
    LaneBatch batch;
    for (std::size_t first = 0; first < rows.size();) {
        const Sgp4Model& leader = *models[rows[first]];
        batch.lanes.set_kind(leader);
        std::size_t count = 0;
        for (; count < kMaxLanes && first + count < rows.size(); ++count) {
            const Sgp4Model& model = *models[rows[first + count]];
            if (Sgp4Lanes::kind_of(model) != Sgp4Lanes::kind_of(leader)) break;
            batch.lanes.set(count, model);
            batch.models[count] = &model;
        }
        for (std::size_t l = count; l < kMaxLanes; ++l) batch.lanes.set(l, leader);
        batch.count = count;
        for (std::size_t j = 0; j < ds50.size(); ++j) {
            for (std::size_t l = 0; l < count; ++l) {
                batch.tsince[l] = batch.models[l]->minutes_since_epoch(ds50[j]);
                batch.cells[l] = rows[first + l] * ds50.size() + j;
            }
            batch.run(states, status);
        }
        first += count;
    }
}

std::size_t vectors_for(std::size_t lanes, std::size_t width) { return (lanes + width - 1) / width; }

}  // namespace

void propagate_grid(std::span<const Sgp4Model* const> models, std::span<const double> ds50, double* states,
                    int* status) {
    const std::size_t width = sgp4_vector_lanes();
    if (width == 0) {
        for (std::size_t i = 0; i < models.size(); ++i)
            if (models[i] != nullptr)
                for (std::size_t j = 0; j < ds50.size(); ++j)
                    propagate_cell(*models[i], models[i]->minutes_since_epoch(ds50[j]), i * ds50.size() + j, states,
                                   status);
        return;
    }
    // The arrangement with fewer vector calls: a model's times fill its lanes, or models of a kind share them.
    std::size_t by_times = 0;
    std::size_t per_kind[Sgp4Lanes::kKinds] = {};
    for (const Sgp4Model* model : models) {
        if (model == nullptr) continue;
        by_times += vectors_for(ds50.size(), width);
        ++per_kind[Sgp4Lanes::kind_of(*model)];
    }
    std::size_t by_models = 0;
    for (std::size_t count : per_kind) by_models += vectors_for(count, width) * ds50.size();
    if (by_times <= by_models)
        over_times(models, ds50, states, status);
    else
        over_models(models, ds50, states, status);
}

}  // namespace saal_standin
