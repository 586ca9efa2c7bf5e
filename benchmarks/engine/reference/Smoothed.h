#pragma once

#include <cmath>

namespace tondo_reference
{

// A value that glides exponentially toward its target: the owner writes target once per block, the audio path
// steps current once per sample with a glide coefficient 1 - e^(-1/(tau fs)).
struct Smoothed
{
    float current;
    float target;

    explicit Smoothed(float initial) : current(initial), target(initial) {}

    void step(float k) { current = (target - current) * k + current; }

    // step, then land exactly on the target once the glide has stalled: near the target the remaining
    // distance times k rounds away, and step alone would stop a little short for good (about 1.4e-5 short of
    // 1 at 44.1 kHz). For values whose end points mean something exact, such as the freeze amount.
    void stepAndLand(float k)
    {
        const float before = current;
        step(k);
        if (current == before)
            current = target;
    }

    // step, restarting from the target when current is infinite or not a number: a single such target would
    // otherwise stick, since every later step keeps a non-finite current non-finite.
    void stepRecovering(float k)
    {
        step(k);
        if (!std::isfinite(current))
            current = target;
    }
};
} // namespace tondo_reference
