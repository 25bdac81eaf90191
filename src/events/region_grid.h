// The pairs among many regions that come within a distance of each other, found through a uniform hash grid.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "events/trajectory_bounds.h"

namespace orvantis {

// Cells span the three axes and the radius: cubes about twice as wide as the average box, shells about twice
// as thick as the average region's. Each region enters the cells it touches, and a pair is examined in the
// cell that holds the low corner of its overlap, so once. A region that is not finite or spans more than a
// few cells of an axis is compared with every other region instead. The buffers are kept from one call to
// the next; one grid serves one thread at a time.
class RegionGrid {
public:
    // The pairs (x, y), x < y, of indices of regions whose boxes come within `reach` of each other on every
    // axis and whose shells come within `reach` of each other (closed intervals, each widened by half the
    // reach; a NaN bound meets everything), in no particular order. Valid until the next call.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& near_pairs(std::span<const Region> regions,
                                                                           double reach);

private:
    static constexpr int kAxes = 4;  // x, y, z, radius
    using Bounds = std::array<double, kAxes>;
    struct Widened {
        Bounds low;
        Bounds high;
    };
    struct Entry {
        std::int32_t cell[kAxes];
        std::uint32_t region;
        std::uint32_t bucket;
    };
    // The steps of near_pairs: the regions widened by half the reach; the cells per unit of each axis; each
    // region entered in the cells it touches, or listed as wide; the entries gathered by the bucket of their
    // cell; the pairs that meet in a cell that holds the low corner of their overlap; the pairs of a wide
    // region.
    void widen(std::span<const Region> regions, double half);
    Bounds cells_per_unit() const;
    void enter_cells(const Bounds& per_cell);
    void sort_by_bucket();
    void pair_within_buckets(const Bounds& per_cell);
    void pair_wide();

    std::vector<Widened> widened_;
    std::vector<Entry> entries_;
    std::vector<Entry> sorted_;
    std::vector<std::uint32_t> bucket_starts_;
    std::vector<std::uint32_t> wide_;
    std::vector<char> is_wide_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs_;
};

}  // namespace orvantis
