// A small mutation fuzzer: random edits of seed texts, for tests that a reader takes nothing wrong from them.
//
// The run is bounded and repeatable: a fixed random seed and a fixed number of mutants. For a longer search,
// ORVANTIS_FUZZ_SCALE multiplies the number of mutants and ORVANTIS_FUZZ_SEED changes the random seed.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "last_error.h"

namespace mutation_fuzzer {

// Texts that other readers take for numbers or that sit at the edges of the fields of these formats. The
// formatter would give each a line of its own.
// clang-format off
inline constexpr std::string_view kTokens[] = {
    "inf",   "nan",   "-inf",     "NaN",     "0x1p1000", "0x1p-3", "e+86",   "E288",     "e-5",   "1e308",
    "1e309", "1e-320", "-0",      "+",       "-",        ".",      "..",     " ",        "    ",  "\t",
    "\r",    "\n",    std::string_view("\0", 1), "9",    "99999999", "00000",  "0000000", "360.0000", "180.0001",
    "-34.0000", "366", "367",     "000",     "Z9999",    "I0000",  "O",      "\xC3\xA9", "\xC3",  "\xFF",
    "#",     "4",     "6",        "7",       "2147483648", "-2147483649", "1.7976931348623157e308",
};
// clang-format on

// The number of mutants of a run: `base`, times ORVANTIS_FUZZ_SCALE when set.
inline long rounds(long base) {
    const char* scale = std::getenv("ORVANTIS_FUZZ_SCALE");
    const long factor = scale != nullptr ? std::strtol(scale, nullptr, 10) : 1;
    return base * (factor > 0 ? factor : 1);
}

class Mutator {
public:
    // `stream` keeps the fuzzers of different readers apart; ORVANTIS_FUZZ_SEED moves them all.
    explicit Mutator(std::uint64_t stream) {
        const char* seed = std::getenv("ORVANTIS_FUZZ_SEED");
        random_.seed(stream * 0x9E3779B97F4A7C15ull + (seed != nullptr ? std::strtoull(seed, nullptr, 10) : 0));
    }

    // A number in [0, n).
    std::size_t below(std::size_t n) {
        return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
    std::mt19937_64& random() { return random_; }

    // `text` after one to four edits: a byte replaced, inserted or removed, a token written over the text or put
    // into it, a span repeated, or two bytes swapped. Most edits keep the length, as column formats need.
    std::string mutate(std::string text) {
        const std::size_t edits = 1 + below(4);
        for (std::size_t i = 0; i < edits; ++i) edit(text);
        return text;
    }

private:
    char byte() {
        static constexpr std::string_view kLikely = "0123456789  .+-eE";
        return chance(0.8) ? kLikely[below(kLikely.size())] : static_cast<char>(below(256));
    }

    void edit(std::string& text) {
        const std::size_t at = below(text.size() + 1);
        const std::string_view token = kTokens[below(std::size(kTokens))];
        switch (below(7)) {
            case 0:
            case 1:
                if (at < text.size()) text[at] = byte();
                break;
            case 2:  // a token written over the text, keeping its length where it fits
                text.replace(at, std::min(token.size(), text.size() - at), token);
                break;
            case 3: text.insert(at, token); break;
            case 4:
                if (chance(0.5))
                    text.insert(at, 1, byte());
                else
                    text.erase(at, 1 + below(3));
                break;
            case 5: {  // a span repeated
                const std::size_t length = below(std::min<std::size_t>(text.size() - std::min(at, text.size()), 90));
                text.insert(at, text.substr(at, length));
                break;
            }
            default:
                if (!text.empty()) std::swap(text[below(text.size())], text[below(text.size())]);
        }
    }

    std::mt19937_64 random_;
};

// A file in memory that the loaders open by its path: mutants are written many thousand times.
class MemoryFile {
public:
    MemoryFile() : fd_(memfd_create("orvantis-fuzz", 0)), path_("/proc/self/fd/" + std::to_string(fd_)) {}
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the contents; false when they could not be written.
    bool write(std::string_view contents) {
        return fd_ >= 0 && ftruncate(fd_, 0) == 0 &&
               pwrite(fd_, contents.data(), contents.size(), 0) == static_cast<ssize_t>(contents.size());
    }
    const std::string& path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

// Loads mutants of the file `seed` through `load_file`, a load function of the libraries given a path. A refused
// mutant must fail with a text starting "<function>: line " and leave `unchanged()` true; a loaded one is handed
// to `check` with the mutant, for its messages. Stops at the test's first failure.
template <class LoadFile, class Unchanged, class Check>
void fuzz_file(std::uint64_t stream, const std::string& seed, LoadFile load_file, const std::string& function,
               Unchanged unchanged, Check check) {
    MemoryFile path;
    Mutator mutator(stream);
    long loads = 0;
    for (long round = 0; round < rounds(20000) && !::testing::Test::HasFailure(); ++round) {
        const std::string file = mutator.mutate(seed);
        ASSERT_TRUE(path.write(file));
        const std::string what = "mutant:\n" + file;
        if (load_file(path.path().c_str()) != 0) {
            EXPECT_EQ(last_error().rfind(function + ": line ", 0), 0u) << last_error() << "\n" << what;
            EXPECT_TRUE(unchanged()) << what;
            continue;
        }
        ++loads;
        check(what);
    }
    EXPECT_GT(loads, 100);  // the mutants reach past the reader
}

}  // namespace mutation_fuzzer
