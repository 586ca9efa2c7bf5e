#pragma once

#include <array>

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
        const float s = gainSmoothingCoeff;
        float acc = 0.0f;
        float prev = 0.0f;
        for (int k = 0; k < numSplits; ++k)
        {
            gain[k] = (gainTarget[k] - gain[k]) * s + gain[k];
            splitState[k] = (x - splitState[k]) * splitCoeff[k] + splitState[k];
            acc = (splitState[k] - prev) * gain[k] + acc;
            prev = splitState[k];
        }
        gain[numSplits] = (gainTarget[numSplits] - gain[numSplits]) * s + gain[numSplits];
        return (x - splitState[numSplits - 1]) * gain[numSplits] + acc;
    }
};
