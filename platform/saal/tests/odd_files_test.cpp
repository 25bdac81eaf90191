// The load functions given what is not a readable regular file: refused at once with a text naming it and why,
// and the tables they fill left as they were.
#include "odd_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "internal.h"
#include "last_error.h"
#include "saal_standin/saal.h"

namespace {

struct Loader {
    const char* function;
    int (*load)(const char*);
    // What a refused load leaves as it was: the number of loaded records, or the time-constants table in force.
    std::uintptr_t (*held)();
};

const Loader kLoaders[] = {
    {"SensorLoadFile", SensorLoadFile, [] { return static_cast<std::uintptr_t>(SensorGetCount()); }},
    {"ObsLoadFile", ObsLoadFile, [] { return static_cast<std::uintptr_t>(ObsGetCount()); }},
    {"TConLoadFile", TConLoadFile,
     [] { return reinterpret_cast<std::uintptr_t>(saal_standin::time_constants().get()); }},
};

TEST(OddFiles, AreRefusedAtOnceNamingTheFile) {
    const odd_files::Scratch scratch;
    // A wait for the FIFO's writer ends the test process rather than hang the suite.
    const odd_files::Deadline deadline(60);
    for (const Loader& loader : kLoaders) {
        SCOPED_TRACE(loader.function);
        const std::string f = loader.function;
        struct Case {
            std::string path, says;
        };
        std::vector<Case> cases = {
            // Paths that cannot be opened, with the system's reason.
            {scratch.missing(), f + ": cannot open '" + scratch.missing() + "': No such file or directory."},
            {scratch.zeros() + "/x", f + ": cannot open '" + scratch.zeros() + "/x': Not a directory."},
            {scratch.loop(), f + ": cannot open '" + scratch.loop() + "': Too many levels of symbolic links."},
            {scratch.fifo(), f + ": cannot open '" + scratch.fifo() + "': not a regular file."},
            {scratch.directory(), f + ": cannot open '" + scratch.directory() + "': not a regular file."},
            {"/dev/zero", f + ": cannot open '/dev/zero': not a regular file."},
            {odd_files::kUnreadable,
             f + ": cannot read '" + odd_files::kUnreadable + "': Input/output error."},
        };
        // The superuser opens it all the same.
        if (::geteuid() != 0)
            cases.push_back(
                {scratch.unpermitted(), f + ": cannot open '" + scratch.unpermitted() + "': Permission denied."});
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            const std::uintptr_t held = loader.held();
            EXPECT_NE(loader.load(c.path.c_str()), 0);
            EXPECT_EQ(last_error(), c.says);
            EXPECT_EQ(loader.held(), held);
        }
    }
}

}  // namespace
