#pragma once

#include <vector>

// A power-of-two ring of past samples, read at a fractional delay before the write position. A delay of 1
// returns the most recent write, so a caller reads a ring before writing it in the same sample. The buffer is
// sized only by its owner's prepare (allocates; never on the audio thread); write and the reads are for the
// audio thread and never allocate.

// Linear read of a ring of length mask + 1. A whole-number delay d returns exactly the sample written d
// writes ago.
inline float ringReadLinear(const float* data, int mask, int writeIndex, float delay)
{
    const float pos = static_cast<float>((mask + 1) + writeIndex) - delay;
    const int n = static_cast<int>(pos);
    const float frac = pos - static_cast<float>(n);
    const float a = data[n & mask];
    const float b = data[(n + 1) & mask];
    return (b - a) * frac + a;
}

// Four-point Catmull-Rom interpolation, frac of the way from slot n to slot n + 1: passes through the
// stored samples and reproduces straight lines. Always inlined, also into the wide path's kernel, which
// is compiled for another instruction set.
__attribute__((always_inline)) inline float cubicBetween(const float* data, int mask, int n, float frac)
{
    const float ym1 = data[(n - 1) & mask];
    const float y0 = data[n & mask];
    const float y1 = data[(n + 1) & mask];
    const float y2 = data[(n + 2) & mask];
    const float c1 = 0.5f * y1 - 0.5f * ym1;
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 1.5f * y0 - 0.5f * ym1 - 1.5f * y1 + 0.5f * y2;
    return ((c3 * frac + c2) * frac + c1) * frac + y0;
}

// The Catmull-Rom read at a delay. Needs a delay above 2, since the last point lies one sample after the
// point at the delay.
inline float ringReadCubic(const float* data, int mask, int writeIndex, float delay)
{
    const float pos = static_cast<float>((mask + 1) + writeIndex) - delay;
    const int n = static_cast<int>(pos);
    const float frac = pos - static_cast<float>(n);
    return cubicBetween(data, mask, n, frac);
}

struct RingDelay
{
    std::vector<float> buffer; // length a power of two, at least 2, once prepared
    int mask = 0;              // length - 1
    int writeIndex = 0;        // slot that the next write fills

    RingDelay() = default;
    RingDelay(RingDelay&&) = default;
    RingDelay& operator=(RingDelay&&) = default;
    RingDelay(const RingDelay&) = delete;
    RingDelay& operator=(const RingDelay&) = delete;

    void write(float x)
    {
        buffer[static_cast<std::size_t>(writeIndex)] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

    float readLinear(float delay) const { return ringReadLinear(buffer.data(), mask, writeIndex, delay); }
    float readCubic(float delay) const { return ringReadCubic(buffer.data(), mask, writeIndex, delay); }
};
