#pragma once

#include "ReverbEngine.h"

#include <algorithm>
#include <array>

// The plug-in's parameters as the processor hands them to the engine once per block: the same clamps, the
// same lush macro and the same coefficient rules, so tests and benchmarks drive the engine the way the
// plug-in does.
struct ProcessorSettings
{
    float mix = 0.3f;
    float decay = 3.0f;
    float lush = 0.5f;
    float size = 1.0f;
    float predelay = 18.0f;
    float width = 1.0f;
    float damp = 9000.0f;
    float sendhp = 120.0f;
    float bassdecay = 0.85f;
    float duck = 0.0f;
    float air = 0.4f;
    float sweep = 1.0f;
    float sweepres = 0.35f;
    float sweepRateRadians = 0.0f;
    bool freeze = false;
    std::array<float, 16> bloom = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

    void applyTo(ReverbEngine& engine) const
    {
        const auto clamp = [](float x, float lo, float hi) { return clampTo(x, lo, hi); };
        engine.wetMix.target = clamp(mix, 0.0f, 1.0f);
        engine.decaySeconds = clamp(decay, 0.1f, 60.0f);
        engine.freezeAmount.target = freeze ? 1.0f : 0.0f;
        engine.roomSize = clamp(size, 0.3f, 2.0f);
        engine.updateDelayTimes();
        engine.predelayMs.target = clamp(predelay, 0.0f, 250.0f);
        engine.stereoWidth.target = clamp(width, 0.0f, 1.0f);
        engine.dampingHz = damp;
        for (auto& filter : engine.lineDamping)
            filter.coeff = engine.dampingCoefficient(engine.dampingHz);
        engine.sendHighPassHz = clamp(sendhp, 20.0f, 600.0f);
        for (auto& filter : engine.sendHighPass)
            filter.coeff = engine.sendHighPassCoefficient(engine.sendHighPassHz);
        engine.bassDecay.target = clamp(bassdecay, 0.3f, 1.0f);
        engine.duckAmount.target = clamp(duck, 0.0f, 1.0f);
        engine.airAmount.target = clamp(air, 0.0f, 1.0f);
        engine.sweepPosition.target = clamp(sweep, 0.0f, 1.0f);
        engine.sweepResonance.target = clamp(sweepres, 0.0f, 1.0f);
        engine.sweepRateRadians = sweepRateRadians;
        engine.modDepth.target = clamp(lush, 0.0f, 1.0f) * 20.0f;
        engine.shimmerAmount.target = clamp(std::max(0.0f, (lush - 0.5f) * 2.0f), 0.0f, 1.0f) * 0.8f;
        engine.saturation.target = clamp(lush * 0.4f + 0.3f, 0.0f, 1.0f);
        engine.lushAmount.target = clamp(lush, 0.0f, 1.0f);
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
