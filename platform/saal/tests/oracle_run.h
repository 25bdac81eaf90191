// A Python oracle of tests/oracle/ run on an input file of its own, read as it prints.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// The script runs on `input`, written to a file named after `name` and this process; the test reads what it prints
// from output() (none when it could not be started). The file is removed once the script has ended.
class OracleRun {
public:
    OracleRun(const char* script, const std::string& name, const std::string& input)
        : input_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()) + ".txt")),
          command_(std::string(ORVANTIS_PYTHON) + " " + script + " " + input_.string()) {
        std::ofstream(input_) << input;
        pipe_ = popen(command_.c_str(), "r");
    }
    OracleRun(const OracleRun&) = delete;
    OracleRun& operator=(const OracleRun&) = delete;
    ~OracleRun() {
        if (pipe_) pclose(pipe_);
        std::filesystem::remove(input_);
    }

    FILE* output() const { return pipe_; }
    const std::string& command() const { return command_; }

private:
    std::filesystem::path input_;
    std::string command_;
    FILE* pipe_ = nullptr;
};
