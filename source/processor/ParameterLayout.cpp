#include "ParameterIds.h"
#include "PluginProcessor.h"

#include <memory>

namespace
{
// Every parameter carries version hint 1; a later version that adds parameters gives them 2.
constexpr int parameterVersion = 1;

// A continuous range: interval 0, so the host may set any value between the ends.
juce::NormalisableRange<float> continuousRange(float start, float end, float skew)
{
    return juce::NormalisableRange<float>(start, end, 0.0f, skew);
}

void addFloat(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id, const char* name,
              float start, float end, float skew, float defaultValue)
{
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{id, parameterVersion}, name,
                                                           continuousRange(start, end, skew), defaultValue));
}

void addChoice(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id, const char* name,
               const juce::StringArray& choices, int defaultIndex)
{
    layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{id, parameterVersion}, name,
                                                            choices, defaultIndex));
}

void addBool(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id, const char* name,
             bool defaultValue)
{
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID{id, parameterVersion}, name,
                                                          defaultValue));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout TondoAudioProcessor::createParameterLayout()
{
    namespace id = ParameterIds;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Skews below 1 give the lower part of a range more of a control's travel: short decays,
    // short pre-delays and the low cutoffs are where the ear is most sensitive.
    addFloat(layout, id::mix, "Mix", 0.0f, 1.0f, 1.0f, 0.3f);
    addFloat(layout, id::decay, "Decay", 0.1f, 20.0f, 0.3f, 3.0f);
    addFloat(layout, id::lush, "Lush", 0.0f, 1.0f, 1.0f, 0.5f);
    addFloat(layout, id::size, "Size", 0.3f, 2.0f, 1.0f, 1.0f);
    addFloat(layout, id::predelay, "Pre-delay", 0.0f, 250.0f, 0.6f, 18.0f);
    addFloat(layout, id::width, "Width", 0.0f, 1.0f, 1.0f, 1.0f);
    addFloat(layout, id::damp, "Damping", 1000.0f, 16000.0f, 0.4f, 9000.0f);
    addFloat(layout, id::sendhp, "Send HP", 20.0f, 600.0f, 0.4f, 120.0f);
    addFloat(layout, id::bassdecay, "Bass Decay", 0.3f, 1.0f, 1.0f, 0.85f);
    addFloat(layout, id::duck, "Duck", 0.0f, 1.0f, 1.0f, 0.0f);
    addFloat(layout, id::air, "Air", 0.0f, 1.0f, 1.0f, 0.4f);
    addFloat(layout, id::sweep, "Sweep", 0.0f, 1.0f, 1.0f, 1.0f);
    addFloat(layout, id::sweepres, "Sweep Res", 0.0f, 1.0f, 1.0f, 0.35f);
    addChoice(layout, id::sweeprate, "Sweep Rate", {"Off", "1/4", "1/2", "1 bar", "2 bar", "4 bar", "8 bar"},
              0);
    addBool(layout, id::freeze, "Freeze", false);
    addBool(layout, id::syncDecay, "Sync Decay", false);
    addChoice(layout, id::decayDiv, "Decay Div", {"1/4", "1/2", "1 bar", "2 bar", "4 bar", "8 bar"}, 2);

    return layout;
}
