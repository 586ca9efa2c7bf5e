#pragma once

// The page engine behind a WebBrowserComponent, seen from the component. The normal engine is the
// WebKitGTK helper process; tests install a factory of their own to drive the page protocol
// without a browser. Message-thread only.

#include "WebBrowserComponent.h"

namespace tondo::webview
{

/** What a page engine reports; every call arrives on the message thread. */
class BackendClient
{
public:
    virtual ~BackendClient() = default;

    /** A string the page passed to window.__JUCE__.postMessage. */
    virtual void pageMessageReceived(const juce::String& message) = 0;

    /** A request under the resource root; path begins with "/" and keeps the query. */
    virtual std::optional<juce::WebBrowserComponent::Resource>
    resourceRequested(const juce::String& path) = 0;

    /** A new document has replaced the previous one: answers owed to the old one are void. */
    virtual void pageCommitted() = 0;

    /** The page finished loading. */
    virtual void pageLoaded(const juce::String& url) = 0;

    /** The engine has gone (the helper crashed, exited or could not start). */
    virtual void backendLost() = 0;

    /** The engine's window became viewable on screen or stopped being so, while the host
        component still counts as showing: a host hid or showed its own window around it. */
    virtual void viewabilityChanged(bool /*viewable*/) {}
};

/** What a page engine is started with. */
struct BackendSettings
{
    /** Scripts run in every document before its own scripts, in this order. */
    juce::StringArray documentStartScripts;

    /** Empty for the engine's own. */
    juce::String userAgent;
};

/** One running page engine. */
class Backend
{
public:
    virtual ~Backend() = default;

    /** Loads a URL. */
    virtual void navigate(const juce::String& url) = 0;

    /** Delivers an event to window.__JUCE__.backend; payload is JSON text. */
    virtual void emitEvent(const juce::String& eventId, const juce::String& jsonPayload) = 0;

    /** The host component was resized; the engine's view should cover it. */
    virtual void hostResized() = 0;
};

/** Creates the engine for a component: host is the component to show the page in. */
using BackendFactory = std::function<std::unique_ptr<Backend>(juce::Component& host, BackendClient& client,
                                                              const BackendSettings& settings)>;

/** Replaces the engine for web views created from now on; an empty factory restores the helper. */
void setBackendFactory(BackendFactory factory);

/** Uses this helper executable instead of the one beside the module (tests, development); an
    empty file goes back to the one beside the module. Nothing else overrides it. */
void setHelperExecutable(const juce::File& helper);

/** The helper executable that the next web view will start. */
juce::File getHelperExecutable();

} // namespace tondo::webview
