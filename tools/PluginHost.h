#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loads a VST3 bundle the way a DAW does: JUCE's VST3 hosting asks the module's factory for its
// classes and builds an instance of the first audio effect it finds. Message thread only.
namespace PluginHost
{
// The description of the bundle's plug-in, or nothing (with the reason in error).
std::unique_ptr<juce::PluginDescription> describe(const juce::File& bundle, juce::String& error);

// A new instance prepared for nothing yet, or nothing (with the reason in error).
std::unique_ptr<juce::AudioPluginInstance> load(const juce::File& bundle, double sampleRate, int blockSize,
                                                juce::String& error);

// The plug-in's own block inside what the host saved: JUCE's host wraps the component's state in
// XML as base64, followed there by the VST3 wrapper's private data.
juce::MemoryBlock componentState(const juce::MemoryBlock& hostState);
} // namespace PluginHost
