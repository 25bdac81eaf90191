/*
 * Wraps the TLE routines. They parse two lines into a field array plus text fields, build lines
 * back from those, add and remove satellites by key, and compute line checksums. append_check_sums
 * asks the library for both sums and appends each one as a final digit.
 */
#include "saal/tle.h"

#include "saal_standin/tle.h"

namespace saal {

Result<int64_t> tle_add_sat_fr_array(const TleFieldArray& values, std::string_view text_fields) {
    const CBuffer fields = c_buffer_from_str(text_fields);
    const int64_t key = TleAddSatFrArray(values.data(), fields.get());
    // A key of zero or below means the add failed.
    if (key <= 0) return fail(get_last_err_msg());
    return key;
}

Result<std::pair<TleFieldArray, std::string>> tle_lines_to_array(std::string_view line_1, std::string_view line_2) {
    const CBuffer l1 = c_buffer_from_str(line_1), l2 = c_buffer_from_str(line_2);
    TleFieldArray values{};
    CBuffer fields;
    if (TleLinesToArray(l1.get(), l2.get(), values.data(), fields.get()) != 0) return fail(get_last_err_msg());
    return std::pair{values, string_from_c_buffer(fields)};
}

Result<std::pair<std::string, std::string>> tle_gp_array_to_lines(const TleFieldArray& values,
                                                                  std::string_view text_fields) {
    const CBuffer fields = c_buffer_from_str(text_fields);
    CBuffer l1, l2;
    if (TleGPArrayToLines(values.data(), fields.get(), l1.get(), l2.get()) != 0) return fail(get_last_err_msg());
    // Both lines are trimmed before they are returned.
    return std::pair{trim_unicode(string_from_c_buffer(l1)), trim_unicode(string_from_c_buffer(l2))};
}

Result<std::pair<int, int>> get_check_sums(std::string_view line_1, std::string_view line_2) {
    const CBuffer l1 = c_buffer_from_str(line_1), l2 = c_buffer_from_str(line_2);
    int sum_1 = 0, sum_2 = 0, error = 0;
    GetCheckSums(l1.get(), l2.get(), &sum_1, &sum_2, &error);
    // Failure here is signalled through the error output, not a return status.
    if (error != 0) return fail(get_last_err_msg());
    return std::pair{sum_1, sum_2};
}

void tle_remove_sat(int64_t key) { TleRemoveSat(key); }

void fix_exponent_signs(std::string& line_1) {
    for (std::size_t byte : {std::size_t{50}, std::size_t{59}})
        if (line_1.size() > byte && line_1[byte] == ' ') line_1[byte] = '+';
}

// Gives the last decimal digit, made non-negative. For example, 137 gives '7', and -3 gives ((-3 %
// 10) + 10) % 10 = 7, so also '7'.
char check_digit(int checksum) {
    const int digit = ((checksum % 10) + 10) % 10;
    return static_cast<char>('0' + digit);
}

// Both sums are obtained before anything is appended, so a failure leaves both lines unchanged.
Result<void> append_check_sums(std::string& line_1, std::string& line_2) {
    auto sums = get_check_sums(line_1, line_2);
    if (!sums) return std::move(sums).failure();
    line_1 += check_digit(sums->first);
    line_2 += check_digit(sums->second);
    return {};
}

}  // namespace saal
