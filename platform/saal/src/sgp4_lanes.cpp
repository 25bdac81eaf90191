// SGP4 over lanes of doubles: Sgp4Model::propagate written on Highway vectors, its target chosen at run time.
//
// The steps and their order of operations are those of sgp4_model.cpp, so that each lane gives the scalar model's
// state up to the rounding of the functions below; where the model branches per satellite or per time, every branch
// a lane needs is computed and each lane takes its own. Where the model divides several times by one value, or by a
// constant, this form multiplies by the reciprocal instead: the processor has one divider for all the lanes, and it
// bounds the throughput. No multiply-add is fused in this file (Mul and Add, as the scalar model is built); the
// sine and cosine of hwy/contrib/math fuse their own.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "sgp4_lanes.cpp"
// Built for AVX2 and AVX-512. Highway always builds the baseline too, whose lanes are too few to pay: it reports
// none, and the scalar model serves.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_SSE4)
#endif
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "sgp4_lanes.h"

#ifndef SAAL_STANDIN_SGP4_LANES_CONSTANTS
#define SAAL_STANDIN_SGP4_LANES_CONSTANTS
namespace saal_standin::lane_limits {

// How near a limit of the model a settled lane may come. The two forms differ by rounding, about 1e-15 of the
// values compared; a lane within this of a test of the model, or of a branch of it that is not continuous, is
// left to the scalar model, which then decides it exactly as one propagation would.
inline constexpr double kMargin = 1e-9;
// Beyond this a value is not taken to be finite in a settled lane: near the largest double the forms may differ on
// overflowing.
inline constexpr double kLargest = 1e300;
// Angles whose sine and cosine the vector functions give as they stand (theirs is [-39000, 39000]).
inline constexpr double kSinCosRange = 3.0e4;
// Angles reduced by whole turns first, up to 2^26 turns so that the turns below multiply exactly; beyond, the
// lane is left to the scalar model.
inline constexpr double kReducibleRange = 4.0e8;
// The double kTwoPi in two parts of at most 26 significant bits, and what the double lacks of 2 pi.
inline constexpr double kTwoPiHigh = 0x1.921fb5p+2;
inline constexpr double kTwoPiLow = 0x1.110b46p-24;
inline constexpr double kTwoPiTail = 0x1.1a62633145c07p-52;
static_assert(kTwoPiHigh + kTwoPiLow == kTwoPi, "the parts add up to the double 2 pi exactly");

}  // namespace saal_standin::lane_limits
#endif

