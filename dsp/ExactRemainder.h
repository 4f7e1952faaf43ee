#pragma once
// std::fmod without its bit-by-bit loop, with the same result for every input: the
// quotient is truncated from one division, q * m is formed exactly as a sum of two
// doubles (q below 2^26 fits half a mantissa, m is split in halves), and the remainder
// is taken from that exact product, so it is exact; a quotient that the division
// rounded up or down by one is corrected. Outside its range it calls std::fmod.
// Needs plain IEEE double arithmetic: the caller's file must not contract a * b + c.
#include <cmath>

namespace exact_remainder_detail
{
// The remainder from a quotient estimate q of |x| / |m| that may be one too small or one
// too large; am = |m| with |x| / |m| below 2^26.
inline double fromEstimate(double x, double ax, double am, double q)
{
    // m = mh + ml with both halves of at most 26 significant bits.
    const double c = 134217729.0 * am;   // 2^27 + 1
    const double mh = c - (c - am);
    const double ml = am - mh;
    auto remainderFor = [&](double k) {
        const double p = k * am;
        const double err = (k * mh - p) + k * ml;   // k * am = p + err exactly
        return (ax - p) - err;
    };
    double r = remainderFor(q);
    if (r < 0.0)
        r = remainderFor(q - 1.0);
    else if (r >= am)
        r = remainderFor(q + 1.0);
    // The remainder keeps the sign of x, a zero one included.
    return std::copysign(r, x);
}

// Finite, m a normal number, and a quotient that fits in 26 bits.
inline bool inRange(double ax, double am) { return am >= 0x1p-1000 && ax < am * 0x1p26 && am < 0x1p1000; }

// The remainder with the quotient estimated by quotient(|x|, |m|).
template <typename Quotient>
inline double remainderWith(double x, double m, Quotient quotient)
{
    const double ax = std::fabs(x);
    const double am = std::fabs(m);
    if (! inRange(ax, am))
        return std::fmod(x, m);
    if (ax < am)
        return x;
    const double q = (double) (long long) quotient(ax, am);   // below 2^26: the conversion truncates exactly
    return fromEstimate(x, ax, am, q);
}
} // namespace exact_remainder_detail

inline double exactFmod(double x, double m)
{
    return exact_remainder_detail::remainderWith(x, m, [](double ax, double am) { return ax / am; });
}

// exactFmod for a divisor whose inverse the caller keeps (inverse = 1 / m): the quotient
// is estimated with a multiplication instead of a division. The estimate is off by at
// most one (its relative error is a few units in the last place of a quotient below
// 2^26), which the exact remainder corrects, so the result is std::fmod's as well.
inline double exactFmodByInverse(double x, double m, double inverse)
{
    const double ai = std::fabs(inverse);
    return exact_remainder_detail::remainderWith(x, m, [ai](double ax, double) { return ax * ai; });
}
