// Stereo IIR kernels. Coefficients, state and intermediates are widened to double
// inside a call; outputs and the saved state are stored as float. A block whose
// input is silent on both channels runs the zero-input response with denormal-range
// state flushed, so silence never drives the recursion into denormals.
#include "PluginDSP.h"

#include <cmath>

namespace
{
constexpr double kTiny = 1e-37;

bool blockIsSilent(const float* xL, const float* xR, int n)
{
    for (int i = 0; i < n; ++i)
        if (std::fabs(xL[i]) >= (float) kTiny || std::fabs(xR[i]) >= (float) kTiny)
            return false;
    return true;
}

double flush(double v) { return std::fabs(v) < kTiny ? 0.0 : v; }

void biquadChannel(const float* x, const float* b, const float* a, float* y, float* st, int n, bool silent)
{
    double s1 = st[0], s2 = st[1];
    const double b0 = b[0], b1 = b[1], b2 = b[2], a1 = a[0], a2 = a[1];
    if (! silent)
    {
        for (int i = 0; i < n; ++i)
        {
            const double xi = x[i];
            const double yi = b0 * xi + s1;
            s1 = b1 * xi - a1 * yi + s2;
            s2 = b2 * xi - a2 * yi;
            y[i] = (float) yi;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            s1 = flush(s1);
            s2 = flush(s2);
            const double yi = s1;
            if (yi == 0.0)
            {
                s1 = s2;
                s2 = 0.0;
            }
            else
            {
                s1 = s2 - a1 * yi;
                s2 = -a2 * yi;
            }
            y[i] = (float) yi;
        }
    }
    st[0] = (float) s1;
    st[1] = (float) s2;
}
} // namespace

void PluginDSP::DSPF_sp_biquad2_sa(const float* xL, const float* bL, const float* aL, float* yL,
                                   const float* xR, const float* bR, const float* aR, float* yR,
                                   float* state, int n)
{
    const bool silent = blockIsSilent(xL, xR, n);
    biquadChannel(xL, bL, aL, yL, state, n, silent);
    biquadChannel(xR, bR, aR, yR, state + 2, n, silent);
}

void PluginDSP::DSPF_sp_biquad2a_sa(const float* xL, const float* b, const float* a, float* yL,
                                    const float* xR, const float*, const float*, float* yR,
                                    float* state, int n)
{
    DSPF_sp_biquad2_sa(xL, b, a, yL, xR, b, a, yR, state, n);
}

void PluginDSP::DSPF_sp_biquad4_sa(const float* xL, const float* bL, const float* aL, float* yL,
                                   const float* xR, const float* bR, const float* aR, float* yR,
                                   float* state, int n)
{
    DSPF_sp_biquad2_sa(xL, bL, aL, yL, xR, bR, aR, yR, state, n);
    DSPF_sp_biquad2_sa(yL, bL, aL, yL, yR, bR, aR, yR, state + 4, n);
}

void PluginDSP::DSPF_sp_biquad4a_sa(const float* xL, const float* b, const float* a, float* yL,
                                    const float* xR, const float*, const float*, float* yR,
                                    float* state, int n)
{
    DSPF_sp_biquad4_sa(xL, b, a, yL, xR, b, a, yR, state, n);
}

void PluginDSP::DSPF_sp_1st_order_sa(const float* xL, const float* b, const float* a, float* yL,
                                     const float* xR, const float*, const float*, float* yR,
                                     float* state, int n)
{
    const bool silent = blockIsSilent(xL, xR, n);
    const double b0 = b[0], b1 = b[1], a1 = a[0];
    float* channelsX[2] = { const_cast<float*>(xL), const_cast<float*>(xR) };
    float* channelsY[2] = { yL, yR };
    for (int c = 0; c < 2; ++c)
    {
        const float* x = channelsX[c];
        float* y = channelsY[c];
        double s = state[c];
        for (int i = 0; i < n; ++i)
        {
            if (! silent)
            {
                const double xi = x[i];
                const double yi = b0 * xi + s;
                s = b1 * xi - a1 * yi;
                y[i] = (float) yi;
            }
            else
            {
                y[i] = (float) s;
                s = -a1 * s;
                if (std::fabs(s) < kTiny)
                    s = 0.0;
            }
        }
        state[c] = (float) s;
    }
}