HWY_BEFORE_NAMESPACE();
namespace saal_standin {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using namespace lane_limits;
using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;

// The model is one long chain of dependent operations (series, divisions, square roots), which leaves the vector
// units waiting on each result. Every value below is kChains vectors wide and each operation runs on all of them:
// independent chains fill those waits.
constexpr std::size_t kChains = 2;

template <class T>
struct Chains {
    T part[kChains];
};
using Wide = Chains<V>;
using WideMask = Chains<M>;

// f applied to the parts of its arguments, chain by chain.
template <class F, class... T>
HWY_INLINE auto Each(F f, const Chains<T>&... a) {
    Chains<decltype(f(a.part[0]...))> r;
    for (std::size_t i = 0; i < kChains; ++i) r.part[i] = f(a.part[i]...);
    return r;
}

// The operations lane by lane, one line each where it fits.
// clang-format off
HWY_INLINE Wide operator+(const Wide& a, const Wide& b) { return Each([](V x, V y) { return x + y; }, a, b); }
HWY_INLINE Wide operator-(const Wide& a, const Wide& b) { return Each([](V x, V y) { return x - y; }, a, b); }
HWY_INLINE Wide operator*(const Wide& a, const Wide& b) { return Each([](V x, V y) { return x * y; }, a, b); }
HWY_INLINE Wide operator/(const Wide& a, const Wide& b) { return Each([](V x, V y) { return x / y; }, a, b); }
HWY_INLINE WideMask operator<(const Wide& a, const Wide& b) { return Each([](V x, V y) { return x < y; }, a, b); }
HWY_INLINE WideMask operator<=(const Wide& a, const Wide& b) { return Each([](V x, V y) { return x <= y; }, a, b); }
HWY_INLINE WideMask operator>(const Wide& a, const Wide& b) { return Each([](V x, V y) { return x > y; }, a, b); }
HWY_INLINE WideMask operator>=(const Wide& a, const Wide& b) { return Each([](V x, V y) { return x >= y; }, a, b); }
HWY_INLINE WideMask operator==(const Wide& a, const Wide& b) { return Each([](V x, V y) { return x == y; }, a, b); }
HWY_INLINE WideMask operator!=(const Wide& a, const Wide& b) { return Each([](V x, V y) { return x != y; }, a, b); }
HWY_INLINE Wide Neg(const Wide& a) { return Each([](V x) { return hn::Neg(x); }, a); }
HWY_INLINE Wide Abs(const Wide& a) { return Each([](V x) { return hn::Abs(x); }, a); }
HWY_INLINE Wide Sqrt(const Wide& a) { return Each([](V x) { return hn::Sqrt(x); }, a); }
HWY_INLINE Wide Round(const Wide& a) { return Each([](V x) { return hn::Round(x); }, a); }
HWY_INLINE Wide Trunc(const Wide& a) { return Each([](V x) { return hn::Trunc(x); }, a); }
HWY_INLINE Wide CopySign(const Wide& a, const Wide& b) {
    return Each([](V x, V y) { return hn::CopySign(x, y); }, a, b);
}
HWY_INLINE Wide IfThenElse(const WideMask& m, const Wide& a, const Wide& b) {
    return Each([](M k, V x, V y) { return hn::IfThenElse(k, x, y); }, m, a, b);
}
HWY_INLINE WideMask IsFinite(const Wide& a) { return Each([](V x) { return hn::IsFinite(x); }, a); }
HWY_INLINE WideMask And(const WideMask& a, const WideMask& b) {
    return Each([](M x, M y) { return hn::And(x, y); }, a, b);
}
HWY_INLINE WideMask Or(const WideMask& a, const WideMask& b) {
    return Each([](M x, M y) { return hn::Or(x, y); }, a, b);
}
HWY_INLINE WideMask Not(const WideMask& a) { return Each([](M x) { return hn::Not(x); }, a); }
// Not a, and b.
HWY_INLINE WideMask AndNot(const WideMask& a, const WideMask& b) {
    return Each([](M x, M y) { return hn::AndNot(x, y); }, a, b);
}
// clang-format on
HWY_INLINE bool AllTrue(const WideMask& a) {
    for (const M& m : a.part)
        if (!hn::AllTrue(D(), m)) return false;
    return true;
}
HWY_INLINE bool AllFalse(const WideMask& a) {
    for (const M& m : a.part)
        if (!hn::AllFalse(D(), m)) return false;
    return true;
}

HWY_INLINE Wide K(double x) {
    Wide r;
    for (V& v : r.part) v = hn::Set(D(), x);
    return r;
}
HWY_INLINE Wide Load(const double* p) {
    Wide r;
    for (std::size_t i = 0; i < kChains; ++i) r.part[i] = hn::LoadU(D(), p + i * hn::Lanes(D()));
    return r;
}
HWY_INLINE void Store(const Wide& a, double* p) {
    for (std::size_t i = 0; i < kChains; ++i) hn::StoreU(a.part[i], D(), p + i * hn::Lanes(D()));
}

// x less the nearest whole number of turns of 2 pi, taken to 107 bits; |x| < kReducibleRange.
HWY_INLINE Wide ReducedByTurns(Wide x) {
    const Wide q = Round(x * K(1.0 / kTwoPi));
    return ((x - q * K(kTwoPiHigh)) - q * K(kTwoPiLow)) - q * K(kTwoPiTail);
}

// x within the range of the vector sine and cosine, reduced by whole turns where it lies beyond. Lanes whose angle
// is too large even to reduce (or not a number) leave `settled`.
HWY_INLINE Wide InSinCosRange(Wide x, WideMask& settled) {
    const WideMask direct = Abs(x) <= K(kSinCosRange);
    if (AllTrue(direct)) return x;
    settled = And(settled, Abs(x) < K(kReducibleRange));
    return IfThenElse(direct, x, ReducedByTurns(x));
}

HWY_INLINE void SinCos(Wide x, Wide& s, Wide& c, WideMask& settled) {
    x = InSinCosRange(x, settled);
    s = Each([](V v) { return hn::Sin(D(), v); }, x);
    c = Each([](V v) { return hn::Cos(D(), v); }, x);
}

HWY_INLINE Wide Sin(Wide x, WideMask& settled) {
    return Each([](V v) { return hn::Sin(D(), v); }, InSinCosRange(x, settled));
}

// std::fmod(x, kTwoPi) up to rounding: x less whole turns of the double kTwoPi, towards zero. The products with the
// two parts are exact, so only a quotient that rounds to the next whole number moves the result, by one turn,
// which the last two lines take back.
HWY_INLINE Wide FmodTwoPi(Wide x, WideMask& settled) {
    settled = And(settled, Abs(x) < K(kReducibleRange));
    const Wide q = Trunc(x * K(1.0 / kTwoPi));
    Wide r = (x - q * K(kTwoPiHigh)) - q * K(kTwoPiLow);
    const Wide zero = K(0.0);
    r = IfThenElse(And(r < zero, x >= zero), r + K(kTwoPi), r);
    r = IfThenElse(And(r > zero, x < zero), r - K(kTwoPi), r);
    return r;
}

// atan2(y, x) from the arctangent of a ratio of at most 1. Not a number where both are 0 (std::atan2 gives a
// signed 0 or pi there): such a lane is left to the scalar model.
HWY_INLINE Wide Atan2(Wide y, Wide x) {
    const Wide ax = Abs(x), ay = Abs(y);
    const WideMask steep = ay > ax;
    Wide a = Each([](V v) { return hn::Atan(D(), v); }, IfThenElse(steep, ax, ay) / IfThenElse(steep, ay, ax));
    a = IfThenElse(steep, K(0.5 * kPi) - a, a);
    a = IfThenElse(x < K(0.0), K(kPi) - a, a);
    return CopySign(a, y);
}

// std::cbrt(x * x) lane by lane: Highway has no cube root, and std::cbrt keeps the lanes equal to the model.
HWY_INLINE Wide CbrtOfSquare(Wide x) {
    HWY_ALIGN double a[kChains * hn::MaxLanes(D())];
    Store(x, a);
    for (std::size_t i = 0; i < kChains * hn::Lanes(D()); ++i) a[i] = std::cbrt(a[i] * a[i]);
    return Load(a);
}

// sin and cos of a small angle by the scalar model's series, its terms summed by Horner's rule on their
// coefficients (the same up to rounding, without the model's nine divisions a turn).
HWY_INLINE void SmallSinCos(Wide d, Wide& s, Wide& c) {
    constexpr double s3 = -1.0 / 6.0, s5 = -s3 / 20.0, s7 = -s5 / 42.0, s9 = -s7 / 72.0;
    constexpr double c2 = -1.0 / 2.0, c4 = -c2 / 12.0, c6 = -c4 / 30.0, c8 = -c6 / 56.0, c10 = -c8 / 90.0;
    const Wide d2 = d * d;
    s = d + d * d2 * (K(s3) + d2 * (K(s5) + d2 * (K(s7) + d2 * K(s9))));
    c = K(1.0) + d2 * (K(c2) + d2 * (K(c4) + d2 * (K(c6) + d2 * (K(c8) + d2 * K(c10)))));
}

// sin and cos of (a + d) from those of a.
HWY_INLINE void Turn(Wide d, Wide& s, Wide& c) {
    Wide sd, cd;
    SmallSinCos(d, sd, cd);
    const Wide s0 = s;
    s = s0 * cd + c * sd;
    c = c * cd - s0 * sd;
}

// sin and cos of (a - p) from those of a.
HWY_INLINE void Shifted(Wide s, Wide c, const Phase& p, Wide& out_s, Wide& out_c) {
    out_s = s * K(p.c) - c * K(p.s);
    out_c = c * K(p.c) + s * K(p.s);
}

// The coefficients of the lanes from `offset` on.
struct Coefficients {
    const Sgp4Lanes& lanes;
    std::size_t offset;
    HWY_INLINE Wide operator()(const double (&field)[kMaxLanes]) const { return Load(field + offset); }
};

// The lunar-solar secular terms and the resonance integration of Sgp4Model::deep_secular.
HWY_INLINE void DeepSecular(const Coefficients& c, Wide t, Wide& em, Wide& argpm, Wide& inclm, Wide& mm, Wide& nodem,
                            Wide& nm, WideMask& settled) {
    const Sgp4Lanes& p = c.lanes;
    em = em + c(p.dedt) * t;
    inclm = inclm + c(p.didt) * t;
    argpm = argpm + c(p.domdt) * t;
    nodem = nodem + c(p.dnodt) * t;
    mm = mm + c(p.dmdt) * t;
    if (p.resonance == 0) return;

    const Wide step = K(kResonanceStep), step2 = K(259200.0);
    const Wide theta = FmodTwoPi(c(p.gsto) + t * K(kRptim), settled);
    const Wide delt = IfThenElse(t > K(0.0), step, Neg(step));
    Wide atime = K(0.0), xni = c(p.no), xli = c(p.xlamo);
    Wide xndt, xldot, xnddt;
    // Times beyond the reach are the scalar model's to refuse.
    settled = And(settled, Abs(t) <= K(kResonanceReach));
    // Lanes still stepping towards their time; a lane that has arrived keeps its state, so the rates computed
    // again for it in later rounds are the ones it stopped with.
    WideMask stepping = And(IsFinite(t), Abs(t) <= K(kResonanceReach));
    for (;;) {
        Wide sl, cl;
        SinCos(xli, sl, cl, settled);
        const Wide s2l = K(2.0) * sl * cl, c2l = cl * cl - sl * sl;
        if (p.resonance != 2) {
            const Wide s3l = sl * c2l + cl * s2l, c3l = cl * c2l - sl * s2l;
            Wide p1s, p1c, p2s, p2c, p3s, p3c;
            Shifted(sl, cl, kFasx2, p1s, p1c);
            Shifted(s2l, c2l, k2Fasx4, p2s, p2c);
            Shifted(s3l, c3l, k3Fasx6, p3s, p3c);
            xndt = c(p.del1) * p1s + c(p.del2) * p2s + c(p.del3) * p3s;
            xldot = xni + c(p.xfact);
            xnddt = c(p.del1) * p1c + K(2.0) * c(p.del2) * p2c + K(3.0) * c(p.del3) * p3c;
            xnddt = xnddt * xldot;
        } else {
            const Wide xomi = c(p.argpo) + c(p.argpdot) * atime;
            Wide so, co;
            SinCos(xomi, so, co, settled);
            const Wide s2o = K(2.0) * so * co, c2o = co * co - so * so;
            // 2o + l, o + l, -o + l, 2o + 2l, o + 2l, -o + 2l.
            const Wide s_2o_l = s2o * cl + c2o * sl, c_2o_l = c2o * cl - s2o * sl;
            const Wide s_o_l = so * cl + co * sl, c_o_l = co * cl - so * sl;
            const Wide s_mo_l = sl * co - cl * so, c_mo_l = cl * co + sl * so;
            const Wide s_2o_2l = s2o * c2l + c2o * s2l, c_2o_2l = c2o * c2l - s2o * s2l;
            const Wide s_o_2l = so * c2l + co * s2l, c_o_2l = co * c2l - so * s2l;
            const Wide s_mo_2l = s2l * co - c2l * so, c_mo_2l = c2l * co + s2l * so;
            Wide a1s, a1c, a2s, a2c, a3s, a3c, a4s, a4c, a5s, a5c, a6s, a6c, a7s, a7c, a8s, a8c, a9s, a9c, a10s, a10c;
            Shifted(s_2o_l, c_2o_l, kG22, a1s, a1c);
            Shifted(sl, cl, kG22, a2s, a2c);
            Shifted(s_o_l, c_o_l, kG32, a3s, a3c);
            Shifted(s_mo_l, c_mo_l, kG32, a4s, a4c);
            Shifted(s_2o_2l, c_2o_2l, kG44, a5s, a5c);
            Shifted(s2l, c2l, kG44, a6s, a6c);
            Shifted(s_o_l, c_o_l, kG52, a7s, a7c);
            Shifted(s_mo_l, c_mo_l, kG52, a8s, a8c);
            Shifted(s_o_2l, c_o_2l, kG54, a9s, a9c);
            Shifted(s_mo_2l, c_mo_2l, kG54, a10s, a10c);
            xndt = c(p.d2201) * a1s + c(p.d2211) * a2s + c(p.d3210) * a3s + c(p.d3222) * a4s + c(p.d4410) * a5s +
                   c(p.d4422) * a6s + c(p.d5220) * a7s + c(p.d5232) * a8s + c(p.d5421) * a9s + c(p.d5433) * a10s;
            xldot = xni + c(p.xfact);
            xnddt = c(p.d2201) * a1c + c(p.d2211) * a2c + c(p.d3210) * a3c + c(p.d3222) * a4c + c(p.d5220) * a7c +
                    c(p.d5232) * a8c +
                    K(2.0) * (c(p.d4410) * a5c + c(p.d4422) * a6c + c(p.d5421) * a9c + c(p.d5433) * a10c);
            xnddt = xnddt * xldot;
        }
        stepping = And(stepping, Abs(t - atime) >= step);
        if (AllFalse(stepping)) break;
        xli = IfThenElse(stepping, xli + xldot * delt + xndt * step2, xli);
        xni = IfThenElse(stepping, xni + xndt * delt + xnddt * step2, xni);
        atime = IfThenElse(stepping, atime + delt, atime);
    }
    settled = And(settled, IsFinite(t));
    const Wide ft = t - atime;
    nm = xni + xndt * ft + xnddt * ft * ft * K(0.5);
    const Wide xl = xli + xldot * ft + xndt * ft * ft * K(0.5);
    if (p.resonance != 1)
        mm = xl - K(2.0) * nodem + K(2.0) * theta;
    else
        mm = xl - nodem - argpm + theta;
    const Wide dndt = nm - c(p.no);
    nm = c(p.no) + dndt;
}

// The lunar-solar periodics of Sgp4Model::deep_periodics.
HWY_INLINE void DeepPeriodics(const Coefficients& c, Wide t, Wide& ep, Wide& inclp, Wide& nodep, Wide& argpp, Wide& mp,
                              Wide& sinip, Wide& cosip, WideMask& settled) {
    const Sgp4Lanes& p = c.lanes;
    // Sun.
    Wide sinzf, coszf;
    SinCos(c(p.zmos) + K(kZns) * t, sinzf, coszf, settled);
    Turn(K(2.0 * kZes) * sinzf, sinzf, coszf);
    Wide f2 = K(0.5) * sinzf * sinzf - K(0.25);
    Wide f3 = K(-0.5) * sinzf * coszf;
    const Wide ses = c(p.se2) * f2 + c(p.se3) * f3;
    const Wide sis = c(p.si2) * f2 + c(p.si3) * f3;
    const Wide sls = c(p.sl2) * f2 + c(p.sl3) * f3 + c(p.sl4) * sinzf;
    const Wide sghs = c(p.sgh2) * f2 + c(p.sgh3) * f3 + c(p.sgh4) * sinzf;
    const Wide shs = c(p.sh2) * f2 + c(p.sh3) * f3;
    // Moon.
    SinCos(c(p.zmol) + K(kZnl) * t, sinzf, coszf, settled);
    Turn(K(2.0 * kZel) * sinzf, sinzf, coszf);
    f2 = K(0.5) * sinzf * sinzf - K(0.25);
    f3 = K(-0.5) * sinzf * coszf;
    const Wide sel = c(p.ee2) * f2 + c(p.e3) * f3;
    const Wide sil = c(p.xi2) * f2 + c(p.xi3) * f3;
    const Wide sll = c(p.xl2) * f2 + c(p.xl3) * f3 + c(p.xl4) * sinzf;
    const Wide sghl = c(p.xgh2) * f2 + c(p.xgh3) * f3 + c(p.xgh4) * sinzf;
    const Wide shll = c(p.xh2) * f2 + c(p.xh3) * f3;

    const Wide pe = ses + sel;
    const Wide pinc = sis + sil;
    const Wide pl = sls + sll;
    const Wide pgh = sghs + sghl;
    const Wide ph = shs + shll;

    inclp = inclp + pinc;
    ep = ep + pe;
    SinCos(inclp, sinip, cosip, settled);
    // Below an inclination of 0.2 Lyddane's form serves; the two forms differ at the switch.
    const WideMask lyddane = inclp < K(0.2);
    settled = And(settled, Abs(inclp - K(0.2)) >= K(kMargin));
    const Wide ph_direct = ph / sinip;
    const Wide argpp_direct = argpp + (pgh - cosip * ph_direct);
    const Wide nodep_direct = nodep + ph_direct;
    const Wide mp_pl = mp + pl;
    if (AllFalse(lyddane)) {
        argpp = argpp_direct;
        nodep = nodep_direct;
        mp = mp_pl;
        return;
    }
    Wide sinop, cosop;
    SinCos(nodep, sinop, cosop, settled);
    Wide alfdp = sinip * sinop;
    Wide betdp = sinip * cosop;
    const Wide dalf = ph * cosop + pinc * cosip * sinop;
    const Wide dbet = Neg(ph) * sinop + pinc * cosip * cosop;
    alfdp = alfdp + dalf;
    betdp = betdp + dbet;
    const Wide xnoh = FmodTwoPi(nodep, settled);
    Wide xls = mp + argpp + cosip * xnoh;
    const Wide dls = pl + pgh - pinc * xnoh * sinip;
    xls = xls + dls;
    Wide nodep_lyddane = Atan2(alfdp, betdp);
    // The node is kept within half a turn of the one before: a turn more or less moves the perigee, so a lane at
    // half a turn is left to the scalar model.
    const Wide gap = Abs(xnoh - nodep_lyddane);
    settled = And(settled, Or(Not(lyddane), Abs(gap - K(kPi)) >= K(kMargin)));
    nodep_lyddane =
        IfThenElse(gap > K(kPi), IfThenElse(nodep_lyddane < xnoh, nodep_lyddane + K(kTwoPi), nodep_lyddane - K(kTwoPi)),
                   nodep_lyddane);
    const Wide argpp_lyddane = xls - mp_pl - cosip * nodep_lyddane;
    argpp = IfThenElse(lyddane, argpp_lyddane, argpp_direct);
    nodep = IfThenElse(lyddane, nodep_lyddane, nodep_direct);
    mp = mp_pl;
}

// Sgp4Model::propagate for kChains vectors of lanes from `offset` on.
HWY_INLINE void PropagateVector(const Sgp4Lanes& p, std::size_t offset, const double* tsince, double (*out)[kMaxLanes],
                                bool* settled_out) {
    const Coefficients c{p, offset};
    const Wide zero = K(0.0), one = K(1.0), ke = K(xke()), per_ke = K(1.0 / xke());
    const Wide t = Load(tsince + offset);
    WideMask settled = IsFinite(t);

    // Secular gravity and drag.
    const Wide xmdf = c(p.mo) + c(p.mdot) * t;
    const Wide argpdf = c(p.argpo) + c(p.argpdot) * t;
    const Wide nodedf = c(p.nodeo) + c(p.nodedot) * t;
    Wide argpm = argpdf;
    Wide mm = xmdf;
    const Wide t2 = t * t;
    Wide nodem = nodedf + c(p.nodecf) * t2;
    Wide tempa = one - c(p.cc1) * t;
    Wide tempe = c(p.bstar) * c(p.cc4) * t;
    Wide templ = c(p.t2cof) * t2;
    const WideMask drag = c(p.simple) == zero;  // lanes with the higher drag terms
    if (!AllFalse(drag)) {
        const Wide delomg = c(p.omgcof) * t;
        Wide sinmm, cosmm;
        SinCos(xmdf, sinmm, cosmm, settled);
        const Wide delmtemp = one + c(p.eta) * cosmm;
        const Wide delm = c(p.xmcof) * (delmtemp * delmtemp * delmtemp - c(p.delmo));
        const Wide temp = delomg + delm;
        const Wide mm_drag = xmdf + temp;
        mm = IfThenElse(drag, mm_drag, mm);
        argpm = IfThenElse(drag, argpdf - temp, argpm);
        const Wide t3 = t2 * t;
        const Wide t4 = t3 * t;
        tempa = IfThenElse(drag, tempa - c(p.d2) * t2 - c(p.d3) * t3 - c(p.d4) * t4, tempa);
        const WideMask small = Abs(temp) <= K(kSmallAngle);
        Turn(temp, sinmm, cosmm);
        if (!AllTrue(Or(small, Not(drag)))) sinmm = IfThenElse(small, sinmm, Sin(mm_drag, settled));
        tempe = IfThenElse(drag, tempe + c(p.bstar) * c(p.cc5) * (sinmm - c(p.sinmao)), tempe);
        templ = IfThenElse(drag, templ + c(p.t3cof) * t3 + t4 * (c(p.t4cof) + t * c(p.t5cof)), templ);
    }
    Wide nm = c(p.no);
    Wide em = c(p.ecco);
    Wide inclm = c(p.inclo);
    if (p.deep) DeepSecular(c, t, em, argpm, inclm, mm, nodem, nm, settled);
    settled = And(settled, nm > K(kMargin) * c(p.no));

    Wide am = c(p.ao);
    const WideMask moved = nm != c(p.no);
    if (!AllFalse(moved)) am = IfThenElse(moved, CbrtOfSquare(ke / nm), am);
    am = am * tempa * tempa;
    nm = ke / (am * Sqrt(am));
    em = em - tempe;
    const WideMask srp = c(p.srp) != zero;
    if (!AllFalse(srp)) {
        Wide sinw, cosw;
        SinCos(argpm, sinw, cosw, settled);
        const Wide ex = em * cosw + c(p.srp_ex) * t;
        const Wide ey = em * sinw + c(p.srp_ey) * t;
        const Wide argp = Atan2(ey, ex);
        em = IfThenElse(srp, Sqrt(ex * ex + ey * ey), em);
        mm = IfThenElse(srp, mm + (argpm - argp), mm);  // keeps the mean longitude
        argpm = IfThenElse(srp, argp, argpm);
    }
    for (const Wide x : {am, em, inclm, mm, argpm, nodem}) settled = And(settled, Abs(x) <= K(kLargest));
    settled = And(settled, And(em < K(1.0 - kMargin), em >= K(-0.001 + kMargin)));
    em = IfThenElse(em < K(1.0e-6), K(1.0e-6), em);
    mm = mm + c(p.no) * templ;
    Wide xlm = mm + argpm + nodem;
    nodem = FmodTwoPi(nodem, settled);
    argpm = FmodTwoPi(argpm, settled);
    xlm = FmodTwoPi(xlm, settled);
    mm = FmodTwoPi(xlm - argpm - nodem, settled);

    // Lunar-solar periodics.
    Wide ep = em, xincp = inclm, argpp = argpm, nodep = nodem, mp = mm;
    Wide sinip = c(p.sinio), cosip = c(p.cosio);
    Wide aycof = c(p.aycof), xlcof = c(p.xlcof), con41 = c(p.con41), x1mth2 = c(p.x1mth2), x7thm1 = c(p.x7thm1);
    if (p.deep) {
        DeepPeriodics(c, t, ep, xincp, nodep, argpp, mp, sinip, cosip, settled);
        const WideMask negative = xincp < zero;
        xincp = IfThenElse(negative, Neg(xincp), xincp);
        sinip = IfThenElse(negative, Neg(sinip), sinip);
        nodep = IfThenElse(negative, nodep + K(kPi), nodep);
        argpp = IfThenElse(negative, argpp - K(kPi), argpp);
        settled = And(settled, And(ep >= K(kMargin), ep <= K(1.0 - kMargin)));
        aycof = K(-0.5 * kJ3oJ2) * sinip;
        const Wide den = IfThenElse(Abs(cosip + one) > K(1.5e-12), one + cosip, K(1.5e-12));
        xlcof = K(-0.25 * kJ3oJ2) * sinip * (K(3.0) + K(5.0) * cosip) / den;
        const Wide cosisq = cosip * cosip;
        con41 = K(3.0) * cosisq - one;
        x1mth2 = one - cosisq;
        x7thm1 = K(7.0) * cosisq - one;
    }

    // Long-period periodics.
    Wide sinargp, cosargp;
    SinCos(argpp, sinargp, cosargp, settled);
    const Wide axnl = ep * cosargp;
    Wide temp = one / (am * (one - ep * ep));
    const Wide aynl = ep * sinargp + temp * aycof;
    const Wide xl = mp + argpp + nodep + temp * xlcof * axnl;

    // Kepler's equation in the modified eccentric longitude. A lane that has converged keeps the sine and cosine
    // of its last iterate but one, as the model does. The model stops after ten steps whether or not they have
    // converged; a lane stopped unconverged (eccentricities near 1) depends on every rounding on the way, so the
    // scalar model decides it.
    const Wide u = FmodTwoPi(xl - nodep, settled);
    Wide eo1 = u, sineo1, coseo1;
    SinCos(u, sineo1, coseo1, settled);
    WideMask iterating = zero == zero;
    for (int ktr = 1;; ++ktr) {
        Wide tem5 = one - coseo1 * axnl - sineo1 * aynl;
        tem5 = (u - aynl * coseo1 + axnl * sineo1 - eo1) / tem5;
        tem5 = IfThenElse(Abs(tem5) >= K(0.95), IfThenElse(tem5 > zero, K(0.95), K(-0.95)), tem5);
        eo1 = IfThenElse(iterating, eo1 + tem5, eo1);
        iterating = AndNot(Abs(tem5) < K(1.0e-12), iterating);
        if (ktr == 10) {
            settled = AndNot(iterating, settled);
            break;
        }
        if (AllFalse(iterating)) break;
        const WideMask small = Abs(tem5) <= K(kSmallAngle);
        Wide s = sineo1, co = coseo1;
        Turn(tem5, s, co);
        if (!AllTrue(Or(small, Not(iterating)))) {
            Wide s_new, c_new;
            SinCos(eo1, s_new, c_new, settled);
            s = IfThenElse(small, s, s_new);
            co = IfThenElse(small, co, c_new);
        }
        sineo1 = IfThenElse(iterating, s, sineo1);
        coseo1 = IfThenElse(iterating, co, coseo1);
    }

    // Short-period periodics.
    const Wide ecose = axnl * coseo1 + aynl * sineo1;
    const Wide esine = axnl * sineo1 - aynl * coseo1;
    const Wide el2 = axnl * axnl + aynl * aynl;
    const Wide pl = am * (one - el2);
    settled = And(settled, pl >= K(kMargin));
    const Wide rl = am * (one - ecose);
    const Wide per_rl = one / rl;
    const Wide rdotl = Sqrt(am) * esine * per_rl;
    const Wide rvdotl = Sqrt(pl) * per_rl;
    const Wide betal = Sqrt(one - el2);
    temp = esine / (one + betal);
    const Wide am_per_rl = am * per_rl;
    const Wide sinu = am_per_rl * (sineo1 - aynl - axnl * temp);
    const Wide cosu = am_per_rl * (coseo1 - axnl + aynl * temp);
    const Wide sin2u = (cosu + cosu) * sinu;
    const Wide cos2u = one - K(2.0) * sinu * sinu;
    temp = one / pl;
    const Wide temp1 = K(0.5 * wgs72::kJ2) * temp;
    const Wide temp2 = temp1 * temp;
    const Wide mrt = rl * (one - K(1.5) * temp2 * betal * con41) + K(0.5) * temp1 * x1mth2 * cos2u;
    const Wide dsu = K(-0.25) * temp2 * x7thm1 * sin2u;
    const Wide dnode = K(1.5) * temp2 * cosip * sin2u;
    const Wide dinc = K(1.5) * temp2 * cosip * sinip * cos2u;
    const Wide mvt = rdotl - nm * temp1 * x1mth2 * sin2u * per_ke;
    const Wide rvdot = rvdotl + nm * temp1 * (x1mth2 * cos2u + K(1.5) * con41) * per_ke;

    // Orientation: the short-period corrections turn the argument of latitude, node and inclination.
    const Wide norm = one / Sqrt(sinu * sinu + cosu * cosu);
    Wide sinsu = sinu * norm, cossu = cosu * norm;
    Turn(dsu, sinsu, cossu);
    const WideMask small_dsu = Abs(dsu) <= K(kSmallAngle);
    if (!AllTrue(small_dsu)) {
        Wide s, co;
        SinCos(Atan2(sinu, cosu) + dsu, s, co, settled);
        sinsu = IfThenElse(small_dsu, sinsu, s);
        cossu = IfThenElse(small_dsu, cossu, co);
    }
    Wide snod, cnod;
    SinCos(nodep + dnode, snod, cnod, settled);
    Wide sini = sinip, cosi = cosip;
    Turn(dinc, sini, cosi);
    const WideMask small_dinc = Abs(dinc) <= K(kSmallAngle);
    if (!AllTrue(small_dinc)) {
        Wide s, co;
        SinCos(xincp + dinc, s, co, settled);
        sini = IfThenElse(small_dinc, sini, s);
        cosi = IfThenElse(small_dinc, cosi, co);
    }
    const Wide xmx = Neg(snod) * cosi;
    const Wide xmy = cnod * cosi;
    const Wide ux = xmx * sinsu + cnod * cossu;
    const Wide uy = xmy * sinsu + snod * cossu;
    const Wide uz = sini * sinsu;
    const Wide vx = xmx * cossu - cnod * sinsu;
    const Wide vy = xmy * cossu - snod * sinsu;
    const Wide vz = sini * cossu;
    const Wide radius = K(wgs72::kRadius), speed = K(velocity_unit());
    const Wide state[6] = {(mrt * ux) * radius,
                           (mrt * uy) * radius,
                           (mrt * uz) * radius,
                           (mvt * ux + rvdot * vx) * speed,
                           (mvt * uy + rvdot * vy) * speed,
                           (mvt * uz + rvdot * vz) * speed};
    settled = And(settled, mrt >= K(1.0 + kMargin));
    for (int k = 0; k < 6; ++k) {
        settled = And(settled, Abs(state[k]) <= K(kLargest));
        Store(state[k], out[k] + offset);
    }
    HWY_ALIGN double flags[kChains * hn::MaxLanes(D())];
    Store(IfThenElse(settled, one, zero), flags);
    for (std::size_t i = 0; i < kChains * hn::Lanes(D()); ++i) settled_out[offset + i] = flags[i] != 0.0;
}

}  // namespace

