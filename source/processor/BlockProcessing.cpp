#include "PluginProcessor.h"

#include "NoteDivisions.h"
#include "ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace
{
// Limits x to lo .. hi, testing the lower bound first: the same rule as the engine's own clamps.
float limit(float x, float lo, float hi)
{
    if (x < lo)
        return lo;
    return hi < x ? hi : x;
}

// The host's tempo, or 120 when it gives none. A tempo below 1 beat per minute would stretch a
// synced decay past any sensible length, and one that is not finite would poison every setting
// derived from it, so both count as no tempo at all.
double hostTempoBpm(juce::AudioPlayHead* playHead)
{
    if (playHead != nullptr)
        if (const auto position = playHead->getPosition())
            if (const auto bpm = position->getBpm())
                if (std::isfinite(*bpm) && *bpm >= 1.0)
                    return *bpm;

    return NoteDivisions::fallbackTempoBpm;
}

// A sample that is not finite must not enter the feedback network: one NaN would circulate for
// ever. It counts as silence.
float finiteOrSilence(float sample)
{
    return std::isfinite(sample) ? sample : 0.0f;
}
} // namespace

void TondoAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    namespace id = ParameterIds;

    // The previous block left the engine's state non-finite: start again from silence. Preparing
    // at the rate it already has reuses every buffer, so nothing is allocated here.
    if (engineNeedsReset)
    {
        engine.prepare(engine.sampleRate);
        engineNeedsReset = false;
    }

    auto read = [this](const char* parameterId) { return apvts.getRawParameterValue(parameterId)->load(); };

    const float mix = read(id::mix);
    const float decay = read(id::decay);
    const float lush = read(id::lush);
    const bool freeze = read(id::freeze) > 0.5f;
    const bool syncDecay = read(id::syncDecay) > 0.5f;
    const float decayDiv = read(id::decayDiv);

    const double tempoBpm = hostTempoBpm(getPlayHead());

    float decayTime = decay;
    if (syncDecay)
    {
        const int division = std::clamp(static_cast<int>(decayDiv), 0, 5);
        decayTime = static_cast<float>(NoteDivisions::decayDivBeats[division] * 60.0 / tempoBpm);
    }

    engine.wetMix.target = limit(mix, 0.0f, 1.0f);
    engine.decaySeconds = limit(decayTime, 0.1f, 60.0f);
    engine.freezeAmount.target = freeze ? 1.0f : 0.0f;
    engine.roomSize = limit(read(id::size), 0.3f, 2.0f);
    engine.updateDelayTimes();

    engine.predelayMs.target = limit(read(id::predelay), 0.0f, 250.0f);
    engine.stereoWidth.target = limit(read(id::width), 0.0f, 1.0f);

    engine.dampingHz = read(id::damp);
    const float dampingCoeff = engine.dampingCoefficient(engine.dampingHz);
    for (auto& filter : engine.lineDamping)
        filter.coeff = dampingCoeff;

    engine.sendHighPassHz = limit(read(id::sendhp), 20.0f, 600.0f);
    const float sendCoeff = engine.sendHighPassCoefficient(engine.sendHighPassHz);
    for (auto& filter : engine.sendHighPass)
        filter.coeff = sendCoeff;

    engine.bassDecay.target = limit(read(id::bassdecay), 0.3f, 1.0f);
    engine.duckAmount.target = limit(read(id::duck), 0.0f, 1.0f);
    engine.airAmount.target = limit(read(id::air), 0.0f, 1.0f);
    engine.sweepPosition.target = limit(read(id::sweep), 0.0f, 1.0f);
    engine.sweepResonance.target = limit(read(id::sweepres), 0.0f, 1.0f);

    // One full sweep cycle per note division.
    const int sweepDivision = static_cast<int>(read(id::sweeprate));
    if (sweepDivision >= 1 && sweepDivision <= 6)
    {
        const double periodSeconds = NoteDivisions::sweepRateBeats[sweepDivision] * 60.0 / tempoBpm;
        engine.sweepRateRadians = static_cast<float>(6.2831853 / (periodSeconds * currentSampleRate));
    }
    else
    {
        engine.sweepRateRadians = 0.0f;
    }

    // The lush macro: modulation deepens across the whole travel, the shimmer only joins in the
    // upper half, and the loop saturates a little more as it rises.
    engine.modDepth.target = limit(lush, 0.0f, 1.0f) * 20.0f;
    engine.shimmerAmount.target = limit(std::max(0.0f, (lush - 0.5f) * 2.0f), 0.0f, 1.0f) * 0.8f;
    engine.saturation.target = limit(lush * 0.4f + 0.3f, 0.0f, 1.0f);
    engine.lushAmount.target = limit(lush, 0.0f, 1.0f);

    bloomHandOver.readOnAudioThread(
        [this](const float* gains)
        {
            engine.bloomL.setTargetGains(gains);
            engine.bloomR.setTargetGains(gains);
        });

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels == 0)
        return;

    float* left = buffer.getWritePointer(0);
    float* right = numChannels > 1 ? buffer.getWritePointer(1) : nullptr;
    bool outputFinite = true;

    for (int i = 0; i < numSamples; ++i)
    {
        const float inL = finiteOrSilence(left[i]);
        const float inR = right != nullptr ? finiteOrSilence(right[i]) : inL;

        float outL = 0.0f;
        float outR = 0.0f;
        engine.processSample(inL, inR, outL, outR);

        if (!std::isfinite(outL) || !std::isfinite(outR))
        {
            outputFinite = false;
            outL = 0.0f;
            outR = 0.0f;
        }

        left[i] = outL;
        if (right != nullptr)
            right[i] = outR;
    }

    if (!outputFinite)
        engineNeedsReset = true;
}
