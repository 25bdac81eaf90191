// SGP4 over lanes of doubles: the model of sgp4_model.h run for up to sixteen propagations at once.
#pragma once

#include <cstddef>

#include "sgp4_model.h"

namespace saal_standin {

// Lanes of one call: two vectors of eight side by side with AVX-512, twice two vectors of four with AVX2.
inline constexpr std::size_t kMaxLanes = 16;

// Every coefficient the propagation reads, named as the member of Sgp4Model without its trailing underscore. The
// formatter would break the list into a staircase.
// clang-format off
#define SAAL_SGP4_LANE_COEFFICIENTS(X)                                                                               \
    X(mo) X(mdot) X(argpo) X(argpdot) X(nodeo) X(nodedot) X(nodecf) X(no) X(ecco) X(inclo) X(ao) X(bstar) X(cc1)     \
    X(cc4) X(cc5) X(t2cof) X(simple) X(omgcof) X(eta) X(xmcof) X(delmo) X(sinmao) X(d2) X(d3) X(d4) X(t3cof)         \
    X(t4cof) X(t5cof) X(srp) X(srp_ex) X(srp_ey) X(sinio) X(cosio) X(aycof) X(xlcof) X(con41) X(x1mth2) X(x7thm1)    \
    X(gsto) X(dedt) X(didt) X(dmdt) X(domdt) X(dnodt) X(xlamo) X(xfact) X(del1) X(del2) X(del3) X(d2201) X(d2211)    \
    X(d3210) X(d3222) X(d4410) X(d4422) X(d5220) X(d5232) X(d5421) X(d5433) X(zmol) X(zmos) X(e3) X(ee2) X(se2)      \
    X(se3) X(sgh2) X(sgh3) X(sgh4) X(sh2) X(sh3) X(si2) X(si3) X(sl2) X(sl3) X(sl4) X(xgh2) X(xgh3) X(xgh4) X(xh2)   \
    X(xh3) X(xi2) X(xi3) X(xl2) X(xl3) X(xl4)
// clang-format on

// The coefficients of up to kMaxLanes models of one kind, lane by lane: near-Earth models, or deep-space models of
// one resonance, so that the lanes take the same branches of the model. Flags (simple, srp) are 1.0 or 0.0.
struct alignas(64) Sgp4Lanes {
#define SAAL_SGP4_LANE_ARRAY(name) alignas(64) double name[kMaxLanes];
    SAAL_SGP4_LANE_COEFFICIENTS(SAAL_SGP4_LANE_ARRAY)
#undef SAAL_SGP4_LANE_ARRAY
    bool deep = false;
    int resonance = 0;  // 0 none, 1 synchronous, 2 half-day

    // Kinds of models that share lanes: near-Earth, then deep space without, with synchronous and with half-day
    // resonance.
    static constexpr std::size_t kKinds = 4;
    static std::size_t kind_of(const Sgp4Model& model) { return model.deep_ ? 1 + model.irez_ : 0; }
    // The kind of the lanes, taken from `model`.
    void set_kind(const Sgp4Model& model) {
        deep = model.deep_;
        resonance = model.irez_;
    }
    // Puts the coefficients of `model`, which must be of the lanes' kind, in lane `lane`.
    void set(std::size_t lane, const Sgp4Model& model);
    // Puts `model` in every lane and takes its kind.
    void fill(const Sgp4Model& model);
};

// The lanes propagated together on this processor (two vectors side by side): 16 with AVX-512, 8 with AVX2, 0
// without either (the scalar model then serves every propagation).
std::size_t sgp4_vector_lanes();

// Position (km) and velocity (km/s) of lanes 0 to count - 1 at tsince[lane] minutes from their epochs, as
// Sgp4Model::propagate gives them up to rounding: out[0..2][lane] the position, out[3..5][lane] the velocity.
// settled[lane] is false where the scalar model must decide instead: the propagation fails there, a test of the
// model lies too near its limit for the rounding of the two forms to be sure to agree, or an angle is beyond what
// the vector functions reduce. Each lane's result depends on its own coefficients and time alone. Lanes up to the
// next whole vector are computed too, so their times must be set. Only called when sgp4_vector_lanes() is not 0.
void propagate_lanes(const Sgp4Lanes& lanes, std::size_t count, const double tsince[kMaxLanes],
                     double out[6][kMaxLanes], bool settled[kMaxLanes]);

}  // namespace saal_standin
