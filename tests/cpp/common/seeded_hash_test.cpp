/*
 * Checks that each SeededTextHash draws its own seed, so one hasher gives equal hashes for equal
 * text while two hashers differ, and that texts of lengths 0, 1, 7, 8, 9 and 16 all hash apart.
 */
#include "common/seeded_hash.h"

#include <set>

#include <gtest/gtest.h>

namespace {

using orvantis::SeededTextHash;

TEST(SeededTextHash, EachHasherDrawsItsOwnSeed) {
    const SeededTextHash first, second;
    EXPECT_NE(first.seed, second.seed);
    EXPECT_EQ(first("25544"), first("25544"));
    EXPECT_NE(first("25544"), second("25544"));
    // Texts around the hasher's eight-byte words, each hashed apart.
    std::set<std::size_t> hashes;
    for (const char* text : {"", "a", "abcdefg", "abcdefgh", "abcdefghi", "abcdefghabcdefgh"})
        hashes.insert(first(text));
    EXPECT_EQ(hashes.size(), 6u);
}

}  // namespace
