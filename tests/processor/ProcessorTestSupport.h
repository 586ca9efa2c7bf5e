#pragma once

#include "PluginProcessor.h"
#include "ProcessorProbe.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// A play head that reports whatever tempo a test gives it, or no position at all.
struct FakePlayHead : juce::AudioPlayHead
{
    bool hasPosition = true;
    std::optional<double> bpm;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
            return {};

        PositionInfo info;
        if (bpm.has_value())
            info.setBpm(*bpm);
        return info;
    }
};

inline float plainValue(TondoAudioProcessor& processor, const char* parameterId)
{
    return processor.apvts.getRawParameterValue(parameterId)->load();
}

// Sets a parameter the way a host or the page does: a plain value through the host-notifying path.
inline void setPlainValue(TondoAudioProcessor& processor, const char* parameterId, float value)
{
    auto* parameter = processor.apvts.getParameter(parameterId);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

inline BloomProfile flatProfile(float gain)
{
    BloomProfile profile;
    profile.fill(gain);
    return profile;
}

// Runs one block of silence (or the given channel count and length) through the processor.
inline void processSilence(TondoAudioProcessor& processor, int numChannels = 2, int numSamples = 64)
{
    juce::AudioBuffer<float> buffer(numChannels, numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
}
