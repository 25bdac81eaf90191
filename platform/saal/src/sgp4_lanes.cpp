// SGP4 over lanes of doubles: Sgp4Model::propagate written on Highway vectors, its target chosen at run time.
//
// The steps and their order of operations are those of sgp4_model.cpp, so that each lane gives the scalar model's
// state up to the rounding of the functions below; where the model branches per satellite or per time, every branch
// a lane needs is computed and each lane takes its own. No multiply-add is fused in this file (Mul and Add, as the
// scalar model is built); the sine and cosine of hwy/contrib/math fuse their own.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "sgp4_lanes.cpp"
// Built for AVX2 and AVX-512. Highway always builds the baseline too, whose lanes are too few to pay: it reports
// none, and the scalar model serves.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_SSE4)
#endif
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>
#include <hwy/contrib/math/math-inl.h>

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

HWY_INLINE V K(double x) { return hn::Set(D(), x); }

// x less the nearest whole number of turns of 2 pi, taken to 107 bits; |x| < kReducibleRange.
HWY_INLINE V ReducedByTurns(V x) {
    const V q = hn::Round(x / K(kTwoPi));
    return ((x - q * K(kTwoPiHigh)) - q * K(kTwoPiLow)) - q * K(kTwoPiTail);
}

// Sine and cosine of x. Lanes whose angle is too large even to reduce (or not a number) leave `settled`.
HWY_INLINE void SinCos(V x, V& s, V& c, M& settled) {
    const M direct = hn::Abs(x) <= K(kSinCosRange);
    if (!hn::AllTrue(D(), direct)) {
        settled = hn::And(settled, hn::Abs(x) < K(kReducibleRange));
        x = hn::IfThenElse(direct, x, ReducedByTurns(x));
    }
    s = hn::Sin(D(), x);
    c = hn::Cos(D(), x);
}

HWY_INLINE V Sin(V x, M& settled) {
    const M direct = hn::Abs(x) <= K(kSinCosRange);
    if (!hn::AllTrue(D(), direct)) {
        settled = hn::And(settled, hn::Abs(x) < K(kReducibleRange));
        x = hn::IfThenElse(direct, x, ReducedByTurns(x));
    }
    return hn::Sin(D(), x);
}

// std::fmod(x, kTwoPi) up to rounding: x less whole turns of the double kTwoPi, towards zero. The products with the
// two parts are exact, so only a quotient that rounds to the next whole number moves the result, by one turn,
// which the last two lines take back.
HWY_INLINE V FmodTwoPi(V x, M& settled) {
    settled = hn::And(settled, hn::Abs(x) < K(kReducibleRange));
    const V q = hn::Trunc(x / K(kTwoPi));
    V r = (x - q * K(kTwoPiHigh)) - q * K(kTwoPiLow);
    const V zero = hn::Zero(D());
    r = hn::IfThenElse(hn::And(r < zero, x >= zero), r + K(kTwoPi), r);
    r = hn::IfThenElse(hn::And(r > zero, x < zero), r - K(kTwoPi), r);
    return r;
}

// atan2(y, x) from the arctangent of a ratio of at most 1. Not a number where both are 0 (std::atan2 gives a
// signed 0 or pi there): such a lane is left to the scalar model.
HWY_INLINE V Atan2(V y, V x) {
    const V ax = hn::Abs(x), ay = hn::Abs(y);
    const M steep = ay > ax;
    V a = hn::Atan(D(), hn::IfThenElse(steep, ax, ay) / hn::IfThenElse(steep, ay, ax));
    a = hn::IfThenElse(steep, K(0.5 * kPi) - a, a);
    a = hn::IfThenElse(x < hn::Zero(D()), K(kPi) - a, a);
    return hn::CopySign(a, y);
}

