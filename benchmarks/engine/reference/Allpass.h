#pragma once

#include "RingDelay.h"

#include <vector>

namespace tondo_reference
{

// Schroeder allpass on its own power-of-two ring: flat magnitude at whole-number delays, so it smears
// transients in time without colouring them. At a fractional delay the linear read adds a gentle high cut.
// Sized by its owner's prepare (allocates; never on the audio thread); process is audio thread only.

struct Allpass
{
    std::vector<float> buffer;
    int mask = 0;
    int writeIndex = 0;
    float gain = 0.5f;    // allpass coefficient g; the owner sets it when preparing
    int delaySamples = 0; // delay of the one-argument process

    Allpass() = default;
    explicit Allpass(float initialGain) : gain(initialGain) {}
    Allpass(Allpass&&) = default;
    Allpass& operator=(Allpass&&) = default;
    Allpass(const Allpass&) = delete;
    Allpass& operator=(const Allpass&) = delete;

    // One allpass step at a fractional delay (1 or more, below the ring length).
    float process(float x, float delay)
    {
        const float v = ringReadLinear(buffer.data(), mask, writeIndex, delay);
        const float y = v - gain * x;
        buffer[static_cast<std::size_t>(writeIndex)] = y * gain + x;
        writeIndex = (writeIndex + 1) & mask;
        return y;
    }

    // One allpass step at the fixed delaySamples.
    float process(float x) { return process(x, static_cast<float>(delaySamples)); }
};
} // namespace tondo_reference
