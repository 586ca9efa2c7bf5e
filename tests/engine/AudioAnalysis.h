#pragma once

#include <cmath>
#include <vector>

// Small measurement tools for the engine's tests: an octave-band filter and the reverb time by Schroeder's
// backward integration. Double precision throughout, so the measurement adds no error of its own.
namespace audio_analysis
{

// One biquad section (direct form I) with the coefficients normalised by a0.
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    double process(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // Second-order low- or high-pass section (bilinear transform with prewarping) at the given Q.
    static Biquad pass(bool highPass, double cutoffHz, double q, double sampleRate)
    {
        const double w = 2.0 * M_PI * cutoffHz / sampleRate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double cosw = std::cos(w);
        const double a0 = 1.0 + alpha;
        Biquad s;
        if (highPass)
        {
            s.b0 = (1.0 + cosw) / 2.0 / a0;
            s.b1 = -(1.0 + cosw) / a0;
        }
        else
        {
            s.b0 = (1.0 - cosw) / 2.0 / a0;
            s.b1 = (1.0 - cosw) / a0;
        }
        s.b2 = s.b0;
        s.a1 = -2.0 * cosw / a0;
        s.a2 = (1.0 - alpha) / a0;
        return s;
    }
};

// Octave band around centreHz: fourth-order Butterworth high-pass at centre / sqrt 2 followed by a
// fourth-order Butterworth low-pass at centre x sqrt 2. A band whose top edge lies at or above half the rate
// runs up to half the rate, without the low-pass.
inline std::vector<double> octaveBand(const std::vector<double>& x, double centreHz, double sampleRate)
{
    const double q1 = 0.54119610; // the two pole pairs of a fourth-order Butterworth
    const double q2 = 1.30656296;
    const double lo = centreHz / std::sqrt(2.0);
    const double hi = centreHz * std::sqrt(2.0);
    const int count = hi < 0.5 * sampleRate ? 4 : 2;
    Biquad sections[4] = {Biquad::pass(true, lo, q1, sampleRate), Biquad::pass(true, lo, q2, sampleRate),
                          Biquad::pass(false, hi, q1, sampleRate), Biquad::pass(false, hi, q2, sampleRate)};
    std::vector<double> y(x.size());
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        double v = x[n];
        for (int k = 0; k < count; ++k)
            v = sections[k].process(v);
        y[n] = v;
    }
    return y;
}

// Energy decay curve in dB (0 dB at the start): the backward integral of the squared signal.
inline std::vector<double> schroederDecayDb(const std::vector<double>& x)
{
    std::vector<double> edc(x.size());
    double sum = 0.0;
    for (std::size_t n = x.size(); n-- > 0;)
    {
        sum += x[n] * x[n];
        edc[n] = sum;
    }
    const double total = edc.empty() ? 0.0 : edc[0];
    for (auto& e : edc)
        e = 10.0 * std::log10(e / total + 1e-300);
    return edc;
}

// T30: the straight line fitted to the decay curve between -5 and -35 dB, extrapolated to 60 dB. Returns 0
// when the curve never falls that far.
inline double reverbTimeT30(const std::vector<double>& x, double sampleRate)
{
    const auto edc = schroederDecayDb(x);
    double sumT = 0, sumL = 0, sumTT = 0, sumTL = 0;
    int count = 0;
    bool reachedEnd = false;
    for (std::size_t n = 0; n < edc.size(); ++n)
    {
        if (edc[n] > -5.0)
            continue;
        if (edc[n] < -35.0)
        {
            reachedEnd = true;
            break;
        }
        const double t = static_cast<double>(n) / sampleRate;
        sumT += t;
        sumL += edc[n];
        sumTT += t * t;
        sumTL += t * edc[n];
        ++count;
    }
    if (!reachedEnd || count < 2)
        return 0.0;
    const double slope = (count * sumTL - sumT * sumL) / (count * sumTT - sumT * sumT);
    return -60.0 / slope;
}

} // namespace audio_analysis
