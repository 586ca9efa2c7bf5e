#pragma once

#include "EngineMath.h"

#include <cmath>

namespace tondo_reference
{

// Coefficient of a one-pole low-pass with its corner at frequencyHz: 1 - e^(-2 pi f / fs). It stays in 0 .. 1
// for any positive frequency, so the filter is stable even above half the sample rate.
inline float onePoleCoefficient(float frequencyHz, float sampleRate)
{
    return 1.0f - std::exp(-engineTwoPi * frequencyHz / sampleRate);
}

// One-pole low-pass; x minus the output is the matching first-order high-pass. Audio thread only.
struct OnePole
{
    float coeff = 0.5f;
    float state = 0.0f;

    float process(float x)
    {
        state = (x - state) * coeff + state;
        return state;
    }
};
} // namespace tondo_reference
