// SGP4 library: initialised satellites and their propagation.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "internal.h"
#include "saal_standin/astrofunc.h"
#include "saal_standin/sgp4prop.h"
#include "saal_standin/tle.h"
#include "sgp4_grid.h"
#include "sgp4_jumps.h"
#include "sgp4_model.h"

namespace saal_standin {
namespace {

// An initialised satellite. Immutable once built; shared with the propagations that use it.
struct Sgp4Satellite {
    Sgp4Model model;
    int type = 0;
    std::shared_ptr<const TleRecord> tle;
};

// `active` is cleared by Sgp4RemoveSat; the model stays until the satellite is removed. The flag changes under
// the shared lock (the entries stay where they are), the model and the table under the exclusive one.
struct Sgp4Entry {
    std::shared_ptr<const Sgp4Satellite> satellite;
    std::atomic<bool> active{true};
};

std::shared_mutex g_sgp4_mutex;
std::unordered_map<int64_t, Sgp4Entry> g_sgp4;
// Counts the changes of the table; changed only under the exclusive lock.
std::atomic<std::uint64_t> g_sgp4_generation{0};

// Each thread remembers its last look-up: a batch propagates one key many times in a row, and while the
// table has not changed since, the answer stands without taking the lock.
struct LastLookup {
    int64_t key = 0;
    std::uint64_t generation = ~std::uint64_t{0};
    std::shared_ptr<const Sgp4Satellite> satellite;
};
thread_local LastLookup t_last_lookup;

void table_changed() { g_sgp4_generation.fetch_add(1, std::memory_order_release); }

std::shared_ptr<const Sgp4Satellite> find_satellite(int64_t key) {
    LastLookup& last = t_last_lookup;
    if (last.key == key && last.generation == g_sgp4_generation.load(std::memory_order_acquire)) return last.satellite;
    std::shared_lock lock(g_sgp4_mutex);
    const auto it = g_sgp4.find(key);
    auto satellite = it == g_sgp4.end() ? nullptr : it->second.satellite;
    last.generation = g_sgp4_generation.load(std::memory_order_relaxed);
    lock.unlock();
    last.key = key;
    last.satellite = satellite;  // a replaced satellite of the previous look-up is released here
    return satellite;
}

std::string satellite_text(int64_t key) { return "satellite " + std::to_string(key); }

double wrap_degrees(double angle) {
    double a = std::fmod(angle, 360.0);
    if (a < 0.0) a += 360.0;
    return a >= 360.0 ? 0.0 : a;
}

// Mean elements as a Keplerian element array.
void mean_to_keplerian(const Sgp4Mean& m, double kep[6]) {
    using namespace kep_slot;
    kep[kSemiMajorAxis] = m.a * wgs72::kRadius;
    kep[kEccentricity] = m.ecc;
    kep[kInclination] = m.incl * kRadToDeg;
    kep[kMeanAnomaly] = wrap_degrees(m.mean_anomaly * kRadToDeg);
    kep[kNode] = wrap_degrees(m.raan * kRadToDeg);
    kep[kArgumentOfPerigee] = wrap_degrees(m.argp * kRadToDeg);
}

// The satellite of `key` when SGP4 can propagate it; else null, with the reason in `refusal` (status 1).
std::shared_ptr<const Sgp4Satellite> propagatable(const char* function, int64_t key, std::string& refusal) {
    auto satellite = find_satellite(key);
    if (!satellite) {
        refusal = std::string(function) + ": " + satellite_text(key) + " is not initialised for SGP4.";
        return nullptr;
    }
    if (satellite->type == 6) {
        refusal = std::string(function) + ": " + satellite_text(key) +
                  ": ephemeris type 6 (osculating elements) cannot be propagated by SGP4.";
        return nullptr;
    }
    return satellite;
}

// The text of a propagation of `key` that failed at `t` minutes from its epoch with an Sgp4Error.
std::string propagation_failure(const char* function, int64_t key, double t, int error) {
    char when[64];  // times beyond 1e9 minutes in exponent form, which the buffer holds whole
    std::snprintf(when, sizeof when, std::fabs(t) < 1e9 ? " at %.6f min from epoch: " : " at %.6e min from epoch: ", t);
    return std::string(function) + ": " + satellite_text(key) + when + sgp4_error_text(error) + ".";
}

// Propagates `key` to `tsince` minutes from its epoch, or to the day count `ds50` when `tsince` is null.
// On failure sets the error text (allocating only then) and returns non-zero.
int propagate(const char* function, int64_t key, const double* tsince, double ds50, double r[3], double v[3],
              Sgp4Mean* mean, std::shared_ptr<const Sgp4Satellite>* held = nullptr) {
    std::string refusal;
    auto satellite = propagatable(function, key, refusal);
    if (!satellite) {
        set_error(refusal);
        return 1;
    }
    const double t = tsince ? *tsince : satellite->model.minutes_since_epoch(ds50);
    const int error = satellite->model.propagate(t, r, v, mean);
    if (error != kSgp4Ok) {
        set_error(propagation_failure(function, key, t, error));
        return error;
    }
    if (held) *held = std::move(satellite);
    return 0;
}

}  // namespace

Sgp4Input sgp4_input(const std::array<double, 64>& v) {
    using namespace tle_slot;
    const double type = v[kType];
    Sgp4Input input;
    input.epoch_ds50 = v[kEpoch];
    input.mean_motion = v[kMeanMotion];
    input.ecc = v[kEccentricity];
    input.incl = v[kInclination];
    input.raan = v[kRaan];
    input.argp = v[kArgumentOfPerigee];
    input.mean_anomaly = v[kMeanAnomaly];
    input.kozai = type == 0.0;
    input.bstar = type == 4.0 ? v[kBTerm4] / kBTermPerBStar : v[kBStar];
    input.agom = type == 4.0 ? v[kAgom4] : 0.0;
    return input;
}

void forget_sgp4_satellite(int64_t key) {
    std::shared_ptr<const Sgp4Satellite> dropped;  // released after the lock
    std::unique_lock lock(g_sgp4_mutex);
    const auto it = g_sgp4.find(key);
    if (it == g_sgp4.end()) return;
    dropped = std::move(it->second.satellite);
    g_sgp4.erase(it);
    table_changed();
}

}  // namespace saal_standin

