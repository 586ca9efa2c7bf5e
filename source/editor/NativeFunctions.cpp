// The editor's side of the page protocol besides the relays: the four native functions the page
// calls by name, and the "liveState" event of every timer tick. Values from the page are checked
// here and converted and clamped by the processor, never refused: every call is answered.

#include "PageArguments.h"
#include "PluginEditor.h"

void TondoAudioProcessorEditor::getBloomProfileFunction(const juce::Array<juce::var>&,
                                                        NativeFunctionCompletion completion)
{
    completion(processorRef.getBloomProfile());
}

void TondoAudioProcessorEditor::setBloomProfileFunction(const juce::Array<juce::var>& arguments,
                                                        NativeFunctionCompletion completion)
{
    if (!arguments.isEmpty())
        processorRef.setBloomProfile(arguments.getFirst());
    completion({});
}

void TondoAudioProcessorEditor::getPresetsFunction(const juce::Array<juce::var>&,
                                                   NativeFunctionCompletion completion)
{
    juce::Array<juce::var> names;
    for (int i = 0; i < processorRef.getNumPrograms(); ++i)
        names.add(processorRef.getProgramName(i));

    // The page reads the properties by name; they are set in the order it documents.
    auto* presets = new juce::DynamicObject();
    presets->setProperty("names", names);
    presets->setProperty("current", processorRef.getCurrentProgram());
    completion(juce::var(presets));
}

void TondoAudioProcessorEditor::setPresetFunction(const juce::Array<juce::var>& arguments,
                                                  NativeFunctionCompletion completion)
{
    // var's own conversion: numbers truncate toward zero, strings give their leading integer,
    // anything else 0; a number that no int holds names no program. The processor ignores an
    // index that names no program.
    if (!arguments.isEmpty())
        if (const auto index = tondo::editor::programIndexFrom(arguments.getFirst()))
            processorRef.setCurrentProgram(*index);
    completion({});
}

juce::var TondoAudioProcessorEditor::createLiveState()
{
    auto* state = new juce::DynamicObject();
    state->setProperty("program", processorRef.getCurrentProgram());
    // Moves whenever the bloom profile is replaced (a preset applied again, a restored state,
    // the page's own stroke), so the page knows when to read the profile again.
    state->setProperty("bloomRevision", processorRef.getBloomProfileRevision());
    return juce::var(state);
}

void TondoAudioProcessorEditor::timerCallback()
{
    webView.emitEventIfBrowserIsVisible("liveState", createLiveState());
}
