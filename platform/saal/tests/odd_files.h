// Paths the load functions must refuse without hanging or filling the memory.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <cstddef>
#include <fstream>
#include <string>

namespace odd_files {

// A fresh directory holding a FIFO without a writer, a regular file of 1 GiB of zero bytes with no line end,
// sparse so that it takes no disk, an empty file that only the superuser may open, and a symbolic link to itself;
// removed with the object.
class Scratch {
public:
    Scratch()
        : directory_(std::filesystem::temp_directory_path() / ("orvantis-special-" + std::to_string(getpid()) + "-" +
                                                               std::to_string(count_++))) {
        std::filesystem::create_directories(directory_);
        ::mkfifo(fifo().c_str(), 0600);
        std::ofstream{zeros()};
        std::filesystem::resize_file(zeros(), std::uintmax_t{1} << 30);
        std::ofstream{unpermitted()};
        std::filesystem::permissions(unpermitted(), std::filesystem::perms::none);
        std::filesystem::create_symlink(loop(), loop());
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string directory() const { return directory_.string(); }
    std::string fifo() const { return (directory_ / "fifo").string(); }
    std::string zeros() const { return (directory_ / "zeros").string(); }
    std::string unpermitted() const { return (directory_ / "unpermitted").string(); }
    std::string loop() const { return (directory_ / "loop").string(); }
    std::string missing() const { return (directory_ / "missing").string(); }

private:
    static inline int count_ = 0;
    std::filesystem::path directory_;
};

// A regular file whose every read fails (EIO): the first page of the address space is not mapped.
inline constexpr const char* kUnreadable = "/proc/self/mem";

// The bytes the load functions read at a time.
inline constexpr std::size_t kReadBlock = 8192;

// `head`, then blank lines up to where `line` starts `before` bytes short of the end of the first read block, then
// `line` and a line feed: the line straddles the block, `before` bytes in it and the rest in the next.
inline std::string across_a_read_block(const std::string& head, const std::string& line, std::size_t before) {
    return head + std::string(kReadBlock - before - head.size(), '\n') + line + "\n";
}

// Ends the test process when still alive after `seconds`, so that a load that waits for a FIFO's writer fails
// rather than hangs the suite (each test runs in a process of its own).
class Deadline {
public:
    explicit Deadline(unsigned seconds) { ::alarm(seconds); }
    ~Deadline() { ::alarm(0); }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
};

}  // namespace odd_files
