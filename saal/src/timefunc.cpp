/*
 * Thin wrappers over the library's time routines. They convert day counts between UTC, TAI, UT1
 * and ET, give FK4 and FK5 Greenwich angles, and convert between day counts and date-time text or
 * components. Text output goes into a CBuffer that the library writes and string_from_c_buffer
 * reads back. No routine here reports failure except tcon_load_file.
 */
#include "saal/timefunc.h"

#include "saal_standin/timefunc.h"

namespace saal {
namespace {

// Shared by the four formatters, which differ only in the library routine passed in.
std::string dtg_text(void (*write)(double, char*), double ds50_utc) {
    CBuffer buffer;
    write(ds50_utc, buffer.get());
    return string_from_c_buffer(buffer);
}

}  // namespace

double tai_to_ut1(double ds50_tai) { return TAIToUT1(ds50_tai); }
double tai_to_utc(double ds50_tai) { return TAIToUTC(ds50_tai); }
double utc_to_tai(double ds50_utc) { return UTCToTAI(ds50_utc); }
double utc_to_ut1(double ds50_utc) { return UTCToUT1(ds50_utc); }
double utc_to_et(double ds50_utc) { return UTCToET(ds50_utc); }

double dtg_to_utc(std::string_view dtg) {
    CBuffer buffer = c_buffer_from_str(dtg);
    // Whatever DTGToUTC returns for text it cannot read is passed straight through.
    return DTGToUTC(buffer.get());
}

std::string utc_to_dtg15(double ds50_utc) { return dtg_text(UTCToDTG15, ds50_utc); }
std::string utc_to_dtg17(double ds50_utc) { return dtg_text(UTCToDTG17, ds50_utc); }
std::string utc_to_dtg19(double ds50_utc) { return dtg_text(UTCToDTG19, ds50_utc); }
std::string utc_to_dtg20(double ds50_utc) { return dtg_text(UTCToDTG20, ds50_utc); }

YearDays utc_to_yr_days(double ds50_utc) {
    YearDays out;
    UTCToYrDays(ds50_utc, &out.year, &out.day_of_year);
    return out;
}

TimeComps utc_to_time_comps2(double ds50_utc) {
    TimeComps out;
    UTCToTimeComps2(ds50_utc, &out.year, &out.month, &out.day, &out.hour, &out.minute, &out.second);
    return out;
}

double time_comps2_to_utc(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                          std::int32_t minute, double second) {
    return TimeComps2ToUTC(year, month, day, hour, minute, second);
}

double theta_grnwch_fk4(double ds50_ut1) { return ThetaGrnwchFK4(ds50_ut1); }
double theta_grnwch_fk5(double ds50_ut1) { return ThetaGrnwchFK5(ds50_ut1); }

// The path goes to the library as it is, without the check_file_path step that the sensor and
// observation loaders use.
Result<void> tcon_load_file(const std::string& path) { return check_status(TConLoadFile(path.c_str())); }

}  // namespace saal
