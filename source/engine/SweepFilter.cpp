/*
 * Derives both coefficient sets of the sweep filter from position, resonance and sweep phase,
 * splitting them around a slow drift and limiting each cutoff so the tangent stays finite.
 */
#include "SweepFilter.h"

#include "EngineMath.h"

#include <cmath>

namespace
{
// Keeps a cutoff at 40 Hz or more and below the tangent's pole at half the sample rate.
float limitCutoff(float f, float fsf)
{
    if (f < 40.0f)
        return 40.0f;
    const float top = 0.45f * fsf;
    return top < f ? top : f;
}

void setLowPass(std::array<float, 3>& a, float cutoffHz, float k, float fsf)
{
    const float g = std::tan(cutoffHz * enginePi / fsf);
    a[0] = 1.0f / ((g + k) * g + 1.0f);
    a[1] = a[0] * g;
    a[2] = a[1] * g;
}
} // namespace

void SweepFilter::updateCoefficients(float position, float resonance, float rate)
{
    const float fsf = static_cast<float>(sampleRate);
    // Position 0 gives 150 Hz, 1 gives 120 × 150 = 18 kHz.
    const float base = std::pow(120.0f, position) * 150.0f;
    float fc = base;
    if (rate > 0.0f)
    {
        // Triangle of the phase: 0 at 0 and 2 pi, 1 at pi.
        const float tri = 1.0f - std::fabs(1.0f - sweepPhase * 0.31830990f);
        fc = std::pow(2.0f, tri * 3.5f) * base;
    }
    const float wob = std::sin(driftPhase) * 0.012f;
    // Damping runs from 2 at no resonance to 0.1 at full.
    const float k = 2.0f - resonance * 1.9f;
    setLowPass(coeffA, limitCutoff((wob + 1.0f) * fc, fsf), k, fsf);
    // Set B sits about 3 % above set A, and the wobble pushes the two apart in opposite
    // directions.
    setLowPass(coeffB, limitCutoff((1.03f - wob) * fc, fsf), k, fsf);
}
