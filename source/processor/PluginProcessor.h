#pragma once

#include "BloomHandOver.h"
#include "ReverbEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The audio processor that the host drives through the VST3 wrapper: buses, parameters, the
// per-block hand-over to the reverb engine, the factory presets as programs, the bloom profile
// and the saved state.
class TondoAudioProcessor : public juce::AudioProcessor
{
public:
    TondoAudioProcessor();
    ~TondoAudioProcessor() override;

    const juce::String getName() const override;

    // Sizes and clears the engine for the rate; the block size plays no part. Allocates.
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    // Keeps the engine's buffers, so a tail that was sounding goes on after a restart.
    void releaseResources() override;

    // Audio thread only: allocates nothing, takes no lock and never waits.
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    // The host's bypass: the block keeps the dry input while the reverb runs on it as in
    // processBlock, so that the tail is the one of the latest input when the bypass ends, as with
    // an outboard unit switched out of the signal path. Audio thread only, like processBlock.
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    // 0..7 records the program and applies its preset, also when it is already current; any
    // other index is ignored.
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    // Restores what it can read; a block that is not a saved state changes nothing.
    void setStateInformation(const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // The active bloom profile as an array of 16 numbers. Not for the audio thread.
    juce::var getBloomProfile() const;
    // Replaces the lowest bands with the array's first elements (at most 16, each clamped to
    // 0..1) and publishes the result; anything but an array is ignored. Not for the audio thread.
    void setBloomProfile(const juce::var& gains);
    // Changes with every publication of the bloom profile (the editor's, a preset's, a restored
    // state's), also when the values stay the same; wraps around. Not for the audio thread.
    int getBloomProfileRevision() const noexcept;

    juce::AudioProcessorValueTreeState apvts;

private:
    friend struct TondoAudioProcessorProbe; // tests reach the engine and the store through it

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void applyPreset(int index);
    void publishBloomProfile(const BloomProfile& gains);
    // One block through the engine; the block then holds the engine's output, or its own input
    // when keepDry is set.
    void runEngine(juce::AudioBuffer<float>& buffer, bool keepDry);

    ReverbEngine engine;
    double currentSampleRate = 48000.0;
    std::array<BloomProfile, 2> bloomProfiles;
    std::atomic<int> activeBloom{0};
    std::atomic<int> currentProgram{0};

    BloomHandOver bloomHandOver{bloomProfiles, activeBloom};

    // Set by the first prepare. A host that processes before it (which it should not) gets
    // silence: the engine has no buffers yet.
    std::atomic<bool> prepared{false};

    // Set on the audio thread when the engine's output stopped being finite; the next block
    // prepares the engine again at the same rate, which silences the tail and keeps its storage.
    bool engineNeedsReset = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TondoAudioProcessor)
};
