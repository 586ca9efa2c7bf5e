#pragma once

// The editor tests' one way to open and close an editor: the processor makes it as a host would
// ask for it, it is shown in a desktop window (events reach only a showing web view), and its web
// view runs on a page engine that records what it sends instead of rendering. The test plays the
// page through the same protocol that JUCE's front-end scripts speak.

#include "MessageLoop.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "RecordingPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace editortest
{
using testsupport::PageRecord;
using testsupport::pumpFor;
using testsupport::pumpUntil;

/** An editor opened on a processor, shown on the desktop, with a recording page engine. */
class OpenEditor
{
public:
    explicit OpenEditor(TondoAudioProcessor& processor);
    ~OpenEditor();

    /** Closes the editor as a host does, by deleting it; the record stays readable. */
    void close();

    TondoAudioProcessorEditor& editor() { return *editorComponent; }
    /** The editor's web view, or nullptr if it has none. */
    juce::WebBrowserComponent* webView();
    PageRecord& page() { return record; }

    /** What a page call of the native function with these arguments got back. Fails the test
        unless the function answered exactly once before returning. */
    juce::var call(const juce::String& function, const juce::Array<juce::var>& arguments = {});

    /** The same, with the arguments given as the JSON text of an array, exactly as sent. */
    juce::var callWithArgumentsText(const juce::String& function, const juce::String& argumentsJson);

private:
    TondoAudioProcessor& processor;
    PageRecord record;
    std::unique_ptr<TondoAudioProcessorEditor> editorComponent;
    int nextPromiseId = 0;
};

/** A processor as a host would hold it: made once, outliving every editor it shows. */
struct EditorTest
{
    TondoAudioProcessor processor;

    float valueOf(const char* parameterId)
    {
        return processor.apvts.getRawParameterValue(parameterId)->load();
    }

    /** Sets a parameter's plain value as host automation would. */
    void setFromHost(const char* parameterId, float plainValue);

    /** The 16 gains of the active bloom profile. */
    std::vector<double> bloomProfile();
};

} // namespace editortest
