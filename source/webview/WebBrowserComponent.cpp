/*
 * Implements the web browser component's option builders and the component itself as a thin front
 * over BrowserCore. Each Options method copies the options, changes one setting and returns the
 * copy, so calls chain without altering the original. The component builds its core from the
 * options at construction, then tells each lifetime listener, and forwards navigation, events and
 * resizing to the core.
 */
#include "WebBrowserComponent.h"

#include "BrowserCore.h"

namespace juce
{

using Options = WebBrowserComponent::Options;

Options Options::withNativeIntegrationEnabled(bool enabled) const
{
    auto copy = *this;
    copy.nativeIntegrationEnabled = enabled;
    return copy;
}

Options Options::withResourceProvider(ResourceProvider provider, std::optional<String> allowedOriginIn) const
{
    auto copy = *this;
    copy.resourceProvider = std::move(provider);
    copy.allowedOrigin = std::move(allowedOriginIn);
    return copy;
}

Options Options::withNativeFunction(const Identifier& name, NativeFunction callback) const
{
    auto copy = *this;
    // A second function under the same name replaces the first rather than adding an entry, so
    // each name maps to one callback.
    auto existing = std::find_if(copy.nativeFunctions.begin(), copy.nativeFunctions.end(),
                                 [&name](const auto& entry) { return entry.first == name; });
    if (existing != copy.nativeFunctions.end())
        existing->second = std::move(callback);
    else
        copy.nativeFunctions.emplace_back(name, std::move(callback));
    return copy;
}

Options Options::withEventListener(const Identifier& eventId, NativeEventListener listener) const
{
    auto copy = *this;
    // Unlike native functions, listeners are appended: several may share one event id, and
    // registering the same pair twice keeps both.
    copy.eventListeners.emplace_back(eventId, std::move(listener));
    return copy;
}

Options Options::withUserScript(StringRef script) const
{
    auto copy = *this;
    copy.userScripts.add(script);
    return copy;
}

Options Options::withInitialisationData(StringRef name, const var& value) const
{
    auto copy = *this;
    copy.initialisationData.emplace_back(name, value);
    return copy;
}

Options Options::withWebViewLifetimeListener(WebViewLifetimeListener* listener) const
{
    auto copy = *this;
    // A null listener is dropped here, so the component's loops can call every entry without
    // checking.
    if (listener != nullptr)
        copy.lifetimeListeners.push_back(listener);
    return copy;
}

Options Options::withUserAgent(String userAgentIn) const
{
    auto copy = *this;
    copy.userAgent = std::move(userAgentIn);
    return copy;
}

Options Options::withKeepPageLoadedWhenBrowserIsHidden() const
{
    auto copy = *this;
    copy.keepPageLoaded = true;
    return copy;
}

//==============================================================================
WebBrowserComponent::WebBrowserComponent() : WebBrowserComponent(Options{}) {}

WebBrowserComponent::WebBrowserComponent(const Options& options)
    : core(std::make_unique<tondo::webview::BrowserCore>(*this, options)),
      lifetimeListeners(options.getLifetimeListeners())
{
    for (auto* listener : lifetimeListeners)
        listener->webViewConstructed(this);
}

WebBrowserComponent::~WebBrowserComponent()
{
    for (auto* listener : lifetimeListeners)
        listener->webViewDestructed(this);

    // The core is released explicitly after the listeners are told, so they hear of destruction
    // while it still exists.
    core.reset();
}

// Only the URL reaches the core; extra headers and post data are ignored.
void WebBrowserComponent::goToURL(const String& url, const StringArray*, const MemoryBlock*)
{
    core->goToURL(url);
}

void WebBrowserComponent::emitEventIfBrowserIsVisible(const Identifier& eventId, const var& object)
{
    // An event emitted while the component is hidden is dropped, not queued for later.
    if (isVisible())
        core->emit(eventId.toString(), object);
}

String WebBrowserComponent::getResourceProviderRoot()
{
    return "juce://juce.backend/";
}

void WebBrowserComponent::pageFinishedLoading(const String&) {}

void WebBrowserComponent::resized()
{
    core->resized();
}

} // namespace juce
