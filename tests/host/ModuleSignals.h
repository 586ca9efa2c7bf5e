#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Signals for the tests that drive the module through its VST3 interfaces, without JUCE.

// Seeded white noise at half of full scale: the same samples on every run.
inline std::vector<float> noise(int numSamples, uint32_t seed = 7u)
{
    std::vector<float> samples(static_cast<size_t>(numSamples));
    for (auto& sample : samples)
    {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<float>(static_cast<int>(seed >> 9) - (1 << 22)) / (1 << 22) * 0.5f;
    }
    return samples;
}

// The largest magnitude among the samples.
inline float peak(const std::vector<float>& samples)
{
    float largest = 0.0f;
    for (const float sample : samples)
        largest = std::max(largest, std::abs(sample));
    return largest;
}
