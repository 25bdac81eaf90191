// A two-line element set, registered with the platform libraries for as long as any copy lives.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "elements/cartesian_state.h"
#include "elements/force_properties.h"
#include "elements/keplerian_state.h"
#include "elements/model_jump.h"
#include "saal/sgp4.h"

namespace orvantis {

class TLE {
public:
    std::string satellite_id;
    std::int32_t norad_id = 0;
    std::optional<std::string> name;
    Classification classification = Classification::Unclassified;
    std::string designator;
    KeplerianState keplerian_state;
    ForceProperties force_properties;

    // Registers the element set with the libraries (a new key) and returns the record.
    static Result<TLE> make(std::string satellite_id, std::int32_t norad_id, std::optional<std::string> name,
                            Classification classification, std::string designator, KeplerianState keplerian_state,
                            ForceProperties force_properties);
    // With `line_3`, `line_1` is the name line and the element lines follow. Fails with "line_{n} contains a NUL
    // byte" for the element line that element_line_with_nul names, else as from_two_lines; then, once the element
    // lines have parsed, with "the name line is an element line {1|2}: a set lacks a line" when the name line begins
    // with an element line 1 or 2 that the library's line checks accept, whatever follows it: another set's line,
    // left in the name's place by a missing line or by two lines joined into one. Any other name is taken, also one
    // that begins with a digit ("1 SAT", "1998-067A"); a leading "0 " is dropped and the rest trimmed.
    static Result<TLE> from_lines(std::string_view line_1, std::string_view line_2,
                                  std::optional<std::string_view> line_3 = std::nullopt);
    // Which of the lines given as to from_lines (1 to 3) is the first element line holding a NUL byte, or none.
    // The library reads a line only up to its first NUL, so it would read another line than the one given (one
    // cut short, or one without what follows column 68); the name line never reaches the library and may hold one.
    static std::optional<std::size_t> element_line_with_nul(std::string_view line_1, std::string_view line_2,
                                                            std::optional<std::string_view> line_3 = std::nullopt);
    static Result<TLE> from_two_lines(std::string_view line_1, std::string_view line_2);
    // Whether the lines can carry a NORAD number and a designator: Alpha-5 numbers run from 0 to 339999, and the
    // designator field holds 8 columns of printable ASCII. Fails with a text naming what does not fit.
    static Result<void> check_line_fields(std::int32_t norad_id, std::string_view designator);

    saal::TleFieldArray to_field_array() const;
    std::string to_text_fields() const;
    // The two lines with their checksum digits; fails with the library's text naming the first field whose value
    // does not fit its columns.
    Result<std::pair<std::string, std::string>> get_lines() const;

    // The key in the libraries; 0 for a record without one.
    std::int64_t key() const noexcept { return key_.key(); }

    // Mean motion (rev/day): the Kozai value for MeanKozaiGP, else that of the semi-major axis.
    double mean_motion() const;

    // SGP4 state in TEME carrying `epoch`; its day count is read as UTC whatever its system.
    Result<CartesianState> get_state_at_epoch(const Epoch& epoch) const;
    // The jumps of SGP4 between two UTC day counts (finite), in time order; none for a near-Earth set. Fails with the
    // library's text.
    Result<std::vector<ModelJump>> get_model_jumps(double from_ds50_utc, double to_ds50_utc) const;
    // SGP4 mean elements (library order) at a UTC day count.
    Result<KeplerianArray> get_mean_keplerian_elements(double ds50_utc) const;
    // The SGP4 mean elements at `epoch` as a TEME state of this set's type carrying `epoch`.
    Result<KeplerianState> get_keplerian_state_at_epoch(const Epoch& epoch) const;
    // Mean equinoctial elements at a UTC day count.
    Result<std::array<double, 6>> get_mean_equinoctial_elements(double ds50_utc) const;
    // A new registration of this set with its mean equinoctial elements corrected by dx[0..5], the drag
    // coefficient by dx[6] when estimated and the SRP coefficient by the row after it when estimated.
    Result<TLE> with_state_correction(const std::vector<double>& dx, bool estimate_drag, bool estimate_srp) const;

private:
    saal::SatKeyHandle key_;
};

}  // namespace orvantis
