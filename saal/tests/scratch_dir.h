// A temporary directory for files that a test writes, removed with everything in it.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

class ScratchDir {
public:
    ScratchDir() {
        static std::atomic<int> count{0};
        root_ = std::filesystem::temp_directory_path() /
                ("orvantis-" + std::to_string(getpid()) + "-" + std::to_string(count++));
        std::filesystem::create_directories(root_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // Writes `contents` to `name` (relative to the directory, parents created) and returns its path.
    std::string write(const std::filesystem::path& name, const std::string& contents) const {
        const auto path = root_ / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << contents;
        return path.string();
    }

private:
    std::filesystem::path root_;
};
