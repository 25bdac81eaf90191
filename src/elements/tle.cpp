/*
 * Converts between element-set records and the library's field array and text fields, parses two
 * or three text lines into records, writes records back as lines, and wraps SGP4 calls made on a
 * record's registered key. Every record built here (from_two_lines, from_lines via from_two_lines,
 * with_state_correction) ends in make. make fills the public fields first, because to_field_array
 * and to_text_fields read them, and then registers a key with the library. from_lines rejects NUL
 * bytes before any parsing. It parses the element lines next and only then checks the name line.
 * The propagation and element methods only read key() and the stored state.
 */
#include "elements/tle.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/internal_failure.h"
#include "common/log.h"
#include "common/uuid.h"
#include "saal/elements.h"

namespace orvantis {
namespace {

// Target of the debug record that get_state_at_epoch writes when a propagation fails.
constexpr std::string_view kLogTarget = "orvantis::elements::tle";

// Slots of the value array.
enum Slot : std::size_t {
    // Indices into the library's field array; to_field_array value-initializes the array, so every
    // index not listed here stays zero.
    kNorad = 0,
    kEpoch = 1,
    kMeanMotionDot = 2,
    kMeanMotionDotDot = 3,
    kBStar = 4,
    kEphemerisType = 5,
    kInclination = 20,
    kRaan = 21,
    kEccentricity = 22,
    kArgumentOfPerigee = 23,
    kMeanAnomaly = 24,
    kMeanMotion = 25,
    kBTerm = 32,
    kAgom = 38,
};

// A value of the array as a 32-bit integer: saturating, NaN giving 0.
std::int32_t saturating_int(double value) {
    // Comparing before casting avoids converting an out-of-range double to int, which is
    // undefined; in range the value is truncated toward zero, so 2.9 gives 2 and -5.7 gives -5.
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

// Any other number gives none, and from_two_lines then fails with that number in its text.
std::optional<KeplerianType> ephemeris_type(std::int32_t value) {
    switch (value) {
        case 0: return KeplerianType::MeanKozaiGP;
        case 2: return KeplerianType::MeanBrouwerGP;
        case 4: return KeplerianType::MeanBrouwerXP;
        default: return std::nullopt;
    }
}

// Matches exactly one uppercase letter; the caller trims first, and "u" or "" give none.
std::optional<Classification> classification_of(std::string_view letter) {
    if (letter == "U") return Classification::Unclassified;
    if (letter == "C") return Classification::Confidential;
    if (letter == "S") return Classification::Secret;
    return std::nullopt;
}

// What the lines carry: Alpha-5 satellite numbers ("Z9999" is the last) and 8 columns of designator.
constexpr std::int32_t kMaxLineNoradId = 339999;
constexpr std::size_t kDesignatorColumns = 8;

// Columns 3-7 of either element line: the satellite number.
constexpr std::size_t kNumberOffset = 2;
constexpr std::size_t kNumberColumns = 5;

// Which element line, 1 or 2, `name` begins with as the library's line checks judge it, whatever follows; none
// when it begins with neither. `line_1` and `line_2` are a set's element lines, which passed those checks. The name
// takes the place of the set's line of its number, and the other line takes the name's satellite number, the one
// field the lines must share, so the pair parses exactly when the name passes the checks of its line. A name
// shorter than the number's columns is no element line. The library reads a line up to its 69th column or a NUL
// before it: what follows is not read, and a NUL within the columns ends the line there, short of an element line.
std::optional<int> element_line_of_name(std::string_view name, std::string_view line_1, std::string_view line_2) {
    if (name.size() < kNumberOffset + kNumberColumns || (name[0] != '1' && name[0] != '2')) return std::nullopt;
    const bool first = name[0] == '1';
    std::string other(first ? line_2 : line_1);
    other.replace(kNumberOffset, kNumberColumns, name.substr(kNumberOffset, kNumberColumns));
    // The name keeps its own place in the pair: it goes first when it begins with '1', second when
    // it begins with '2'.
    const bool parses = (first ? saal::tle_lines_to_array(name, other) : saal::tle_lines_to_array(other, name)).ok();
    if (!parses) return std::nullopt;
    return first ? 1 : 2;
}

// Every value other than Confidential and Secret, Unclassified included, is written as 'U'.
constexpr char classification_letter(Classification c) {
    switch (c) {
        case Classification::Confidential: return 'C';
        case Classification::Secret: return 'S';
        default: return 'U';
    }
}

}  // namespace

Result<TLE> TLE::make(std::string satellite_id, std::int32_t norad_id, std::optional<std::string> name,
                      Classification classification, std::string designator, KeplerianState keplerian_state,
                      ForceProperties force_properties) {
    // Fields are set before registering because the key is built from to_field_array and
    // to_text_fields of this very record.
    TLE tle;
    tle.satellite_id = std::move(satellite_id);
    tle.norad_id = norad_id;
    tle.name = std::move(name);
    tle.classification = classification;
    tle.designator = std::move(designator);
    tle.keplerian_state = keplerian_state;
    tle.force_properties = force_properties;
    auto handle = saal::register_sat_key(tle.to_field_array(), tle.to_text_fields());
    // A failed registration returns the library's failure, so no record without a key leaves make.
    if (!handle) return std::move(handle).failure();
    tle.key_ = std::move(handle).value();
    return tle;
}

saal::TleFieldArray TLE::to_field_array() const {
    saal::TleFieldArray a{};
    const KeplerianElements& e = keplerian_state.elements;
    const ForceProperties& f = force_properties;
    const auto type = keplerian_state.keplerian_type;
    a[kNorad] = static_cast<double>(norad_id);
    a[kEpoch] = keplerian_state.epoch.days_since_1950;
    // Force terms go to different slots by type: GP sets fill slots 2-4, MeanBrouwerXP fills slots
    // 32 and 38 and leaves 2-4 zero, and Osculating puts its drag term in the mean-motion-dot slot
    // and its SRP term in the B* slot.
    switch (type) {
        case KeplerianType::MeanKozaiGP:
        case KeplerianType::MeanBrouwerGP:
            a[kMeanMotionDot] = f.mean_motion_dot;
            a[kMeanMotionDotDot] = f.mean_motion_dot_dot;
            a[kBStar] = f.b_star();
            break;
        case KeplerianType::MeanBrouwerXP:
            a[kBTerm] = f.drag_term();
            a[kAgom] = f.srp_term();
            break;
        case KeplerianType::Osculating:
            a[kMeanMotionDot] = f.drag_term();
            a[kBStar] = f.srp_term();
            break;
    }
    // The type is written as its enum's integer value, which ephemeris_type reads back for 0, 2
    // and 4.
    a[kEphemerisType] = static_cast<double>(static_cast<int>(type));
    a[kInclination] = e.inclination;
    a[kRaan] = e.raan;
    a[kEccentricity] = e.eccentricity;
    a[kArgumentOfPerigee] = e.argument_of_perigee;
    a[kMeanAnomaly] = e.mean_anomaly;
    // Mean motion is derived from the stored elements rather than stored, so it follows any change
    // to the semi-major axis.
    a[kMeanMotion] = mean_motion_of(e, type);
    return a;
}

std::string TLE::to_text_fields() const {
    std::string text(1, classification_letter(classification));
    text += designator;
    return saal::string_from_c_buffer(saal::c_buffer_from_str(text));
}

Result<TLE> TLE::from_two_lines(std::string_view line_1, std::string_view line_2) {
    auto parsed = saal::tle_lines_to_array(line_1, line_2);
    if (!parsed) return std::move(parsed).failure();
    const auto& [a, text_fields] = parsed.value();

    // Saturating first means a NaN or huge field becomes a number that ephemeris_type rejects
    // instead of an undefined conversion.
    const std::int32_t type_number = saturating_int(a[kEphemerisType]);
    const auto type = ephemeris_type(type_number);
    if (!type) return fail("Invalid KeplerianType value: " + std::to_string(type_number));

    double n = a[kMeanMotion];
    // Only a Kozai mean motion is converted to Brouwer before n_to_a, so the stored semi-major
    // axis is Brouwer-based for every type.
    if (*type == KeplerianType::MeanKozaiGP) n = saal::kozai_to_brouwer(a[kEccentricity], a[kInclination], n);
    KeplerianState state;
    state.elements = {saal::n_to_a(n), a[kEccentricity],      a[kInclination],
                      a[kRaan],        a[kArgumentOfPerigee], a[kMeanAnomaly]};
    state.epoch = Epoch{a[kEpoch], TimeSystem::UTC};
    state.keplerian_type = *type;
    state.frame = ReferenceFrame::TEME;

    ForceProperties f;
    // The lines carry no areas or mass, so they are set to 1 and the coefficients hold the force
    // values read.
    f.srp_area = 1.0;
    f.drag_area = 1.0;
    f.mass = 1.0;
    f.mean_motion_dot = a[kMeanMotionDot];
    f.mean_motion_dot_dot = a[kMeanMotionDotDot];
    if (*type == KeplerianType::MeanBrouwerXP) {
        f.drag_coefficient = a[kBTerm];
        f.srp_coefficient = a[kAgom];
    } else {
        // A GP set's B* is scaled into a drag coefficient; its lines carry no SRP term, so that
        // coefficient is 0.
        f.drag_coefficient = a[kBStar] * kBStarToDragTerm;
        f.srp_coefficient = 0.0;
    }

    const std::string_view fields(text_fields);
    // The first byte of the text fields is the classification letter; empty text gives an empty
    // letter, which fails below.
    const std::string letter = saal::utf8_lossy(fields.substr(0, 1));
    const auto classification = classification_of(saal::trim_unicode(letter));
    if (!classification) return fail("Invalid TLE classification: " + letter);
    // The designator is at most 12 bytes after the letter, trimmed; the min keeps the start within
    // the text so substr cannot throw.
    std::string designator =
        saal::trim_unicode(saal::utf8_lossy(fields.substr(std::min<std::size_t>(1, fields.size()), 12)));

    // Each parse takes a new UUID and a new key, so parsing the same lines twice gives two
    // distinct records; the name is left absent.
    return make(new_uuid(), saturating_int(a[kNorad]), std::nullopt, *classification, std::move(designator), state, f);
}

Result<void> TLE::check_line_fields(std::int32_t norad_id, std::string_view designator) {
    // Example: 340000 fails, while 0 and 339999 pass.
    if (norad_id < 0 || norad_id > kMaxLineNoradId)
        return fail("norad_id " + std::to_string(norad_id) + " is outside 0 to " + std::to_string(kMaxLineNoradId) +
                    ", the numbers that element-set lines carry");
    const auto printable = [](char c) { return c >= 0x20 && c <= 0x7E; };
    // Characters are checked before length, so a long designator holding a tab is reported as not
    // printable.
    if (!std::all_of(designator.begin(), designator.end(), printable))
        return fail("designator '" + std::string(designator) + "' is not printable ASCII");
    if (designator.size() > kDesignatorColumns)
        return fail("designator '" + std::string(designator) + "' is longer than the " +
                    std::to_string(kDesignatorColumns) + " columns of its field");
    return {};
}

std::optional<std::size_t> TLE::element_line_with_nul(std::string_view line_1, std::string_view line_2,
                                                      std::optional<std::string_view> line_3) {
    // The element lines are the last two given.
    const std::size_t first = line_3 ? 2 : 1;
    const std::string_view element_lines[] = {line_3 ? line_2 : line_1, line_3 ? *line_3 : line_2};
    // Line order is checked first to last, so when both lines hold a NUL the lower number is
    // returned.
    for (std::size_t k = 0; k < 2; ++k)
        if (element_lines[k].find('\0') != std::string_view::npos) return first + k;
    return std::nullopt;
}

Result<TLE> TLE::from_lines(std::string_view line_1, std::string_view line_2, std::optional<std::string_view> line_3) {
    if (const auto n = element_line_with_nul(line_1, line_2, line_3))
        return fail("line_" + std::to_string(*n) + " contains a NUL byte");
    if (!line_3) return from_two_lines(line_1, line_2);
    // The element lines are parsed before the name is checked, so their errors are reported first.
    auto tle = from_two_lines(line_2, *line_3);
    if (!tle) return tle;
    // An element line in the name's place is another set's: a set lacks a line, or two lines were joined into one.
    if (const auto n = element_line_of_name(line_1, line_2, *line_3))
        return fail("the name line is an element line " + std::to_string(*n) + ": a set lacks a line");
    std::string_view name = line_1;
    // Only the exact prefix "0 " is dropped; "0SAT" is kept whole before trimming.
    if (name.starts_with("0 ")) name.remove_prefix(2);
    tle->name = saal::trim_unicode(name);
    return tle;
}

Result<std::pair<std::string, std::string>> TLE::get_lines() const {
    auto lines = saal::tle_gp_array_to_lines(to_field_array(), to_text_fields());
    if (!lines) return std::move(lines).failure();
    auto& [line_1, line_2] = lines.value();
    saal::fix_exponent_signs(line_1);
    auto checked = saal::append_check_sums(line_1, line_2);
    if (!checked) return std::move(checked).failure();
    return std::pair{std::move(line_1), std::move(line_2)};
}

double TLE::mean_motion() const { return mean_motion_of(keplerian_state.elements, keplerian_state.keplerian_type); }

Result<CartesianState> TLE::get_state_at_epoch(const Epoch& epoch) const {
    auto propagated = saal::sgp4_prop_ds50_utc_pos_vel(key(), epoch.days_since_1950);
    if (!propagated) {
        // The text is built only when debug logging asks for it; a set without a name is logged as
        // "UNKNOWN".
        log::debug(kLogTarget, [&] {
            return propagated.error() + " propagating " + name.value_or("UNKNOWN") + " TLE to " + epoch.to_iso();
        });
        // The returned failure carries the trimmed library text, while the log record keeps it
        // untrimmed.
        return fail(saal::trim_unicode(propagated.error()));
    }
    const auto& [r, v] = propagated.value();
    return CartesianState{from_array(r), from_array(v), epoch, ReferenceFrame::TEME};
}

Result<std::vector<ModelJump>> TLE::get_model_jumps(double from_ds50_utc, double to_ds50_utc) const {
    auto found = saal::sgp4_jumps_ds50_utc(key(), from_ds50_utc, to_ds50_utc);
    if (!found) return std::move(found).failure();
    std::vector<ModelJump> jumps;
    jumps.reserve(found->size());
    // Each library jump is copied as its before and after pair, in the library's order.
    for (const saal::Sgp4Jump& jump : *found) jumps.push_back({jump.before, jump.after});
    return jumps;
}

Result<KeplerianArray> TLE::get_mean_keplerian_elements(double ds50_utc) const {
    auto output = saal::sgp4_prop_all(key(), ds50_utc);
    if (!output) return std::move(output).failure();
    const auto& o = output.value();
    using enum saal::Sgp4OutputSlot;
    // Filled in this order: semi-major axis, eccentricity, inclination, mean anomaly, node,
    // argument of perigee.
    return KeplerianArray{o[kSgp4MeanSemiMajorAxis], o[kSgp4MeanEccentricity], o[kSgp4MeanInclination],
                          o[kSgp4MeanAnomaly],       o[kSgp4MeanNode],         o[kSgp4MeanArgumentOfPerigee]};
}

Result<KeplerianState> TLE::get_keplerian_state_at_epoch(const Epoch& epoch) const {
    auto mean = get_mean_keplerian_elements(epoch.days_since_1950);
    if (!mean) return std::move(mean).failure();
    // The result keeps this set's own Keplerian type and is always placed in TEME.
    return KeplerianState{KeplerianElements::from_array(mean.value()), epoch, keplerian_state.keplerian_type,
                          ReferenceFrame::TEME};
}

Result<std::array<double, 6>> TLE::get_mean_equinoctial_elements(double ds50_utc) const {
    // An XP set returns the library's native elements directly; every other type converts its SGP4
    // mean Keplerian elements.
    if (keplerian_state.keplerian_type == KeplerianType::MeanBrouwerXP)
        return saal::xp_get_native_elts(key(), ds50_utc);
    auto mean = get_mean_keplerian_elements(ds50_utc);
    if (!mean) return std::move(mean).failure();
    return saal::kep_to_eqnx(mean.value());
}

Result<TLE> TLE::with_state_correction(const std::vector<double>& dx, bool estimate_drag, bool estimate_srp) const {
    // The correction applies at the set's own epoch, so the new set keeps that epoch.
    auto mean = get_mean_equinoctial_elements(keplerian_state.epoch.days_since_1950);
    if (!mean) return std::move(mean).failure();
    // Rows: six elements, then drag when estimated, then SRP when estimated; never shared.
    const std::size_t drag_row = 6;
    // Example: with drag and SRP both estimated, SRP is row 7; with SRP alone it is row 6.
    const std::size_t srp_row = 6 + (estimate_drag ? 1 : 0);
    // The size is checked before any row is read, so too short a dx reaches internal_failure
    // instead of being read past its end.
    if (dx.size() < 6 + (estimate_drag ? 1u : 0u) + (estimate_srp ? 1u : 0u))
        internal_failure("Matrix index out of bounds.");
    std::array<double, 6> corrected = mean.value();
    // Corrections are added in equinoctial space and converted back to Keplerian elements below.
    for (std::size_t k = 0; k < 6; ++k) corrected[k] += dx[k];
    ForceProperties forces = force_properties;
    if (estimate_drag) forces.drag_coefficient += dx[drag_row];
    if (estimate_srp) forces.srp_coefficient += dx[srp_row];
    KeplerianState state;
    state.elements = KeplerianElements::from_array(saal::eqnx_to_kep(corrected));
    state.epoch = keplerian_state.epoch;
    state.keplerian_type = keplerian_state.keplerian_type;
    state.frame = ReferenceFrame::TEME;
    // make registers a new key; this record and its key are untouched, and the ids, name,
    // classification and designator carry over.
    return make(satellite_id, norad_id, name, classification, designator, state, forces);
}

}  // namespace orvantis
