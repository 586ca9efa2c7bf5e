#pragma once

#include "BlockSettings.h"
#include "ReverbEngine.h"

#include <algorithm>
#include <array>

// The plug-in's parameters as the processor hands them to the engine once per block (the
// processor's own writeBlockSettings), plus the bloom profile it hands to both bloom stages.
struct ProcessorSettings : BlockSettings
{
    std::array<float, 16> bloom = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

    template <typename Engine> void applyTo(Engine& engine) const
    {
        writeBlockSettings(engine, *this);
        engine.bloomL.setTargetGains(bloom.data());
        engine.bloomR.setTargetGains(bloom.data());
    }
};

// "1 bar" at 120 BPM: one sweep cycle every two seconds.
inline float sweepRateFor(double periodSeconds, double sampleRate)
{
    return static_cast<float>(6.2831853 / (periodSeconds * sampleRate));
}

// Everything that costs: lush 1 runs the shimmer and the strongest saturation, the sweep filter is engaged
// with a tempo sweep ("1 bar" at 120 BPM), and ducking and air are on. The reference render records its
// output under these settings.
inline ProcessorSettings heaviestSettings(double sampleRate)
{
    ProcessorSettings s;
    s.mix = 0.5f;
    s.decay = 8.0f;
    s.lush = 1.0f;
    s.size = 1.5f;
    s.predelay = 40.0f;
    s.duck = 0.6f;
    s.air = 0.8f;
    s.sweep = 0.5f;
    s.sweepres = 0.7f;
    s.sweepRateRadians = sweepRateFor(2.0, sampleRate);
    return s;
}
