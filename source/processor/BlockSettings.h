#pragma once

#include "ReverbEngine.h"

#include <algorithm>

// What one block hands to the reverb engine: the parameters' plain values, with the decay already
// in seconds (tempo-synced or not) and the sweep division already in radians per sample. It holds
// no JUCE, so the engine's own tests and the benchmarks drive the engine exactly as the plug-in
// does. The defaults are those of the parameter layout.
struct BlockSettings
{
    float mix = 0.3f;
    float decay = 3.0f; // seconds
    float lush = 0.5f;
    float size = 1.0f;
    float predelay = 18.0f; // ms
    float width = 1.0f;
    float damp = 9000.0f;  // Hz
    float sendhp = 120.0f; // Hz
    float bassdecay = 0.85f;
    float duck = 0.0f;
    float air = 0.4f;
    float sweep = 1.0f;
    float sweepres = 0.35f;
    float sweepRateRadians = 0.0f; // 0: no automatic sweep
    bool freeze = false;
};

// Limits x to lo .. hi, testing the lower bound first: the same rule as the engine's own clamps.
inline float limitSetting(float x, float lo, float hi) noexcept
{
    if (x < lo)
        return lo;
    return hi < x ? hi : x;
}

// Writes the engine's per-block targets, plain settings and filter coefficients, and derives the
// line delays and loop gains from the new size and decay. Audio thread; allocates nothing. The
// bloom profile is handed over separately. A template only so that the engine benchmark and tests
// drive the earlier engine they compare against with the very same writes.
template <typename Engine> void writeBlockSettings(Engine& engine, const BlockSettings& s) noexcept
{
    engine.wetMix.target = limitSetting(s.mix, 0.0f, 1.0f);
    engine.decaySeconds = limitSetting(s.decay, 0.1f, 60.0f);
    engine.freezeAmount.target = s.freeze ? 1.0f : 0.0f;
    engine.roomSize = limitSetting(s.size, 0.3f, 2.0f);
    engine.updateDelayTimes();

    engine.predelayMs.target = limitSetting(s.predelay, 0.0f, 250.0f);
    engine.stereoWidth.target = limitSetting(s.width, 0.0f, 1.0f);

    // The damping frequency is kept as given, so the next prepare recomputes the coefficient for
    // its own rate; the coefficient itself is limited to what the rate can carry.
    engine.dampingHz = s.damp;
    const float dampingCoeff = engine.dampingCoefficient(engine.dampingHz);
    for (auto& filter : engine.lineDamping)
        filter.coeff = dampingCoeff;

    engine.sendHighPassHz = limitSetting(s.sendhp, 20.0f, 600.0f);
    const float sendCoeff = engine.sendHighPassCoefficient(engine.sendHighPassHz);
    for (auto& filter : engine.sendHighPass)
        filter.coeff = sendCoeff;

    engine.bassDecay.target = limitSetting(s.bassdecay, 0.3f, 1.0f);
    engine.duckAmount.target = limitSetting(s.duck, 0.0f, 1.0f);
    engine.airAmount.target = limitSetting(s.air, 0.0f, 1.0f);
    engine.sweepPosition.target = limitSetting(s.sweep, 0.0f, 1.0f);
    engine.sweepResonance.target = limitSetting(s.sweepres, 0.0f, 1.0f);
    engine.sweepRateRadians = s.sweepRateRadians;

    // The lush macro: modulation deepens across the whole travel, the shimmer only joins in the
    // upper half, and the loop saturates a little more as it rises.
    engine.modDepth.target = limitSetting(s.lush, 0.0f, 1.0f) * 20.0f;
    engine.shimmerAmount.target = limitSetting(std::max(0.0f, (s.lush - 0.5f) * 2.0f), 0.0f, 1.0f) * 0.8f;
    engine.saturation.target = limitSetting(s.lush * 0.4f + 0.3f, 0.0f, 1.0f);
    engine.lushAmount.target = limitSetting(s.lush, 0.0f, 1.0f);
}
