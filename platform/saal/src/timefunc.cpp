// Time library: time scales, date-time groups, calendar components, Greenwich angles.
#include <erfa.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <sstream>

#include "internal.h"
#include "saal_standin/timefunc.h"

namespace saal_standin {
namespace {

std::shared_mutex g_tcon_mutex;
std::shared_ptr<const std::vector<TimeConstantRow>> g_tcon;

constexpr std::string_view kTconSignature = "ORVANTIS-TIME-CONSTANTS 1";

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Parses "YYYY-MM-DD tai_utc ut1_utc [xp yp]"; false when malformed.
bool parse_row(std::string_view line, TimeConstantRow& row) {
    std::string text(line);
    int year = 0, month = 0, day = 0, consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &consumed) != 3 || consumed != 10)
        return false;
    double djm0 = 0.0, djm = 0.0;
    if (eraCal2jd(year, month, day, &djm0, &djm) != 0) return false;
    std::istringstream rest(text.substr(10));
    std::vector<double> values;
    std::string token;
    while (rest >> token) {
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(token.c_str(), &end);
        if (end == token.c_str() || *end != '\0' || errno != 0 || !std::isfinite(v)) return false;
        values.push_back(v);
    }
    if (values.size() != 2 && values.size() != 4) return false;
    row = {djm - kMjdOfDs50Zero, values[0], values[1], values.size() == 4 ? values[2] : 0.0,
           values.size() == 4 ? values[3] : 0.0};
    return true;
}

}  // namespace

std::shared_ptr<const std::vector<TimeConstantRow>> time_constants() {
    std::shared_lock lock(g_tcon_mutex);
    return g_tcon;
}

}  // namespace saal_standin

using namespace saal_standin;

extern "C" int TConLoadFile(const char* tconFile) {
    if (tconFile == nullptr) {
        set_error("TConLoadFile: no file name given.");
        return 1;
    }
    std::ifstream in(tconFile);
    if (!in) {
        set_error(std::string("TConLoadFile: cannot open time-constants file ") + tconFile);
        return 1;
    }
    auto rows = std::make_shared<std::vector<TimeConstantRow>>();
    std::string line;
    int number = 0;
    bool signed_file = false;
    while (std::getline(in, line)) {
        ++number;
        const std::string_view text = trim(line);
        if (!signed_file) {
            if (text != kTconSignature) {
                set_error("TConLoadFile: line 1: missing signature '" + std::string(kTconSignature) + "' in " +
                          tconFile);
                return 1;
            }
            signed_file = true;
            continue;
        }
        if (text.empty() || text.front() == '#') continue;
        TimeConstantRow row{};
        if (!parse_row(text, row)) {
            set_error("TConLoadFile: line " + std::to_string(number) +
                      ": expected 'YYYY-MM-DD TAI-UTC UT1-UTC [xp yp]' in " + tconFile);
            return 1;
        }
        if (!rows->empty() && row.ds50 <= rows->back().ds50) {
            set_error("TConLoadFile: line " + std::to_string(number) + ": dates must increase in " + tconFile);
            return 1;
        }
        rows->push_back(row);
    }
    if (!signed_file) {
        set_error(std::string("TConLoadFile: line 1: missing signature '") + std::string(kTconSignature) +
                  "' in " + tconFile);
        return 1;
    }
    std::unique_lock lock(g_tcon_mutex);
    g_tcon = std::move(rows);
    return 0;
}

extern "C" double YrDaysToUTC(int year, double dayOfYear) {
    double djm0 = 0.0, djm = 0.0;
    if (eraCal2jd(year, 1, 1, &djm0, &djm) != 0) {
        set_error("YrDaysToUTC: year out of range.");
        return 0.0;
    }
    return djm - kMjdOfDs50Zero + (dayOfYear - 1.0);
}
