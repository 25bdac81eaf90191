// The SGP4 verification cases of the sgp4 Python package, read where it is installed.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace sgp4_cases {

struct Step {
    double tsince;  // minutes from the epoch
    double r[3];    // km
    double v[3];    // km/s
};

struct Case {
    std::string line1, line2;  // 69 columns
    int number = 0;
    double start = 0.0, stop = 0.0, step = 0.0;
    std::vector<Step> expected;
};

inline std::string data_dir() { return ORVANTIS_SGP4_DATA_DIR; }

// The cases of SGP4-VER.TLE with the states of tcppver.out; empty when the files are missing.
inline std::vector<Case> load() {
    std::vector<Case> cases;
    std::ifstream tle(data_dir() + "/SGP4-VER.TLE");
    std::string line, first;
    while (std::getline(tle, line)) {
        if (line.rfind("1 ", 0) == 0) first = line;
        if (line.rfind("2 ", 0) != 0 || first.empty()) continue;
        Case c;
        c.line1 = first.substr(0, 69);
        c.line2 = line.substr(0, 69);
        c.number = std::stoi(line.substr(2, 5));
        std::istringstream(line.substr(69)) >> c.start >> c.stop >> c.step;
        cases.push_back(c);
        first.clear();
    }
    // Blocks "<number> xx" then one state per line, in the order of the cases.
    std::vector<std::pair<int, std::vector<Step>>> blocks;
    std::ifstream out(data_dir() + "/tcppver.out");
    while (std::getline(out, line)) {
        if (line.find("xx") != std::string::npos) {
            blocks.emplace_back(std::stoi(line), std::vector<Step>{});
            continue;
        }
        Step s;
        if (!blocks.empty() && std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf %lf", &s.tsince, &s.r[0], &s.r[1],
                                           &s.r[2], &s.v[0], &s.v[1], &s.v[2]) == 7)
            blocks.back().second.push_back(s);
    }
    if (blocks.size() != cases.size()) return {};
    for (size_t i = 0; i < cases.size(); ++i) {
        if (blocks[i].first != cases[i].number) return {};
        cases[i].expected = std::move(blocks[i].second);
    }
    return cases;
}

}  // namespace sgp4_cases