// std::cbrt(x * x) lane by lane: Highway has no cube root, and the library call keeps the lanes equal to the model.
HWY_INLINE V CbrtOfSquare(V x) {
    HWY_ALIGN double a[hn::MaxLanes(D())];
    hn::Store(x, D(), a);
    for (std::size_t i = 0; i < hn::Lanes(D()); ++i) a[i] = std::cbrt(a[i] * a[i]);
    return hn::Load(D(), a);
}

// sin and cos of a small angle by the scalar model's series, with the factors 1/6, 1/20, ... multiplied where the
// model divides (the same terms up to rounding, without nine divisions a turn).
HWY_INLINE void SmallSinCos(V d, V& s, V& c) {
    const V d2 = d * d;
    const V one = K(1.0);
    s = d * (one - d2 * K(1.0 / 6.0) *
                       (one - d2 * K(1.0 / 20.0) * (one - d2 * K(1.0 / 42.0) * (one - d2 * K(1.0 / 72.0)))));
    c = one - d2 * K(0.5) *
                  (one - d2 * K(1.0 / 12.0) *
                             (one - d2 * K(1.0 / 30.0) * (one - d2 * K(1.0 / 56.0) * (one - d2 * K(1.0 / 90.0)))));
}

// sin and cos of (a + d) from those of a.
HWY_INLINE void Turn(V d, V& s, V& c) {
    V sd, cd;
    SmallSinCos(d, sd, cd);
    const V s0 = s;
    s = s0 * cd + c * sd;
    c = c * cd - s0 * sd;
}

// sin and cos of (a - p) from those of a.
HWY_INLINE void Shifted(V s, V c, const Phase& p, V& out_s, V& out_c) {
    out_s = s * K(p.c) - c * K(p.s);
    out_c = c * K(p.c) + s * K(p.s);
}

// The coefficients of the lanes from `offset` on.
struct Coefficients {
    const Sgp4Lanes& lanes;
    std::size_t offset;
    HWY_INLINE V operator()(const double (&field)[kMaxLanes]) const { return hn::Load(D(), field + offset); }
};

