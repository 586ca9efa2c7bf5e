#pragma once

// The editor tests' one way to open and close an editor: the processor makes it as a host would
// ask for it, it is shown in a desktop window (events reach only a showing web view), and its web
// view runs on a page engine that records what it sends instead of rendering. The test plays the
// page through the same protocol that JUCE's front-end scripts speak.

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "WebViewBackend.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace juce
{
// JUCE's Linux message loop: handles whatever is pending and returns.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace editortest
{

/** Runs the message loop until the condition holds or the time is up; returns the condition. */
bool pumpUntil(const std::function<bool()>& condition, int timeoutMs);

/** Runs the message loop for a while. */
void pumpFor(int ms);

/** What the page engine of the open editor saw, and the page's end of the protocol. */
struct PageRecord
{
    struct Event
    {
        juce::String id;
        juce::var payload;
    };

    tondo::webview::BackendClient* client = nullptr;
    tondo::webview::BackendSettings settings;
    juce::StringArray navigations;
    std::vector<Event> events;
    int liveBackends = 0;

    /** Sends {eventId, payload} as the page's window.__JUCE__.backend.emitEvent does. */
    void post(const juce::String& eventId, const juce::var& payload);

    /** Payloads of the events of this id sent to the page since the last take; forgets all. */
    std::vector<juce::var> take(const juce::String& eventId);

    /** The page's window.__JUCE__.initialisationData, read back from the engine's start script. */
    juce::var initialisationData() const;
};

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
