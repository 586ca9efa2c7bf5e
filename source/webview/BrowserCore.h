#pragma once

// The native end of the page protocol of JUCE's front-end scripts (index.js and
// check_native_interop.js), behind one WebBrowserComponent:
// - before any page script runs, window.__JUCE__ holds initialisationData, postMessage and the
//   event backend;
// - the page sends JSON strings {eventId, payload} through window.__JUCE__.postMessage;
// - the native side delivers events with window.__JUCE__.backend.emitByBackend(eventId, json);
// - native functions are called with the event "__juce__invoke" {name, params, resultId} and
//   answered with "__juce__complete" {promiseId, result}.
// Message-thread only, except the completions handed to native functions.

#include "WebViewBackend.h"

#include <map>

namespace tondo::webview
{

class BrowserCore final : public BackendClient, private juce::ComponentMovementWatcher
{
public:
    BrowserCore(juce::WebBrowserComponent& owner, const juce::WebBrowserComponent::Options& options);
    ~BrowserCore() override;

    void goToURL(const juce::String& url);

    /** Sends an event to the page, whether or not the component is showing. */
    void emit(const juce::String& eventId, const juce::var& payload);

    void resized();

    /** The script that sets up window.__JUCE__ for these options. */
    static juce::String makeIntegrationScript(const juce::WebBrowserComponent::Options& options);

    void pageMessageReceived(const juce::String& message) override;
    std::optional<juce::WebBrowserComponent::Resource> resourceRequested(const juce::String& path) override;
    void pageCommitted() override;
    void pageLoaded(const juce::String& url) override;
    void backendLost() override;
    void viewabilityChanged(bool viewable) override;

private:
    struct PendingAnswer;

    void componentMovedOrResized(bool, bool) override {}
    void componentPeerChanged() override { showingMayHaveChanged(); }
    void componentVisibilityChanged() override { showingMayHaveChanged(); }
    void showingMayHaveChanged();

    // Showing as a component and, as far as the engine can tell, viewable on screen.
    bool isOnScreen() const;

    void invokeNativeFunction(const juce::var& payload);
    void deliverAnswer(int pageGeneration, const juce::var& resultId, const juce::var& result);

    juce::WebBrowserComponent& owner;
    juce::WebBrowserComponent::ResourceProvider resourceProvider;
    std::map<juce::String, juce::WebBrowserComponent::NativeFunction> nativeFunctions;
    std::vector<std::pair<juce::String, juce::WebBrowserComponent::NativeEventListener>> eventListeners;
    bool nativeIntegration = false;

    // Counts documents: an answer owed to a document that has gone would resolve the wrong
    // promise in its successor, whose promise ids start again from 0.
    int pageGeneration = 0;

    std::unique_ptr<Backend> backend;
    bool backendAlive = false;

    // A page is loaded only while it is on screen: one that is hidden would miss every event
    // meanwhile and go on drawing for nobody, so it is replaced by a blank one, and a URL given
    // while hidden waits. Coming on screen loads the last URL, and the page asks for its state
    // afresh. Nothing is sent to the engine while no page is loaded.
    bool keepPageLoadedWhenHidden = false;
    bool viewable = true;
    bool pageUnloaded = false;
    juce::String lastUrl;

    JUCE_DECLARE_WEAK_REFERENCEABLE(BrowserCore)
    JUCE_DECLARE_NON_COPYABLE(BrowserCore)
};

} // namespace tondo::webview
