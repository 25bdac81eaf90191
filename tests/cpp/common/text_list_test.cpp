/*
 * Checks TextList, a list of texts appended and read back by index. Texts of any length, empty
 * ones included, come back in order. After reserving room for a count and a total size, appends
 * within that room leave stored text where it was.
 */
#include "common/text_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using orvantis::TextList;

TEST(TextList, TextsOfAnyLengthComeBackInOrder) {
    const std::vector<std::string> texts = {"2008-09-22T00:00:00.000", "", "x", "", "12345-01-01T00:00:00.000", ""};
    TextList list;
    EXPECT_TRUE(list.empty());
    for (const std::string& text : texts) list.push_back(text);
    ASSERT_EQ(list.size(), texts.size());
    EXPECT_FALSE(list.empty());
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(list[i], texts[i]) << i;
}

TEST(TextList, TextsWithinTheRoomTakenStayWhereTheyAre) {
    const std::string text(23, 'a');
    TextList list;
    list.reserve(1000, 1000 * text.size());
    list.push_back(text);
    // 1000 texts of 23 bytes fill the 23000 bytes reserved exactly, so this address must survive
    // all 999 further pushes.
    const char* first = list[0].data();
    for (int k = 1; k < 1000; ++k) list.push_back(text);
    EXPECT_EQ(list[0].data(), first);
    EXPECT_EQ(list[999], text);
}

}  // namespace