using namespace saal_standin;

extern "C" int Sgp4InitSat(saal_key satKey) {
    auto tle = find_tle(satKey);
    if (!tle) {
        set_error("Sgp4InitSat: " + satellite_text(satKey) + " is not in the element-set library.");
        return 1;
    }
    {
        // A key that has a model keeps it: the key's element set never changes, so a new build (a reload after
        // each ephemeris, on every worker at once) would give the same model, and the look-ups holding it stand.
        std::shared_lock lock(g_sgp4_mutex);
        const auto it = g_sgp4.find(satKey);
        if (it != g_sgp4.end() && it->second.satellite && it->second.satellite->tle == tle) {
            it->second.active.store(true);
            return 0;
        }
    }
    auto satellite = std::make_shared<Sgp4Satellite>();
    const double type = tle->values[tle_slot::kType];
    if (type != 0.0 && type != 2.0 && type != 4.0 && type != 6.0) {
        set_error("Sgp4InitSat: " + satellite_text(satKey) + ": ephemeris type " + std::to_string(type) +
                  " is not supported (0, 2, 4 or 6).");
        return 1;
    }
    satellite->type = static_cast<int>(type);
    satellite->tle = tle;
    if (satellite->type != 6) {
        const int error = satellite->model.init(sgp4_input(tle->values));
        if (error != kSgp4Ok) {
            set_error("Sgp4InitSat: " + satellite_text(satKey) + ": " + sgp4_error_text(error) + ".");
            return error;
        }
    }
    std::shared_ptr<const Sgp4Satellite> replaced;  // released after the lock
    std::unique_lock lock(g_sgp4_mutex);
    Sgp4Entry& entry = g_sgp4[satKey];
    replaced = std::move(entry.satellite);
    entry.satellite = std::move(satellite);
    entry.active.store(true);
    table_changed();
    return 0;
}

