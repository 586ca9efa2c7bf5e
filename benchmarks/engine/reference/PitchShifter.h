#pragma once

#include "RingDelay.h"

#include <cmath>
#include <vector>

namespace tondo_reference
{

// Octave-up delay-line pitch shifter: two taps half a 60 ms window apart read the buffer at twice the write
// speed, each faded by a Hann window. A tap jumps back by one window only where its weight is 0, and the two
// weights always sum to 1, so a steady input comes out at its own level. Two one-pole pre-filters at 0.23 fs
// keep the doubled spectrum from folding over. prepare allocates; never call it on the audio thread. process
// is audio thread only.
struct PitchShifter
{
    std::vector<float> buffer;
    int size = 0; // buffer length, a power of two
    int writeIndex = 0;
    float windowLength = 0.0f; // grain length in samples
    float phase = 0.0f;        // distance of the first tap behind the newest sample, 0 .. windowLength
    float ratio = 2.0f;        // read speed over write speed
    float toneCoeff = 0.76f;
    float tone1 = 0.0f;
    float tone2 = 0.0f;

    PitchShifter() = default;
    PitchShifter(PitchShifter&&) = default;
    PitchShifter& operator=(PitchShifter&&) = default;
    PitchShifter(const PitchShifter&) = delete;
    PitchShifter& operator=(const PitchShifter&) = delete;

    // Sizes the buffer for four windows at the rate and starts afresh. Allocates unless the storage already
    // fits.
    void prepare(double sampleRate);

    // Pushes one sample and returns the sum of the two windowed taps.
    float process(float x)
    {
        tone1 += (x - tone1) * toneCoeff;
        tone2 += (tone1 - tone2) * toneCoeff;

        buffer[static_cast<std::size_t>(writeIndex)] = tone2;
        writeIndex = (writeIndex + 1) & (size - 1);

        phase -= ratio - 1.0f;
        if (phase < 0.0f)
            phase += windowLength;
        else if (phase >= windowLength)
            phase -= windowLength;

        float p2 = phase + 0.5f * windowLength;
        if (p2 >= windowLength)
            p2 -= windowLength;

        const float a = readCubic(phase + 1.0f) * 0.5f * (1.0f - std::cos(phase * 6.2831855f / windowLength));
        const float b = readCubic(p2 + 1.0f) * 0.5f * (1.0f - std::cos(p2 * 6.2831855f / windowLength));
        return a + b;
    }

    // Catmull-Rom read at a fractional delay counted back from writeIndex (1 = the newest stored sample).
    float readCubic(float delay) const { return ringReadCubic(buffer.data(), size - 1, writeIndex, delay); }
};
} // namespace tondo_reference
