// Shortest decimal texts of numbers: the fewest digits that read back to the same double.
#pragma once

#include <string>

namespace orvantis {

// Plain decimal notation, no exponent and no forced fraction: 5, 9.25, 0.00001, 100000000000000000000.
std::string display_number(double value);
// At least one fractional digit (25000.0); exponent form below 1e-4 and from 1e16 on (1e-5, 1.5e16).
std::string debug_number(double value);
// Fixed notation with exactly `decimals` fraction digits, correctly rounded: fixed_number(12.3456, 3) is
// "12.346". NaN and the infinities are written "NaN", "inf" and "-inf".
std::string fixed_number(double value, int decimals);

}  // namespace orvantis
