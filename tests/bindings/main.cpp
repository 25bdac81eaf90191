// The binding layer's tests run inside one embedded interpreter.
#include <gtest/gtest.h>

#include "bindings/py/core.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests fork; with an interpreter running they must re-execute the binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Py_InitializeEx(0);
    const int result = RUN_ALL_TESTS();
    // The interpreter is left running: worker threads of the tests may still hold references.
    return result;
}
