#pragma once

// A web view with native integration, with the names and behaviour of JUCE 8's
// juce::WebBrowserComponent as far as tondo uses them. Include "WebBrowser.h" rather than this.
//
// The page runs in a WebKitGTK helper process (tondo-webview) whose window is embedded with
// XEmbed; GTK never runs in the host's process. Everything here is message-thread only unless a
// comment says otherwise.

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tondo::webview
{
class BrowserCore;
}

namespace juce
{

/** Something that adds its own part to a set of options (relays add their event listener,
    their name for the page and a lifetime listener). */
template <typename OptionsType> class OptionsBuilder
{
public:
    virtual ~OptionsBuilder() = default;

    /** Returns initialOptions with this object's part added. */
    virtual OptionsType buildOptions(const OptionsType& initialOptions) = 0;
};

class WebBrowserComponent;

/** Told when a web view built from options that name it is constructed and destroyed. Objects
    that must exist before the web view (relays) learn which view to talk to this way. */
class WebViewLifetimeListener
{
public:
    virtual ~WebViewLifetimeListener() = default;

    /** Called from the WebBrowserComponent constructor. */
    virtual void webViewConstructed(WebBrowserComponent*) = 0;

    /** Called from the WebBrowserComponent destructor. */
    virtual void webViewDestructed(WebBrowserComponent*) = 0;
};

class WebBrowserComponent : public Component
{
public:
    /** Receives the payload of a page event registered with Options::withEventListener. */
    using NativeEventListener = std::function<void(var)>;

    /** Answers one native function call. Call it once with the result; it may be called from
        any thread. A completion that is never called answers with a void var when its last copy
        goes; a second call is ignored. */
    using NativeFunctionCompletion = std::function<void(var)>;

    /** A function the page calls by name; receives the page's arguments in order. */
    using NativeFunction = std::function<void(const Array<var>&, NativeFunctionCompletion)>;

    /** A resource returned by a ResourceProvider. */
    struct Resource
    {
        std::vector<std::byte> data;
        String mimeType;
    };

    /** Given the requested path (beginning with "/", query kept), returns the resource or
        nothing. Called on the message thread. */
    using ResourceProvider = std::function<std::optional<Resource>(const String&)>;

    /** Options to configure a WebBrowserComponent. Every with-call returns a new value. */
    class Options
    {
    public:
        /** Enables window.__JUCE__ in the page: relays, native functions and events. */
        Options withNativeIntegrationEnabled(bool enabled = true) const;

        /** Serves requests under getResourceProviderRoot() from the provider. */
        Options withResourceProvider(ResourceProvider provider,
                                     std::optional<String> allowedOrigin = std::nullopt) const;

        /** Registers a function the page can call by this name; a later one with the same name
            replaces it. */
        Options withNativeFunction(const Identifier& name, NativeFunction callback) const;

        /** Calls the listener with the payload of every page event of this id. */
        Options withEventListener(const Identifier& eventId, NativeEventListener listener) const;

        /** Adds a script that runs in every page before the page's own scripts. */
        Options withUserScript(StringRef script) const;

        /** Appends a value to the list window.__JUCE__.initialisationData[name]. */
        Options withInitialisationData(StringRef name, const var& value) const;

        /** Tells the listener when the web view built from these options comes and goes. */
        Options withWebViewLifetimeListener(WebViewLifetimeListener* listener) const;

        /** Uses this user agent string for the page's requests. */
        Options withUserAgent(String userAgent) const;

        /** Keeps the page loaded while the component is hidden. Without this, hiding the
            component unloads the page (it would miss every event meanwhile) and showing it again
            loads the last URL afresh. */
        Options withKeepPageLoadedWhenBrowserIsHidden() const;

        /** Adds what the builder (a relay, for instance) contributes. */
        template <typename OptionsType> Options withOptionsFrom(OptionsBuilder<OptionsType>& builder) const
        {
            return builder.buildOptions(*this);
        }

        bool getNativeIntegrationsEnabled() const { return nativeIntegrationEnabled; }
        const ResourceProvider& getResourceProvider() const { return resourceProvider; }
        const std::optional<String>& getAllowedOrigin() const { return allowedOrigin; }
        const std::vector<std::pair<Identifier, NativeFunction>>& getNativeFunctions() const
        {
            return nativeFunctions;
        }
        const std::vector<std::pair<Identifier, NativeEventListener>>& getEventListeners() const
        {
            return eventListeners;
        }
        const StringArray& getUserScripts() const { return userScripts; }
        const std::vector<std::pair<String, var>>& getInitialisationData() const
        {
            return initialisationData;
        }
        const std::vector<WebViewLifetimeListener*>& getLifetimeListeners() const
        {
            return lifetimeListeners;
        }
        const String& getUserAgent() const { return userAgent; }
        bool keepsPageLoadedWhenBrowserIsHidden() const noexcept { return keepPageLoaded; }

    private:
        bool nativeIntegrationEnabled = false;
        ResourceProvider resourceProvider;
        std::optional<String> allowedOrigin;
        std::vector<std::pair<Identifier, NativeFunction>> nativeFunctions;
        std::vector<std::pair<Identifier, NativeEventListener>> eventListeners;
        StringArray userScripts;
        std::vector<std::pair<String, var>> initialisationData;
        std::vector<WebViewLifetimeListener*> lifetimeListeners;
        String userAgent;
        bool keepPageLoaded = false;
    };

    /** A web view with default options (no native integration). */
    WebBrowserComponent();

    /** Starts the page engine and tells the options' lifetime listeners. */
    explicit WebBrowserComponent(const Options& options);

    /** Tells the lifetime listeners, then ends the page engine. */
    ~WebBrowserComponent() override;

    /** Loads the URL. Headers and post data are not supported by this back end and ignored. */
    void goToURL(const String& url, const StringArray* headers = nullptr,
                 const MemoryBlock* postData = nullptr);

    /** Sends an event to the page's window.__JUCE__.backend listeners of this id, but only while
        this component is visible and a page is loaded (one is not, while the component is not on
        screen, unless the options keep it loaded). */
    void emitEventIfBrowserIsVisible(const Identifier& eventId, const var& object);

    /** The URL under which the resource provider's files are served ("juce://juce.backend/"). */
    static String getResourceProviderRoot();

    /** Called when a page has finished loading. */
    virtual void pageFinishedLoading(const String& url);

    /** @internal */
    void resized() override;

private:
    std::unique_ptr<tondo::webview::BrowserCore> core;
    std::vector<WebViewLifetimeListener*> lifetimeListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WebBrowserComponent)
};

} // namespace juce