extern "C" int Sgp4RemoveSat(saal_key satKey) {
    std::shared_lock lock(g_sgp4_mutex);
    const auto it = g_sgp4.find(satKey);
    // Look-ups return the model whatever the flag, so theirs stand.
    if (it == g_sgp4.end() || !it->second.active.exchange(false)) {
        lock.unlock();
        set_error("Sgp4RemoveSat: " + satellite_text(satKey) + " is not initialised for SGP4.");
        return 1;
    }
    return 0;
}

extern "C" int Sgp4PropDs50UtcPosVel(saal_key satKey, double ds50UTC, double pos[3], double vel[3]) {
    double r[3], v[3];
    const int status = propagate("Sgp4PropDs50UtcPosVel", satKey, nullptr, ds50UTC, r, v, nullptr);
    if (status != 0) return status;
    for (int i = 0; i < 3; ++i) pos[i] = r[i], vel[i] = v[i];
    return 0;
}

extern "C" int Sgp4PropDs50UtcPosVelGrid(const saal_key satKeys[], int keyCount, const double ds50UTC[], int timeCount,
                                         double posVel[], int status[]) {
    constexpr const char* kFunction = "Sgp4PropDs50UtcPosVelGrid";
    if (keyCount < 0 || timeCount < 0) {
        set_error(std::string(kFunction) + ": the numbers of satellites and of times must not be negative.");
        return 1;
    }
    const auto rows = static_cast<std::size_t>(keyCount), times = static_cast<std::size_t>(timeCount);
    // The satellites are held for the whole call: a concurrent Sgp4InitSat or TleRemoveSat changes none of them.
    std::vector<std::shared_ptr<const Sgp4Satellite>> satellites(rows);
    std::vector<const Sgp4Model*> models(rows, nullptr);
    std::vector<std::string> refusals(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        satellites[i] = propagatable(kFunction, satKeys[i], refusals[i]);
        if (satellites[i]) {
            models[i] = &satellites[i]->model;
            continue;
        }
        std::fill(posVel + 6 * i * times, posVel + 6 * (i + 1) * times, 0.0);
        std::fill(status + i * times, status + (i + 1) * times, 1);
    }
    propagate_grid(models, std::span<const double>(ds50UTC, times), posVel, status);
    for (std::size_t cell = 0; cell < rows * times; ++cell) {
        if (status[cell] == 0) continue;
        const std::size_t i = cell / times, j = cell % times;
        set_error(models[i] ? propagation_failure(kFunction, satKeys[i], models[i]->minutes_since_epoch(ds50UTC[j]),
                                                  status[cell])
                            : refusals[i]);
        return status[cell];
    }
    return 0;
}

extern "C" int Sgp4JumpsDs50Utc(saal_key satKey, double fromDs50UTC, double toDs50UTC, double jumps[], int maxJumps,
                                int* jumpCount) {
    constexpr const char* kFunction = "Sgp4JumpsDs50Utc";
    if (maxJumps < 0 || !std::isfinite(fromDs50UTC) || !std::isfinite(toDs50UTC)) {
        set_error(std::string(kFunction) + ": the span's day counts must be finite and the count not negative.");
        return 1;
    }
    std::string refusal;
    const auto satellite = propagatable(kFunction, satKey, refusal);
    if (!satellite) {
        set_error(refusal);
        return 1;
    }
    const std::vector<FormSwitch> switches = form_switches(satellite->model, fromDs50UTC, toDs50UTC);
    const std::size_t given = std::min(switches.size(), static_cast<std::size_t>(maxJumps));
    for (std::size_t k = 0; k < given; ++k) {
        jumps[2 * k] = switches[k].before;
        jumps[2 * k + 1] = switches[k].after;
    }
    *jumpCount = static_cast<int>(std::min<std::size_t>(switches.size(), std::numeric_limits<int>::max()));
    return 0;
}

