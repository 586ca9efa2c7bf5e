#pragma once

#include "Float4.h"

#include <array>

namespace tondo_reference
{

// 16-band spectral gain stage. Fifteen one-pole low-passes all see the same input; the differences between
// neighbouring outputs are the bands, so with every gain at 1 the bands telescope back to the input and the
// stage is transparent. Lowering a band's gain thins that region in everything that enters the reverb.
struct BloomBank
{
    static constexpr int numBands = 16;
    static constexpr int numSplits = numBands - 1;

    double sampleRate = 48000.0;
    std::array<float, numSplits> splitCoeff{};
    std::array<float, numSplits> splitState{};
    std::array<float, numBands> gain{};
    std::array<float, numBands> gainTarget{};
    float gainSmoothingCoeff = 1.0f; // per-sample glide of every gain (12 ms)

    // Derives the split coefficients for the rate (0 or less, or not a number, means 48000) and makes the
    // stage transparent: gains and targets 1, states 0. Not for the audio thread.
    void prepare(double rate);

    // Takes 16 gains, band 0 (lowest) first, clamped to 0 .. 1; they glide in per sample. Audio thread.
    void setTargetGains(const float* gains);

    // One sample through the bank. Audio thread only.
    float processSample(float x)
    {
        // Glides, low-passes and band weights are independent per band and run four bands at a time; only the
        // sum of the weighted bands runs band by band, in order.
        const Float4 s = Float4::broadcast(gainSmoothingCoeff);
        TONDO_UNROLL
        for (int k = 0; k < numBands; k += 4)
        {
            const Float4 g = Float4::load(&gain[k]);
            ((Float4::load(&gainTarget[k]) - g) * s + g).store(&gain[k]);
        }
        const Float4 x4 = Float4::broadcast(x);
        TONDO_UNROLL
        for (int k = 0; k < vectorSplits; k += 4)
        {
            const Float4 state = Float4::load(&splitState[k]);
            ((x4 - state) * Float4::load(&splitCoeff[k]) + state).store(&splitState[k]);
        }
        TONDO_UNROLL
        for (int k = vectorSplits; k < numSplits; ++k)
            splitState[k] = (x - splitState[k]) * splitCoeff[k] + splitState[k];

        // Band k is LP[k] - LP[k - 1] (LP[-1] = 0), weighted by its gain.
        alignas(16) float weighted[numSplits + 1];
        const Float4 first = Float4::load(&splitState[0]);
        ((first - shiftInFirst(first, 0.0f)) * Float4::load(&gain[0])).store(&weighted[0]);
        TONDO_UNROLL
        for (int k = 4; k < vectorSplits; k += 4)
            ((Float4::load(&splitState[k]) - Float4::load(&splitState[k - 1])) * Float4::load(&gain[k]))
                .store(&weighted[k]);
        TONDO_UNROLL
        for (int k = vectorSplits; k < numSplits; ++k)
            weighted[k] = (splitState[k] - splitState[k - 1]) * gain[k];

        float acc = 0.0f;
        TONDO_UNROLL
        for (int k = 0; k < numSplits; ++k)
            acc = weighted[k] + acc;
        return (x - splitState[numSplits - 1]) * gain[numSplits] + acc;
    }

private:
    static constexpr int vectorSplits = numSplits / 4 * 4;
};
} // namespace tondo_reference
