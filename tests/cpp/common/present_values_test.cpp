/*
 * Checks present_values, which takes a vector of optionals by move and returns only the values
 * that hold something, in their order. An empty string counts as present, and all-empty or empty
 * input gives an empty vector.
 */
#include "common/present_values.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using orvantis::present_values;

TEST(PresentValues, KeepsTheOrderAndDropsTheEmpty) {
    std::vector<std::optional<std::string>> found{std::nullopt, "b", "a", std::nullopt, "", "c", std::nullopt};
    EXPECT_EQ(present_values(std::move(found)), (std::vector<std::string>{"b", "a", "", "c"}));
    EXPECT_TRUE(present_values(std::vector<std::optional<int>>(3)).empty());
    EXPECT_TRUE(present_values(std::vector<std::optional<int>>{}).empty());
}

TEST(PresentValues, MovesTheValuesOut) {
    std::vector<std::optional<std::unique_ptr<int>>> found;
    found.emplace_back(std::make_unique<int>(7));
    found.emplace_back(std::nullopt);
    found.emplace_back(std::make_unique<int>(9));
    const int* first = found[0]->get();
    const auto values = present_values(std::move(found));
    ASSERT_EQ(values.size(), 2u);
    // Equal addresses show the unique_ptr itself was moved out rather than rebuilt.
    EXPECT_EQ(values[0].get(), first);
    EXPECT_EQ(*values[1], 9);
}

}  // namespace
