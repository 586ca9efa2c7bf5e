#pragma once

// Relays: the native end of the page's getSliderState, getToggleState and getComboBoxState
// objects (JUCE's index.js), with the names and behaviour of JUCE 8's. A relay is created from a
// name before the web view, added to its options with withOptionsFrom, and talks to the page on
// the event id "__juce__slider" + name (or "__juce__toggle", "__juce__comboBox"). Message thread
// only.

#include "WebBrowserComponent.h"

#include <algorithm>

namespace tondo::webview
{
/** The listeners of a relay. A listener removed while others are being called is not called. */
template <typename Listener> class RelayListeners
{
public:
    void add(Listener* l)
    {
        if (l != nullptr && std::find(listeners.begin(), listeners.end(), l) == listeners.end())
            listeners.push_back(l);
    }

    void remove(Listener* l)
    {
        listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
    }

    template <typename Callback> void call(Callback&& callback)
    {
        const auto snapshot = listeners;
        for (auto* l : snapshot)
            if (std::find(listeners.begin(), listeners.end(), l) != listeners.end())
                callback(*l);
    }

private:
    std::vector<Listener*> listeners;
};

/** What the relays share: the page's state object of one name, reached on one event id through
    whichever web view was built with this relay's options. */
class WebControlRelay : public juce::OptionsBuilder<juce::WebBrowserComponent::Options>,
                        private juce::WebViewLifetimeListener
{
public:
    juce::WebBrowserComponent::Options
    buildOptions(const juce::WebBrowserComponent::Options& initialOptions) override;

    /** Sends a payload to the page's state object of this name, if the web view is showing. */
    void emitEvent(const juce::var& payload);

protected:
    /** The event id is eventPrefix + name; the page finds the name under initialisationKey. */
    WebControlRelay(juce::StringRef name, const char* eventPrefix, const char* initialisationKey);

    /** A new web view or the page wants the properties and the current state. */
    virtual void notifyInitialUpdateRequested() = 0;

    /** Any other event from the page; `type` is its eventType, or empty if it has none. */
    virtual void handlePageEvent(const juce::String& type, const juce::var& event) = 0;

private:
    void webViewConstructed(juce::WebBrowserComponent*) override;
    void webViewDestructed(juce::WebBrowserComponent*) override;
    void handleEvent(const juce::var& event);

    juce::WebBrowserComponent* browser = nullptr;
    juce::String name;
    juce::Identifier eventId;
    juce::String initialisationKey;

    JUCE_DECLARE_NON_COPYABLE(WebControlRelay)
    JUCE_DECLARE_NON_MOVEABLE(WebControlRelay)
};
} // namespace tondo::webview

namespace juce
{

/** Relays a continuous value, in the parameter's own (scaled) units, and drag starts and ends. */
class WebSliderRelay : public tondo::webview::WebControlRelay
{
public:
    struct Listener
    {
        virtual ~Listener() = default;

        /** The page set a value different from the last one; read it with getValue(). */
        virtual void sliderValueChanged(WebSliderRelay*) = 0;
        virtual void sliderDragStarted(WebSliderRelay*) {}
        virtual void sliderDragEnded(WebSliderRelay*) {}

        /** The page (or a new web view) wants the properties and the current value. */
        virtual void initialUpdateRequested(WebSliderRelay*) = 0;
    };

    explicit WebSliderRelay(StringRef nameIn);

    /** Stores the value and sends it to the page; listeners are not called. */
    void setValue(float newValue);

    /** The last value set by either side. */
    float getValue() const;

    void addListener(Listener* l);
    void removeListener(Listener* l);

private:
    void notifyInitialUpdateRequested() override;
    void handlePageEvent(const String& type, const var& event) override;

    float value = 0.0f;
    tondo::webview::RelayListeners<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE(WebSliderRelay)
    JUCE_DECLARE_NON_MOVEABLE(WebSliderRelay)
};

/** Relays an on/off state. */
class WebToggleButtonRelay : public tondo::webview::WebControlRelay
{
public:
    struct Listener
    {
        virtual ~Listener() = default;

        /** The page set the state (every time, also to the same state). */
        virtual void toggleStateChanged(bool) = 0;

        /** The page (or a new web view) wants the properties and the current state. */
        virtual void initialUpdateRequested() = 0;
    };

    explicit WebToggleButtonRelay(StringRef nameIn);

    /** Sends the state to the page; listeners are not called. */
    void setToggleState(bool newState);

    void addListener(Listener* l);
    void removeListener(Listener* l);

private:
    void notifyInitialUpdateRequested() override;
    void handlePageEvent(const String& type, const var& event) override;

    tondo::webview::RelayListeners<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE(WebToggleButtonRelay)
    JUCE_DECLARE_NON_MOVEABLE(WebToggleButtonRelay)
};

/** Relays a choice as a normalised value: index / (number of choices - 1), as index.js does. */
class WebComboBoxRelay : public tondo::webview::WebControlRelay
{
public:
    struct Listener
    {
        virtual ~Listener() = default;

        /** The page chose a value (normalised, every time). */
        virtual void valueChanged(float) = 0;

        /** The page (or a new web view) wants the properties and the current value. */
        virtual void initialUpdateRequested() = 0;
    };

    explicit WebComboBoxRelay(StringRef nameIn);

    /** Sends the normalised value to the page; listeners are not called. */
    void setValue(float newValue);

    void addListener(Listener* l);
    void removeListener(Listener* l);

private:
    void notifyInitialUpdateRequested() override;
    void handlePageEvent(const String& type, const var& event) override;

    tondo::webview::RelayListeners<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE(WebComboBoxRelay)
    JUCE_DECLARE_NON_MOVEABLE(WebComboBoxRelay)
};

} // namespace juce
