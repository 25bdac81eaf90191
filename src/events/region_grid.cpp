#include "events/region_grid.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace orvantis {
namespace {

// Cells a region may span per axis before it is compared with every region instead: a few for the cubes,
// more for the thin shells, which eccentric orbits cross quickly.
constexpr std::int64_t kMaxSpan[] = {4, 4, 4, 16};
// Cells are about this many times as wide as the average region: it then enters three or four cells of the
// three axes rather than eight, while a cell still holds few regions.
constexpr double kCellPerRegion = 2.0;
// Cell indices are clamped here, inside the 32-bit range: far-off regions share the outermost cells.
constexpr double kCellLimit = 1073741824.0;  // 2^30

template <class Bounds>
bool finite(const Bounds& low, const Bounds& high) {
    for (std::size_t k = 0; k < low.size(); ++k)
        if (!std::isfinite(low[k]) || !std::isfinite(high[k])) return false;
    return true;
}

// Closed on every axis; a NaN bound makes both comparisons false, so it meets.
template <class W>
bool meet(const W& a, const W& b) {
    for (std::size_t k = 0; k < a.low.size(); ++k)
        if (a.high[k] < b.low[k] || b.high[k] < a.low[k]) return false;
    return true;
}

// Monotonic in v (a product with a positive factor rounds monotonically), so a region's cells run from the
// cell of its low corner to that of its high corner.
std::int32_t cell_of(double v, double per_cell) {
    return static_cast<std::int32_t>(std::clamp(std::floor(v * per_cell), -kCellLimit, kCellLimit));
}

bool same_cell(const std::int32_t (&a)[4], const std::int32_t (&b)[4]) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

std::uint64_t hash(const std::int32_t (&cell)[4]) {
    std::uint64_t h = static_cast<std::uint32_t>(cell[0]) * 0x9E3779B97F4A7C15u;
    h ^= static_cast<std::uint32_t>(cell[1]) * 0xC2B2AE3D27D4EB4Fu;
    h ^= static_cast<std::uint32_t>(cell[2]) * 0x165667B19E3779F9u;
    h ^= static_cast<std::uint32_t>(cell[3]) * 0x27D4EB2F165667C5u;
    return h ^ (h >> 29);
}

}  // namespace

const std::vector<std::pair<std::uint32_t, std::uint32_t>>& RegionGrid::near_pairs(std::span<const Region> regions,
                                                                                   double reach) {
    pairs_.clear();
    widen(regions, reach / 2.0);
    const Bounds per_cell = cells_per_unit();
    enter_cells(per_cell);
    sort_by_bucket();
    pair_within_buckets(per_cell);
    pair_wide();
    return pairs_;
}

void RegionGrid::widen(std::span<const Region> regions, double half) {
    widened_.resize(regions.size());
    for (std::size_t x = 0; x < regions.size(); ++x) {
        const Region& r = regions[x];
        Widened& w = widened_[x];
        for (int k = 0; k < 3; ++k) {
            w.low[k] = r.box.low[k] - half;
            w.high[k] = r.box.high[k] + half;
        }
        w.low[3] = r.inner - half;
        w.high[3] = r.outer + half;
    }
}

// Cell sizes from the average widened extent of the finite regions: the largest of the three box axes, and
// the shell's thickness.
RegionGrid::Bounds RegionGrid::cells_per_unit() const {
    double extent[2] = {0.0, 0.0};
    std::size_t measured = 0;
    for (const Widened& w : widened_) {
        if (!finite(w.low, w.high)) continue;
        extent[0] += std::max({w.high[0] - w.low[0], w.high[1] - w.low[1], w.high[2] - w.low[2]});
        extent[1] += w.high[3] - w.low[3];
        ++measured;
    }
    Bounds per_cell;
    for (int a = 0; a < 2; ++a) {
        double size = measured > 0 ? kCellPerRegion * extent[a] / static_cast<double>(measured) : 1.0;
        if (!(size > 0.0) || !std::isfinite(size)) size = 1.0;
        for (int k = a == 0 ? 0 : 3; k < (a == 0 ? 3 : 4); ++k) per_cell[k] = 1.0 / size;
    }
    return per_cell;
}

void RegionGrid::enter_cells(const Bounds& per_cell) {
    const auto n = static_cast<std::uint32_t>(widened_.size());
    entries_.clear();
    wide_.clear();
    is_wide_.assign(n, 0);
    for (std::uint32_t x = 0; x < n; ++x) {
        const Widened& w = widened_[x];
        std::int32_t low[kAxes], high[kAxes];
        bool wide = !finite(w.low, w.high);
        for (int k = 0; k < kAxes && !wide; ++k) {
            low[k] = cell_of(w.low[k], per_cell[k]);
            high[k] = cell_of(w.high[k], per_cell[k]);
            // In 64 bits: the clamped indices may lie 2^31 apart.
            wide = std::int64_t{high[k]} - low[k] >= kMaxSpan[k];
        }
        if (wide) {
            wide_.push_back(x);
            is_wide_[x] = 1;
            continue;
        }
        for (std::int32_t i = low[0]; i <= high[0]; ++i)
            for (std::int32_t j = low[1]; j <= high[1]; ++j)
                for (std::int32_t k = low[2]; k <= high[2]; ++k)
                    for (std::int32_t r = low[3]; r <= high[3]; ++r) entries_.push_back({{i, j, k, r}, x, 0});
    }
}

// A counting sort; distinct cells may share a bucket.
void RegionGrid::sort_by_bucket() {
    const std::size_t buckets = std::bit_ceil(std::max<std::size_t>(16, 2 * entries_.size()));
    const std::uint64_t mask = buckets - 1;
    bucket_starts_.assign(buckets + 1, 0);
    for (Entry& e : entries_) {
        e.bucket = static_cast<std::uint32_t>(hash(e.cell) & mask);
        ++bucket_starts_[e.bucket + 1];
    }
    for (std::size_t b = 0; b < buckets; ++b) bucket_starts_[b + 1] += bucket_starts_[b];
    sorted_.resize(entries_.size());
    for (const Entry& e : entries_) sorted_[bucket_starts_[e.bucket]++] = e;  // each start moves to its end
}

void RegionGrid::pair_within_buckets(const Bounds& per_cell) {
    for (std::size_t begin = 0, end; begin < sorted_.size(); begin = end) {
        end = begin + 1;
        while (end < sorted_.size() && sorted_[end].bucket == sorted_[begin].bucket) ++end;
        for (std::size_t p = begin; p < end; ++p) {
            const Entry& e = sorted_[p];
            const Widened& u = widened_[e.region];
            for (std::size_t q = p + 1; q < end; ++q) {
                const Entry& f = sorted_[q];
                if (!same_cell(e.cell, f.cell)) continue;
                const Widened& v = widened_[f.region];
                if (!meet(u, v)) continue;
                bool owner = true;
                for (int k = 0; k < kAxes && owner; ++k)
                    owner = cell_of(std::max(u.low[k], v.low[k]), per_cell[k]) == e.cell[k];
                if (owner) pairs_.emplace_back(std::min(e.region, f.region), std::max(e.region, f.region));
            }
        }
    }
}

void RegionGrid::pair_wide() {
    const auto n = static_cast<std::uint32_t>(widened_.size());
    for (std::uint32_t w : wide_)
        for (std::uint32_t y = 0; y < n; ++y) {
            if (y == w || (is_wide_[y] && y < w)) continue;  // a pair of wide regions once
            if (meet(widened_[w], widened_[y])) pairs_.emplace_back(std::min(w, y), std::max(w, y));
        }
}

}  // namespace orvantis
