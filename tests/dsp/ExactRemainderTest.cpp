// exactFmod and exactFmodByInverse must give std::fmod's result bit for bit: the beat
// clock's phases go through them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "dsp/ExactRemainder.h"

namespace
{
uint64_t bitsOf(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The beat clock's cycle and divisions: whole and dotted beats, thirds and the 1/32 grid.
constexpr double kDivisors[] = { 128.0, 96.0, 32.0, 16.0, 8.0, 6.0, 4.0, 2.0, 1.5, 1.0, 3.0 / 4.0, 2.0 / 3.0, 0.5,
                                 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125, 1.0 / 12.0, 1.0 / 16.0, 1.0 / 24.0,
                                 1.0 / 32.0, 0.1, 0.0325 };

// Both forms, each compared with std::fmod.
void expectFmod(double x, double m)
{
    const uint64_t want = bitsOf(std::fmod(x, m));
    ASSERT_EQ(bitsOf(exactFmod(x, m)), want) << x << " mod " << m;
    ASSERT_EQ(bitsOf(exactFmodByInverse(x, m, 1.0 / m)), want) << x << " mod " << m << " by its inverse";
}
} // namespace

TEST(ExactRemainder, MatchesFmodOnPositionsNearAndBetweenTheLines)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> pos(-40.0, 200.0);
    for (const double m : kDivisors)
    {
        for (int k = 0; k < 20000; ++k)
        {
            ASSERT_NO_FATAL_FAILURE(expectFmod(pos(rng), m));
        }
        // Multiples of the divisor and their neighbours, where the division rounds.
        for (int n = -300; n <= 3000; ++n)
        {
            const double line = n * m;
            for (const double x : { line, std::nextafter(line, -1e300), std::nextafter(line, 1e300),
                                    line + 1e-13, line - 1e-13 })
                ASSERT_NO_FATAL_FAILURE(expectFmod(x, m));
        }
    }
}

TEST(ExactRemainder, MatchesFmodOnEdgeValues)
{
    const double inf = INFINITY, nan = NAN;
    const double cases[][2] = { { 0.0, 1.0 }, { -0.0, 1.0 }, { -2.0, 1.0 }, { 5.0, -3.0 }, { -5.0, -3.0 },
                                { 1e300, 0.25 }, { 1e-300, 0.25 }, { 0.25, 1e-300 }, { 1.0, 0.0 },
                                { inf, 1.0 }, { 1.0, inf }, { nan, 1.0 }, { 1.0, nan }, { 67108863.5, 1.0 },
                                { 67108864.0, 1.0 }, { 1e9, 3.0 } };
    for (const auto& c : cases)
    {
        const double want = std::fmod(c[0], c[1]);
        for (const double got : { exactFmod(c[0], c[1]), exactFmodByInverse(c[0], c[1], 1.0 / c[1]) })
        {
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got)) << c[0] << " mod " << c[1];
            else
                EXPECT_EQ(bitsOf(got), bitsOf(want)) << c[0] << " mod " << c[1];
        }
    }
}
