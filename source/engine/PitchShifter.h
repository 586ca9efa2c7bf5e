#pragma once

#include "EngineMath.h"
#include "RingDelay.h"

#include <cmath>
#include <vector>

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
    // 1 - cos(2 pi p / windowLength) for the whole-number phases p = 0, 1, ...: the phases move by whole
    // samples whenever the window is a whole number of samples (every common rate), so the window's values
    // repeat every window and need not be computed twice. prepare, the only writer of windowLength, makes it
    // for that windowLength; it is empty before prepare.
    std::vector<float> windowTable;

    PitchShifter() = default;
    PitchShifter(PitchShifter&&) = default;
    PitchShifter& operator=(PitchShifter&&) = default;
    PitchShifter(const PitchShifter&) = delete;
    PitchShifter& operator=(const PitchShifter&) = delete;

    // Sizes the buffer for four windows at the rate and starts afresh. Allocates unless the storage already
    // fits.
    void prepare(double sampleRate);

    // Pushes one sample and returns the sum of the two windowed taps.
    TONDO_ALWAYS_INLINE float process(float x)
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

        const float a = readCubic(phase + 1.0f) * 0.5f * window(phase);
        const float b = readCubic(p2 + 1.0f) * 0.5f * window(p2);
        return a + b;
    }

    // 1 - cos(2 pi p / windowLength): twice the Hann weight of a tap p samples into its window.
    float window(float p) const
    {
        const int whole = static_cast<int>(p);
        if (static_cast<float>(whole) == p && static_cast<std::size_t>(whole) < windowTable.size())
            return windowTable[static_cast<std::size_t>(whole)];
        return 1.0f - std::cos(p * 6.2831855f / windowLength);
    }

    // Catmull-Rom read at a fractional delay counted back from writeIndex (1 = the newest stored sample).
    float readCubic(float delay) const { return ringReadCubic(buffer.data(), size - 1, writeIndex, delay); }
};