std::size_t VectorLanes() {
    const std::size_t lanes = hn::Lanes(D());
    return lanes >= 4 ? kChains * lanes : 0;
}

void PropagateLanes(const Sgp4Lanes& lanes, std::size_t count, const double* tsince, double (*out)[kMaxLanes],
                    bool* settled) {
    for (std::size_t offset = 0; offset < count; offset += kChains * hn::Lanes(D()))
        PropagateVector(lanes, offset, tsince, out, settled);
}

}  // namespace HWY_NAMESPACE
}  // namespace saal_standin
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace saal_standin {

HWY_EXPORT(VectorLanes);
HWY_EXPORT(PropagateLanes);

std::size_t sgp4_vector_lanes() { return HWY_DYNAMIC_DISPATCH(VectorLanes)(); }

void propagate_lanes(const Sgp4Lanes& lanes, std::size_t count, const double tsince[kMaxLanes],
                     double out[6][kMaxLanes], bool settled[kMaxLanes]) {
    HWY_DYNAMIC_DISPATCH(PropagateLanes)(lanes, count, tsince, out, settled);
}

void Sgp4Lanes::set(std::size_t lane, const Sgp4Model& model) {
#define SAAL_SGP4_LANE_SET(name) name[lane] = model.name##_;
    SAAL_SGP4_LANE_COEFFICIENTS(SAAL_SGP4_LANE_SET)
#undef SAAL_SGP4_LANE_SET
}

void Sgp4Lanes::fill(const Sgp4Model& model) {
    set_kind(model);
#define SAAL_SGP4_LANE_FILL(name) std::fill(name, name + kMaxLanes, model.name##_);
    SAAL_SGP4_LANE_COEFFICIENTS(SAAL_SGP4_LANE_FILL)
#undef SAAL_SGP4_LANE_FILL
}

}  // namespace saal_standin
#endif
