/*
 * Checks new_uuid. Ids drawn from four threads at once must be lowercase version-4 UUID texts with
 * no repeats. A forked child must not produce the same id as its parent, even though the parent
 * already holds bytes drawn ahead before the fork.
 */
#include "common/uuid.h"

#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using orvantis::new_uuid;

TEST(UuidThreads, VersionFourTextsThatDoNotRepeat) {
    std::set<std::string> seen;
    // More than one block of drawn bytes per thread, on several threads at once.
    std::vector<std::vector<std::string>> drawn(4);
    std::vector<std::thread> threads;
    for (auto& ids : drawn)
        threads.emplace_back([&ids] {
            for (int k = 0; k < 1000; ++k) ids.push_back(new_uuid());
        });
    for (auto& t : threads) t.join();
    for (const auto& ids : drawn)
        for (const std::string& id : ids) {
            ASSERT_EQ(id.size(), 36u);
            for (std::size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[i], '-') << id;
            // Character 14 is the version digit, and character 19 is the variant digit, which must
            // be one of 8, 9, a or b.
            EXPECT_EQ(id[14], '4') << id;
            EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
            EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
            EXPECT_TRUE(seen.insert(id).second) << "repeated " << id;
        }
}

TEST(Uuid, AForkedChildDoesNotRepeatItsParent) {
    (void)new_uuid();  // the parent now holds bytes drawn ahead
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string id = new_uuid();
        // The child sends its id through the pipe and leaves with _exit, using status 1 if the
        // write came up short. The parent then reads exactly 36 bytes and checks the status.
        const bool written = ::write(pipe_ends[1], id.data(), id.size()) == static_cast<ssize_t>(id.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe_ends[1]);
    const std::string parent = new_uuid();
    std::string from_child(36, '\0');
    EXPECT_EQ(::read(pipe_ends[0], from_child.data(), from_child.size()), 36);
    ::close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(from_child, parent);
}

}  // namespace
