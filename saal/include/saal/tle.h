// Gateway to the element-set library: value arrays, text fields, lines and checksums.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "saal/lib.h"

namespace saal {

// The 64-value array of an element set (slots in saal_standin/tle.h).
using TleFieldArray = std::array<double, 64>;

// A new satellite key for a value array and its text fields; a key that is not positive is a failure.
Result<int64_t> tle_add_sat_fr_array(const TleFieldArray& values, std::string_view text_fields);
// The value array and the untrimmed text fields of two lines.
Result<std::pair<TleFieldArray, std::string>> tle_lines_to_array(std::string_view line_1, std::string_view line_2);
// The two lines of a value array, each trimmed. Fails with the library's text, which names the field, when a
// value does not fit its columns: a line is never written with a changed value.
Result<std::pair<std::string, std::string>> tle_gp_array_to_lines(const TleFieldArray& values,
                                                                  std::string_view text_fields);
// The checksums of two lines; a non-zero error code is a failure.
Result<std::pair<int, int>> get_check_sums(std::string_view line_1, std::string_view line_2);
// Removes a satellite from the element-set library; the result is ignored.
void tle_remove_sat(int64_t key);

// Blank exponent signs of line 1 (bytes 50 and 59) become "+".
void fix_exponent_signs(std::string& line_1);
// The digit appended for a checksum: its remainder modulo 10, in 0 to 9 also for a negative checksum.
char check_digit(int checksum);
// Appends the checksum digit to each line; on failure the lines stay unchanged.
Result<void> append_check_sums(std::string& line_1, std::string& line_2);

}  // namespace saal
