// Astrodynamics library: frames, geodesy, element conversions, Sun and Moon.
#include <mutex>
#include <shared_mutex>

#include "internal.h"
#include "saal_standin/astrofunc.h"

namespace saal_standin {
namespace {

struct JplRegistration {
    std::string path;
    double start = 0.0;
    double stop = 0.0;
};

std::shared_mutex g_jpl_mutex;
JplRegistration g_jpl;

}  // namespace
}  // namespace saal_standin

using namespace saal_standin;

// Sun and Moon come from analytic series; the file is only recorded.
extern "C" void JplSetParameters(const char* jplFile, double ds50Start, double ds50Stop) {
    std::unique_lock lock(g_jpl_mutex);
    g_jpl = {jplFile ? jplFile : "", ds50Start, ds50Stop};
}