// The lunar-solar secular terms and the resonance integration of Sgp4Model::deep_secular.
HWY_INLINE void DeepSecular(const Coefficients& c, V t, V& em, V& argpm, V& inclm, V& mm, V& nodem, V& nm,
                            M& settled) {
    const Sgp4Lanes& p = c.lanes;
    em = em + c(p.dedt) * t;
    inclm = inclm + c(p.didt) * t;
    argpm = argpm + c(p.domdt) * t;
    nodem = nodem + c(p.dnodt) * t;
    mm = mm + c(p.dmdt) * t;
    if (p.resonance == 0) return;

    const V step = K(720.0), step2 = K(259200.0);
    const V theta = FmodTwoPi(c(p.gsto) + t * K(kRptim), settled);
    const V delt = hn::IfThenElse(t > hn::Zero(D()), step, hn::Neg(step));
    V atime = hn::Zero(D()), xni = c(p.no), xli = c(p.xlamo);
    V xndt, xldot, xnddt;
    // Lanes still stepping towards their time; a lane that has arrived keeps its state, so the rates computed
    // again for it in later rounds are the ones it stopped with.
    M stepping = hn::IsFinite(t);
    for (;;) {
        V sl, cl;
        SinCos(xli, sl, cl, settled);
        const V s2l = K(2.0) * sl * cl, c2l = cl * cl - sl * sl;
        if (p.resonance != 2) {
            const V s3l = sl * c2l + cl * s2l, c3l = cl * c2l - sl * s2l;
            V p1s, p1c, p2s, p2c, p3s, p3c;
            Shifted(sl, cl, kFasx2, p1s, p1c);
            Shifted(s2l, c2l, k2Fasx4, p2s, p2c);
            Shifted(s3l, c3l, k3Fasx6, p3s, p3c);
            xndt = c(p.del1) * p1s + c(p.del2) * p2s + c(p.del3) * p3s;
            xldot = xni + c(p.xfact);
            xnddt = c(p.del1) * p1c + K(2.0) * c(p.del2) * p2c + K(3.0) * c(p.del3) * p3c;
            xnddt = xnddt * xldot;
        } else {
            const V xomi = c(p.argpo) + c(p.argpdot) * atime;
            V so, co;
            SinCos(xomi, so, co, settled);
            const V s2o = K(2.0) * so * co, c2o = co * co - so * so;
            // 2o + l, o + l, -o + l, 2o + 2l, o + 2l, -o + 2l.
            const V s_2o_l = s2o * cl + c2o * sl, c_2o_l = c2o * cl - s2o * sl;
            const V s_o_l = so * cl + co * sl, c_o_l = co * cl - so * sl;
            const V s_mo_l = sl * co - cl * so, c_mo_l = cl * co + sl * so;
            const V s_2o_2l = s2o * c2l + c2o * s2l, c_2o_2l = c2o * c2l - s2o * s2l;
            const V s_o_2l = so * c2l + co * s2l, c_o_2l = co * c2l - so * s2l;
            const V s_mo_2l = s2l * co - c2l * so, c_mo_2l = c2l * co + s2l * so;
            V a1s, a1c, a2s, a2c, a3s, a3c, a4s, a4c, a5s, a5c, a6s, a6c, a7s, a7c, a8s, a8c, a9s, a9c, a10s, a10c;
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
        stepping = hn::And(stepping, hn::Abs(t - atime) >= step);
        if (hn::AllFalse(D(), stepping)) break;
        xli = hn::IfThenElse(stepping, xli + xldot * delt + xndt * step2, xli);
        xni = hn::IfThenElse(stepping, xni + xndt * delt + xnddt * step2, xni);
        atime = hn::IfThenElse(stepping, atime + delt, atime);
    }
    settled = hn::And(settled, hn::IsFinite(t));
    const V ft = t - atime;
    nm = xni + xndt * ft + xnddt * ft * ft * K(0.5);
    const V xl = xli + xldot * ft + xndt * ft * ft * K(0.5);
    if (p.resonance != 1)
        mm = xl - K(2.0) * nodem + K(2.0) * theta;
    else
        mm = xl - nodem - argpm + theta;
    const V dndt = nm - c(p.no);
    nm = c(p.no) + dndt;
}

// The lunar-solar periodics of Sgp4Model::deep_periodics.
HWY_INLINE void DeepPeriodics(const Coefficients& c, V t, V& ep, V& inclp, V& nodep, V& argpp, V& mp, V& sinip,
                              V& cosip, M& settled) {
    const Sgp4Lanes& p = c.lanes;
    // Sun.
    V sinzf, coszf;
    SinCos(c(p.zmos) + K(kZns) * t, sinzf, coszf, settled);
    Turn(K(2.0 * kZes) * sinzf, sinzf, coszf);
    V f2 = K(0.5) * sinzf * sinzf - K(0.25);
    V f3 = K(-0.5) * sinzf * coszf;
    const V ses = c(p.se2) * f2 + c(p.se3) * f3;
    const V sis = c(p.si2) * f2 + c(p.si3) * f3;
    const V sls = c(p.sl2) * f2 + c(p.sl3) * f3 + c(p.sl4) * sinzf;
    const V sghs = c(p.sgh2) * f2 + c(p.sgh3) * f3 + c(p.sgh4) * sinzf;
    const V shs = c(p.sh2) * f2 + c(p.sh3) * f3;
    // Moon.
    SinCos(c(p.zmol) + K(kZnl) * t, sinzf, coszf, settled);
    Turn(K(2.0 * kZel) * sinzf, sinzf, coszf);
    f2 = K(0.5) * sinzf * sinzf - K(0.25);
    f3 = K(-0.5) * sinzf * coszf;
    const V sel = c(p.ee2) * f2 + c(p.e3) * f3;
    const V sil = c(p.xi2) * f2 + c(p.xi3) * f3;
    const V sll = c(p.xl2) * f2 + c(p.xl3) * f3 + c(p.xl4) * sinzf;
    const V sghl = c(p.xgh2) * f2 + c(p.xgh3) * f3 + c(p.xgh4) * sinzf;
    const V shll = c(p.xh2) * f2 + c(p.xh3) * f3;

    const V pe = ses + sel;
    const V pinc = sis + sil;
    const V pl = sls + sll;
    const V pgh = sghs + sghl;
    const V ph = shs + shll;

    inclp = inclp + pinc;
    ep = ep + pe;
    SinCos(inclp, sinip, cosip, settled);
    // Below an inclination of 0.2 Lyddane's form serves; the two forms differ at the switch.
    const M lyddane = inclp < K(0.2);
    settled = hn::And(settled, hn::Abs(inclp - K(0.2)) >= K(kMargin));
    const V ph_direct = ph / sinip;
    const V argpp_direct = argpp + (pgh - cosip * ph_direct);
    const V nodep_direct = nodep + ph_direct;
    const V mp_pl = mp + pl;
    if (hn::AllFalse(D(), lyddane)) {
        argpp = argpp_direct;
        nodep = nodep_direct;
        mp = mp_pl;
        return;
    }
    V sinop, cosop;
    SinCos(nodep, sinop, cosop, settled);
    V alfdp = sinip * sinop;
    V betdp = sinip * cosop;
    const V dalf = ph * cosop + pinc * cosip * sinop;
    const V dbet = hn::Neg(ph) * sinop + pinc * cosip * cosop;
    alfdp = alfdp + dalf;
    betdp = betdp + dbet;
    const V xnoh = FmodTwoPi(nodep, settled);
    V xls = mp + argpp + cosip * xnoh;
    const V dls = pl + pgh - pinc * xnoh * sinip;
    xls = xls + dls;
    V nodep_lyddane = Atan2(alfdp, betdp);
    // The node is kept within half a turn of the one before: a turn more or less moves the perigee, so a lane at
    // half a turn is left to the scalar model.
    const V gap = hn::Abs(xnoh - nodep_lyddane);
    settled = hn::And(settled, hn::Or(hn::Not(lyddane), hn::Abs(gap - K(kPi)) >= K(kMargin)));
    nodep_lyddane = hn::IfThenElse(
        gap > K(kPi),
        hn::IfThenElse(nodep_lyddane < xnoh, nodep_lyddane + K(kTwoPi), nodep_lyddane - K(kTwoPi)), nodep_lyddane);
    const V argpp_lyddane = xls - mp_pl - cosip * nodep_lyddane;
    argpp = hn::IfThenElse(lyddane, argpp_lyddane, argpp_direct);
    nodep = hn::IfThenElse(lyddane, nodep_lyddane, nodep_direct);
    mp = mp_pl;
}

// Sgp4Model::propagate for the lanes from `offset` on.
HWY_INLINE void PropagateVector(const Sgp4Lanes& p, std::size_t offset, const double* tsince,
                                double (*out)[kMaxLanes], bool* settled_out) {
    const D d;
    const Coefficients c{p, offset};
    const V zero = hn::Zero(d), one = K(1.0), ke = K(xke());
    const V t = hn::LoadU(d, tsince + offset);
    M settled = hn::IsFinite(t);

    // Secular gravity and drag.
    const V xmdf = c(p.mo) + c(p.mdot) * t;
    const V argpdf = c(p.argpo) + c(p.argpdot) * t;
    const V nodedf = c(p.nodeo) + c(p.nodedot) * t;
    V argpm = argpdf;
    V mm = xmdf;
    const V t2 = t * t;
    V nodem = nodedf + c(p.nodecf) * t2;
    V tempa = one - c(p.cc1) * t;
    V tempe = c(p.bstar) * c(p.cc4) * t;
    V templ = c(p.t2cof) * t2;
    const M drag = c(p.simple) == zero;  // lanes with the higher drag terms
    if (!hn::AllFalse(d, drag)) {
        const V delomg = c(p.omgcof) * t;
        V sinmm, cosmm;
        SinCos(xmdf, sinmm, cosmm, settled);
        const V delmtemp = one + c(p.eta) * cosmm;
        const V delm = c(p.xmcof) * (delmtemp * delmtemp * delmtemp - c(p.delmo));
        const V temp = delomg + delm;
        const V mm_drag = xmdf + temp;
        mm = hn::IfThenElse(drag, mm_drag, mm);
        argpm = hn::IfThenElse(drag, argpdf - temp, argpm);
        const V t3 = t2 * t;
        const V t4 = t3 * t;
        tempa = hn::IfThenElse(drag, tempa - c(p.d2) * t2 - c(p.d3) * t3 - c(p.d4) * t4, tempa);
        const M small = hn::Abs(temp) <= K(kSmallAngle);
        Turn(temp, sinmm, cosmm);
        if (!hn::AllTrue(d, hn::Or(small, hn::Not(drag)))) sinmm = hn::IfThenElse(small, sinmm, Sin(mm_drag, settled));
        tempe = hn::IfThenElse(drag, tempe + c(p.bstar) * c(p.cc5) * (sinmm - c(p.sinmao)), tempe);
        templ = hn::IfThenElse(drag, templ + c(p.t3cof) * t3 + t4 * (c(p.t4cof) + t * c(p.t5cof)), templ);
    }
    V nm = c(p.no);
    V em = c(p.ecco);
    V inclm = c(p.inclo);
    if (p.deep) DeepSecular(c, t, em, argpm, inclm, mm, nodem, nm, settled);
    settled = hn::And(settled, nm > K(kMargin) * c(p.no));

    V am = c(p.ao);
    const M moved = nm != c(p.no);
    if (!hn::AllFalse(d, moved)) am = hn::IfThenElse(moved, CbrtOfSquare(ke / nm), am);
    am = am * tempa * tempa;
    nm = ke / (am * hn::Sqrt(am));
    em = em - tempe;
    const M srp = c(p.srp) != zero;
    if (!hn::AllFalse(d, srp)) {
        V sinw, cosw;
        SinCos(argpm, sinw, cosw, settled);
        const V ex = em * cosw + c(p.srp_ex) * t;
        const V ey = em * sinw + c(p.srp_ey) * t;
        const V argp = Atan2(ey, ex);
        em = hn::IfThenElse(srp, hn::Sqrt(ex * ex + ey * ey), em);
        mm = hn::IfThenElse(srp, mm + (argpm - argp), mm);  // keeps the mean longitude
        argpm = hn::IfThenElse(srp, argp, argpm);
    }
    for (const V x : {am, em, inclm, mm, argpm, nodem}) settled = hn::And(settled, hn::Abs(x) <= K(kLargest));
    settled = hn::And(settled, hn::And(em < K(1.0 - kMargin), em >= K(-0.001 + kMargin)));
    em = hn::IfThenElse(em < K(1.0e-6), K(1.0e-6), em);
    mm = mm + c(p.no) * templ;
    V xlm = mm + argpm + nodem;
    nodem = FmodTwoPi(nodem, settled);
    argpm = FmodTwoPi(argpm, settled);
    xlm = FmodTwoPi(xlm, settled);
    mm = FmodTwoPi(xlm - argpm - nodem, settled);

    // Lunar-solar periodics.
    V ep = em, xincp = inclm, argpp = argpm, nodep = nodem, mp = mm;
    V sinip = c(p.sinio), cosip = c(p.cosio);
    V aycof = c(p.aycof), xlcof = c(p.xlcof), con41 = c(p.con41), x1mth2 = c(p.x1mth2), x7thm1 = c(p.x7thm1);
    if (p.deep) {
        DeepPeriodics(c, t, ep, xincp, nodep, argpp, mp, sinip, cosip, settled);
        const M negative = xincp < zero;
        xincp = hn::IfThenElse(negative, hn::Neg(xincp), xincp);
        sinip = hn::IfThenElse(negative, hn::Neg(sinip), sinip);
        nodep = hn::IfThenElse(negative, nodep + K(kPi), nodep);
        argpp = hn::IfThenElse(negative, argpp - K(kPi), argpp);
        settled = hn::And(settled, hn::And(ep >= K(kMargin), ep <= K(1.0 - kMargin)));
        aycof = K(-0.5 * kJ3oJ2) * sinip;
        const V den = hn::IfThenElse(hn::Abs(cosip + one) > K(1.5e-12), one + cosip, K(1.5e-12));
        xlcof = K(-0.25 * kJ3oJ2) * sinip * (K(3.0) + K(5.0) * cosip) / den;
        const V cosisq = cosip * cosip;
        con41 = K(3.0) * cosisq - one;
        x1mth2 = one - cosisq;
        x7thm1 = K(7.0) * cosisq - one;
    }

    // Long-period periodics.
    V sinargp, cosargp;
    SinCos(argpp, sinargp, cosargp, settled);
    const V axnl = ep * cosargp;
    V temp = one / (am * (one - ep * ep));
    const V aynl = ep * sinargp + temp * aycof;
    const V xl = mp + argpp + nodep + temp * xlcof * axnl;

    // Kepler's equation in the modified eccentric longitude. A lane that has converged keeps the sine and cosine
    // of its last iterate but one, as the model does. The model stops after ten steps whether or not they have
    // converged; a lane stopped unconverged (eccentricities near 1) depends on every rounding on the way, so the
    // scalar model decides it.
    const V u = FmodTwoPi(xl - nodep, settled);
    V eo1 = u, sineo1, coseo1;
    SinCos(u, sineo1, coseo1, settled);
    M iterating = hn::FirstN(d, hn::Lanes(d));
    for (int ktr = 1;; ++ktr) {
        V tem5 = one - coseo1 * axnl - sineo1 * aynl;
        tem5 = (u - aynl * coseo1 + axnl * sineo1 - eo1) / tem5;
        tem5 = hn::IfThenElse(hn::Abs(tem5) >= K(0.95), hn::IfThenElse(tem5 > zero, K(0.95), K(-0.95)), tem5);
        eo1 = hn::IfThenElse(iterating, eo1 + tem5, eo1);
        iterating = hn::AndNot(hn::Abs(tem5) < K(1.0e-12), iterating);
        if (ktr == 10) {
            settled = hn::AndNot(iterating, settled);
            break;
        }
        if (hn::AllFalse(d, iterating)) break;
        const M small = hn::Abs(tem5) <= K(kSmallAngle);
        V s = sineo1, co = coseo1;
        Turn(tem5, s, co);
        if (!hn::AllTrue(d, hn::Or(small, hn::Not(iterating)))) {
            V s_new, c_new;
            SinCos(eo1, s_new, c_new, settled);
            s = hn::IfThenElse(small, s, s_new);
            co = hn::IfThenElse(small, co, c_new);
        }
        sineo1 = hn::IfThenElse(iterating, s, sineo1);
        coseo1 = hn::IfThenElse(iterating, co, coseo1);
    }

    // Short-period periodics.
    const V ecose = axnl * coseo1 + aynl * sineo1;
    const V esine = axnl * sineo1 - aynl * coseo1;
    const V el2 = axnl * axnl + aynl * aynl;
    const V pl = am * (one - el2);
    settled = hn::And(settled, pl >= K(kMargin));
    const V rl = am * (one - ecose);
    const V rdotl = hn::Sqrt(am) * esine / rl;
    const V rvdotl = hn::Sqrt(pl) / rl;
    const V betal = hn::Sqrt(one - el2);
    temp = esine / (one + betal);
    const V sinu = am / rl * (sineo1 - aynl - axnl * temp);
    const V cosu = am / rl * (coseo1 - axnl + aynl * temp);
    const V sin2u = (cosu + cosu) * sinu;
    const V cos2u = one - K(2.0) * sinu * sinu;
    temp = one / pl;
    const V temp1 = K(0.5 * wgs72::kJ2) * temp;
    const V temp2 = temp1 * temp;
    const V mrt = rl * (one - K(1.5) * temp2 * betal * con41) + K(0.5) * temp1 * x1mth2 * cos2u;
    const V dsu = K(-0.25) * temp2 * x7thm1 * sin2u;
    const V dnode = K(1.5) * temp2 * cosip * sin2u;
    const V dinc = K(1.5) * temp2 * cosip * sinip * cos2u;
    const V mvt = rdotl - nm * temp1 * x1mth2 * sin2u / ke;
    const V rvdot = rvdotl + nm * temp1 * (x1mth2 * cos2u + K(1.5) * con41) / ke;

    // Orientation: the short-period corrections turn the argument of latitude, node and inclination.
    const V norm = one / hn::Sqrt(sinu * sinu + cosu * cosu);
    V sinsu = sinu * norm, cossu = cosu * norm;
    Turn(dsu, sinsu, cossu);
    const M small_dsu = hn::Abs(dsu) <= K(kSmallAngle);
    if (!hn::AllTrue(d, small_dsu)) {
        V s, co;
        SinCos(Atan2(sinu, cosu) + dsu, s, co, settled);
        sinsu = hn::IfThenElse(small_dsu, sinsu, s);
        cossu = hn::IfThenElse(small_dsu, cossu, co);
    }
    V snod, cnod;
    SinCos(nodep + dnode, snod, cnod, settled);
    V sini = sinip, cosi = cosip;
    Turn(dinc, sini, cosi);
    const M small_dinc = hn::Abs(dinc) <= K(kSmallAngle);
    if (!hn::AllTrue(d, small_dinc)) {
        V s, co;
        SinCos(xincp + dinc, s, co, settled);
        sini = hn::IfThenElse(small_dinc, sini, s);
        cosi = hn::IfThenElse(small_dinc, cosi, co);
    }
    const V xmx = hn::Neg(snod) * cosi;
    const V xmy = cnod * cosi;
    const V ux = xmx * sinsu + cnod * cossu;
    const V uy = xmy * sinsu + snod * cossu;
    const V uz = sini * sinsu;
    const V vx = xmx * cossu - cnod * sinsu;
    const V vy = xmy * cossu - snod * sinsu;
    const V vz = sini * cossu;
    const V radius = K(wgs72::kRadius), speed = K(velocity_unit());
    const V state[6] = {(mrt * ux) * radius,
                        (mrt * uy) * radius,
                        (mrt * uz) * radius,
                        (mvt * ux + rvdot * vx) * speed,
                        (mvt * uy + rvdot * vy) * speed,
                        (mvt * uz + rvdot * vz) * speed};
    settled = hn::And(settled, mrt >= K(1.0 + kMargin));
    for (int k = 0; k < 6; ++k) {
        settled = hn::And(settled, hn::Abs(state[k]) <= K(kLargest));
        hn::StoreU(state[k], d, out[k] + offset);
    }
    HWY_ALIGN double flags[hn::MaxLanes(D())];
    hn::Store(hn::IfThenElseZero(settled, one), d, flags);
    for (std::size_t i = 0; i < hn::Lanes(d); ++i) settled_out[offset + i] = flags[i] != 0.0;
}

}  // namespace

std::size_t VectorLanes() {
    const std::size_t lanes = hn::Lanes(D());
    return lanes >= 4 ? lanes : 0;
}

void PropagateLanes(const Sgp4Lanes& lanes, std::size_t count, const double* tsince, double (*out)[kMaxLanes],
                    bool* settled) {
    for (std::size_t offset = 0; offset < count; offset += hn::Lanes(D()))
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
    for (std::size_t lane = 0; lane < kMaxLanes; ++lane) set(lane, model);
}

}  // namespace saal_standin
#endif
