// Paths the load functions must refuse without hanging or filling the memory.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace odd_files {

// A fresh directory holding a FIFO without a writer and a regular file of 1 GiB of zero bytes with no line end,
// sparse so that it takes no disk; removed with the object.
class Scratch {
public:
    Scratch()
        : directory_(std::filesystem::temp_directory_path() / ("orvantis-special-" + std::to_string(getpid()) + "-" +
                                                               std::to_string(count_++))) {
        std::filesystem::create_directories(directory_);
        ::mkfifo(fifo().c_str(), 0600);
        std::ofstream{zeros()};
        std::filesystem::resize_file(zeros(), std::uintmax_t{1} << 30);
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

private:
    static inline int count_ = 0;
    std::filesystem::path directory_;
};

// A regular file whose every read fails (EIO): the first page of the address space is not mapped.
inline constexpr const char* kUnreadable = "/proc/self/mem";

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
