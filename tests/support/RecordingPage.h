#pragma once

// A page engine for our web view that records what the native side sends instead of rendering,
// and the page's end of the protocol, so a test can play the page as JUCE's front-end scripts
// speak it.

#include "WebViewBackend.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace testsupport
{
/** What a recording page engine saw; the test plays the page through `client`. */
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

    /** Sends text as the page's window.__JUCE__.postMessage would. */
    void postRaw(const juce::String& text);

    /** Sends {eventId, payload} as the page's window.__JUCE__.backend.emitEvent does. */
    void post(const juce::String& eventId, const juce::var& payload);

    /** Payloads of the events of this id sent to the page since the last take; forgets all. */
    std::vector<juce::var> take(const juce::String& eventId);

    /** The page's window.__JUCE__.initialisationData, read back from the engine's start script. */
    juce::var initialisationData() const;
};

/** Installs a page engine that records into `record` for web views made while it lives. */
class RecordingBackendScope
{
public:
    explicit RecordingBackendScope(PageRecord& record);
    ~RecordingBackendScope();
};
} // namespace testsupport
