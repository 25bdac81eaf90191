/*
 * Exercises the library's entry behaviour: SetAllKeyMode accepts key mode 1 only and explains a
 * refusal in the last error text, which each thread keeps apart and which comes back cut to
 * SAAL_TEXT_LENGTH characters.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "internal.h"
#include "last_error.h"
#include "saal_standin/saal.h"

namespace {

TEST(DllMain, OnlyKeyModeOneIsAccepted) {
    EXPECT_EQ(SetAllKeyMode(1), 0);
    EXPECT_NE(SetAllKeyMode(0), 0);
    EXPECT_NE(last_error().find("key mode"), std::string::npos);
}

TEST(DllMainThreads, LastErrorIsPerThread) {
    saal_standin::set_error("main thread");
    std::thread([] {
        EXPECT_EQ(last_error(), "");
        saal_standin::set_error("worker");
    }).join();
    EXPECT_EQ(last_error(), "main thread");
}

TEST(DllMain, LongErrorTextIsCutToTheBuffer) {
    saal_standin::set_error(std::string(600, 'e'));
    EXPECT_EQ(last_error(), std::string(SAAL_TEXT_LENGTH, 'e'));
}

}  // namespace
