#pragma once

// What the host tests read from a loaded plug-in instance: the processor's own saved state and
// its parameters by the names the host shows.

#include "MessageLoop.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace hosttest
{
/** A bundle (by default the one this build made) loaded as a host does, at 48 kHz with 512-sample
    blocks; fails the test and gives nullptr if it does not load. */
inline std::unique_ptr<juce::AudioPluginInstance>
loadBundle(const juce::File& bundle = juce::File(TONDO_VST3_BUNDLE))
{
    juce::String error;
    auto instance = PluginHost::load(bundle, 48000.0, 512, error);
    EXPECT_NE(instance, nullptr) << error;
    return instance;
}

/** The processor's own saved state, as the host stored it. */
inline std::unique_ptr<juce::XmlElement> pluginState(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation(hostState);
    const auto block = PluginHost::componentState(hostState);
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
}

/** A parameter's value in the processor's own saved state, by its id; fails the test and gives -1
    if the state holds no such parameter. */
inline double savedValue(juce::AudioPluginInstance& instance, const juce::String& id)
{
    if (const auto state = pluginState(instance))
        for (const auto* param : state->getChildWithTagNameIterator("PARAM"))
            if (param->getStringAttribute("id") == id)
                return param->getDoubleAttribute("value");
    ADD_FAILURE() << "no parameter " << id << " in the saved state";
    return -1.0;
}

/** Runs the work (processing blocks) the way a DAW does: on an audio thread of its own, apart from
    the thread that calls the plug-in's controller. The plug-in keeps the controller's callbacks
    to the host off any thread on which the host processes audio. */
inline void onAudioThread(const std::function<void()>& work)
{
    std::thread audioThread(work);
    audioThread.join();
}

/** Processes this many silent 512-sample blocks on an audio thread, then runs the message loop a
    while. Parameter and program changes reach the plug-in with the next block it processes; what
    the plug-in changes in those blocks reaches the host's view of its parameters through the
    message thread, as in a DAW. */
inline void processBlocks(juce::AudioPluginInstance& instance, int count, int numChannels = 2)
{
    onAudioThread(
        [&instance, count, numChannels]
        {
            juce::AudioBuffer<float> buffer(numChannels, 512);
            juce::MidiBuffer midi;
            for (int i = 0; i < count; ++i)
            {
                buffer.clear();
                instance.processBlock(buffer, midi);
            }
        });
    testsupport::pumpFor(200);
}

/** The host's parameter of this name; fails the test and gives nullptr if there is none. */
inline juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& instance,
                                                     const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName(100) == name)
            return parameter;
    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}
} // namespace hosttest
