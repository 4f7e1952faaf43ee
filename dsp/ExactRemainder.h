#pragma once
// std::fmod without its bit-by-bit loop, with the same result for every input: the
// quotient is truncated from one division, q * m is formed exactly as a sum of two
// doubles (q below 2^26 fits half a mantissa, m is split in halves), and the remainder
// is taken from that exact product, so it is exact; a quotient that the division
// rounded up or down by one is corrected. Outside its range it calls std::fmod.
// Needs plain IEEE double arithmetic: the caller's file must not contract a * b + c.
#include <cmath>

inline double exactFmod(double x, double m)
{
    const double ax = std::fabs(x);
    const double am = std::fabs(m);
    // Finite, m a normal number, and a quotient that fits in 26 bits.
    if (! (am >= 0x1p-1000 && ax < am * 0x1p26 && am < 0x1p1000))
        return std::fmod(x, m);
    if (ax < am)
        return x;
    // m = mh + ml with both halves of at most 26 significant bits.
    const double c = 134217729.0 * am;   // 2^27 + 1
    const double mh = c - (c - am);
    const double ml = am - mh;
    double q = (double) (long long) (ax / am);   // below 2^26: the conversion truncates exactly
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