extern "C" int Sgp4PropAll(saal_key satKey, int timeType, double timeIn, double xa_Sgp4Out[64]) {
    if (timeType != 0 && timeType != 1) {
        set_error("Sgp4PropAll: time type " + std::to_string(timeType) +
                  " is not supported (0 minutes since epoch, 1 UTC day count).");
        return 1;
    }
    double r[3], v[3];
    Sgp4Mean mean;
    std::shared_ptr<const Sgp4Satellite> satellite;
    const int status =
        propagate("Sgp4PropAll", satKey, timeType == 0 ? &timeIn : nullptr, timeIn, r, v, &mean, &satellite);
    if (status != 0) return status;
    using namespace sgp4_out_slot;
    const double epoch = satellite->model.epoch_ds50();
    double* out = xa_Sgp4Out;
    std::memset(out, 0, sizeof(double) * 64);
    out[kMinutesSinceEpoch] = timeType == 0 ? timeIn : (timeIn - epoch) * kMinutesPerDay;
    out[kDs50Utc] = timeType == 0 ? epoch + timeIn / kMinutesPerDay : timeIn;
    std::copy_n(r, 3, out + kPosition);
    std::copy_n(v, 3, out + kVelocity);
    mean_to_keplerian(mean, out + kMeanElements);
    return 0;
}

extern "C" int XpGetNativeElts(saal_key satKey, double ds50UTC, double xa_eqnx[6], double xa_kep[6]) {
    double r[3], v[3], kep[6];
    Sgp4Mean mean;
    const int status = propagate("XpGetNativeElts", satKey, nullptr, ds50UTC, r, v, &mean);
    if (status != 0) return status;
    mean_to_keplerian(mean, kep);
    KepToEqnx(kep, xa_eqnx);
    std::memcpy(xa_kep, kep, sizeof kep);
    return 0;
}

extern "C" int Sgp4ReepochTLE(saal_key satKey, double reepochDs50UTC, char* line1Out, char* line2Out) {
    double r[3], v[3], kep[6];
    Sgp4Mean mean;
    std::shared_ptr<const Sgp4Satellite> satellite;
    const int status = propagate("Sgp4ReepochTLE", satKey, nullptr, reepochDs50UTC, r, v, &mean, &satellite);
    if (status != 0) return status;
    mean_to_keplerian(mean, kep);
    std::array<double, 64> values = satellite->tle->values;
    const double n_brouwer = mean.mean_motion / kRevPerDayToRadPerMin;
    const double e = kep[kep_slot::kEccentricity], i = kep[kep_slot::kInclination];
    values[tle_slot::kEpoch] = reepochDs50UTC;
    values[tle_slot::kInclination] = i;
    values[tle_slot::kRaan] = kep[kep_slot::kNode];
    values[tle_slot::kEccentricity] = e;
    values[tle_slot::kArgumentOfPerigee] = kep[kep_slot::kArgumentOfPerigee];
    values[tle_slot::kMeanAnomaly] = kep[kep_slot::kMeanAnomaly];
    values[tle_slot::kMeanMotion] = satellite->type == 0 ? brouwer_to_kozai(e, i, n_brouwer) : n_brouwer;
    char l1[SAAL_TEXT_LENGTH + 1] = {}, l2[SAAL_TEXT_LENGTH + 1] = {};
    if (TleGPArrayToLines(values.data(), satellite->tle->text_fields.c_str(), l1, l2) != 0) {
        set_error("Sgp4ReepochTLE: " + satellite_text(satKey) + ": " + last_error());
        return 1;
    }
    int sum1 = 0, sum2 = 0, error = 0;
    GetCheckSums(l1, l2, &sum1, &sum2, &error);
    if (error != 0) return error;
    const size_t n1 = std::strlen(l1), n2 = std::strlen(l2);
    l1[n1] = static_cast<char>('0' + sum1);
    l2[n2] = static_cast<char>('0' + sum2);
    std::memcpy(line1Out, l1, n1 + 2);
    std::memcpy(line2Out, l2, n2 + 2);
    return 0;
}
