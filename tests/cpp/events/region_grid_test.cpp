#include "events/region_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace {

using namespace orvantis;
using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

bool apart(double low_a, double high_a, double low_b, double high_b, double half) {
    return high_a + half < low_b - half || high_b + half < low_a - half;
}

Pairs brute_force(const std::vector<Region>& regions, double reach) {
    const double half = reach / 2.0;
    Pairs pairs;
    for (std::uint32_t x = 0; x < regions.size(); ++x)
        for (std::uint32_t y = x + 1; y < regions.size(); ++y) {
            const Region& a = regions[x];
            const Region& b = regions[y];
            bool far = apart(a.inner, a.outer, b.inner, b.outer, half);
            for (int k = 0; k < 3; ++k)
                far = far || apart(a.box.low[k], a.box.high[k], b.box.low[k], b.box.high[k], half);
            if (!far) pairs.emplace_back(x, y);
        }
    return pairs;
}

Pairs sorted(Pairs p) {
    std::sort(p.begin(), p.end());
    return p;
}

// Random regions of mixed sizes in a LEO band, some far larger than the cells, some touching exactly, points,
// and bounds that are infinite or NaN: the grid finds exactly the pairs within reach, each once, x < y.
TEST(RegionGrid, FindsExactlyThePairsWithinReach) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    RegionGrid grid;  // reused from case to case
    for (int round = 0; round < 5; ++round) {
        std::vector<Region> regions;
        for (int k = 0; k < 3000; ++k) {
            Region r;
            const double radius = 6800.0 + 800.0 * unit(random) / (round + 1);
            const double z = 2.0 * unit(random) - 1.0, phi = 2.0 * M_PI * unit(random);
            const double across = radius * std::sqrt(1 - z * z);
            const Point centre{across * std::cos(phi), across * std::sin(phi), radius * z};
            const double size = k % 97 == 0 ? 5000.0 : 300.0 * unit(random);
            for (int a = 0; a < 3; ++a) {
                r.box.low[a] = centre[a] - size * unit(random);
                r.box.high[a] = centre[a] + size * unit(random);
            }
            r.inner = radius - (k % 89 == 0 ? 500.0 : 10.0 * unit(random));
            r.outer = radius + 10.0 * unit(random);
            regions.push_back(r);
        }
        const Region& first = regions[0];
        regions.push_back({{first.box.high, {first.box.high[0] + 1, first.box.high[1] + 1, first.box.high[2] + 1}},
                           first.outer,
                           first.outer + 1.0});
        regions.push_back({{regions[1].box.low, regions[1].box.low}, regions[1].inner, regions[1].inner});  // a point
        if (round == 1) regions.push_back({{{-inf, 0.0, 0.0}, {0.0, 1e300, 1.0}}, 0.0, inf});
        if (round == 2) regions.push_back({{{nan, 0.0, 0.0}, {1.0, 1.0, 1.0}}, 0.0, 7000.0});
        if (round == 3) regions.push_back({{{1e30, 1e30, 1e30}, {1e30, 1e30, 1e30}}, 1e30, 1e30});
        const double reach = round == 4 ? 0.0 : 5.0 * round;
        const Pairs found = grid.near_pairs(regions, reach);
        EXPECT_EQ(sorted(found), brute_force(regions, reach)) << round;
        for (const auto& [x, y] : found) EXPECT_LT(x, y);
        if (round == 0) {
            EXPECT_GT(found.size(), 50u);
        }
    }
    EXPECT_TRUE(grid.near_pairs({}, 1.0).empty());
}

// Equal points all meet: zero-width regions give the grid no extent to size its cells by.
TEST(RegionGrid, EqualPoints) {
    const std::vector<Region> regions(5, Region{{{1.0, 2.0, 3.0}, {1.0, 2.0, 3.0}}, 4.0, 4.0});
    RegionGrid grid;
    EXPECT_EQ(grid.near_pairs(regions, 0.0).size(), 10u);
}

// A reach near the largest double widens every region across the whole clamped range of cell indices, a span
// that does not fit 32 bits: each region is wide, and every pair meets.
TEST(RegionGrid, AReachAcrossEveryCell) {
    std::vector<Region> regions;
    for (int k = 0; k < 20; ++k) {
        const double x = 7000.0 + 10.0 * k;
        regions.push_back({{{x, 0.0, 0.0}, {x + 1.0, 1.0, 1.0}}, x, x + 1.0});
    }
    RegionGrid grid;
    for (double reach : {1e300, 1e308})
        EXPECT_EQ(sorted(grid.near_pairs(regions, reach)), brute_force(regions, reach)) << reach;
}

}  // namespace
