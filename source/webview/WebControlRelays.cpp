#include "WebControlRelays.h"

#include <cmath>

namespace juce
{
namespace
{
const String eventTypeKey = "eventType";
const String valueKey = "value";
const String valueChangedType = "valueChanged";
const String requestInitialUpdateType = "requestInitialUpdate";
const String dragStartedType = "sliderDragStarted";
const String dragEndedType = "sliderDragEnded";

var makeValueEvent(const var& value)
{
    auto* object = new DynamicObject();
    object->setProperty(eventTypeKey, valueChangedType);
    object->setProperty(valueKey, value);
    return var(object);
}

// The event type of a relay event from the page, or an empty string for anything else.
String eventTypeOf(const var& event)
{
    const auto& type = event[eventTypeKey.toRawUTF8()];
    return type.isString() ? type.toString() : String();
}

// A finite number from the page's "value"; anything else (missing, null, a string, an object,
// or a number beyond float's range) is not a value.
std::optional<float> numberFrom(const var& event)
{
    const auto& v = event[valueKey.toRawUTF8()];
    if (!(v.isInt() || v.isInt64() || v.isDouble()))
        return std::nullopt;

    const auto f = static_cast<float>(static_cast<double>(v));
    if (!std::isfinite(f))
        return std::nullopt;
    return f;
}

std::optional<bool> boolFrom(const var& event)
{
    const auto& v = event[valueKey.toRawUTF8()];
    if (v.isBool())
        return static_cast<bool>(v);
    if (v.isInt() || v.isInt64() || v.isDouble())
        return static_cast<double>(v) != 0.0;
    return std::nullopt;
}
} // namespace

//==============================================================================
WebSliderRelay::WebSliderRelay(StringRef nameIn) : name(nameIn), eventId("__juce__slider" + name) {}

void WebSliderRelay::setValue(float newValue)
{
    value = newValue;
    emitEvent(makeValueEvent(newValue));
}

float WebSliderRelay::getValue() const
{
    return value;
}

void WebSliderRelay::addListener(Listener* l)
{
    listeners.add(l);
}

void WebSliderRelay::removeListener(Listener* l)
{
    listeners.remove(l);
}

WebBrowserComponent::Options WebSliderRelay::buildOptions(const WebBrowserComponent::Options& initialOptions)
{
    return initialOptions.withEventListener(eventId, [this](var event) { handleEvent(event); })
        .withInitialisationData("__juce__sliders", name)
        .withWebViewLifetimeListener(this);
}

void WebSliderRelay::emitEvent(const var& payload)
{
    if (browser != nullptr)
        browser->emitEventIfBrowserIsVisible(eventId, payload);
}

void WebSliderRelay::webViewConstructed(WebBrowserComponent* browserIn)
{
    browser = browserIn;
    listeners.call([this](Listener& l) { l.initialUpdateRequested(this); });
}

void WebSliderRelay::webViewDestructed(WebBrowserComponent* browserIn)
{
    if (browser == browserIn)
        browser = nullptr;
}

void WebSliderRelay::handleEvent(const var& event)
{
    const auto type = eventTypeOf(event);

    if (type == valueChangedType)
    {
        if (const auto newValue = numberFrom(event))
            if (!approximatelyEqual(std::exchange(value, *newValue), *newValue))
                listeners.call([this](Listener& l) { l.sliderValueChanged(this); });
    }
    else if (type == dragStartedType)
        listeners.call([this](Listener& l) { l.sliderDragStarted(this); });
    else if (type == dragEndedType)
        listeners.call([this](Listener& l) { l.sliderDragEnded(this); });
    else if (type == requestInitialUpdateType)
        listeners.call([this](Listener& l) { l.initialUpdateRequested(this); });
}

//==============================================================================
WebToggleButtonRelay::WebToggleButtonRelay(StringRef nameIn) : name(nameIn), eventId("__juce__toggle" + name)
{
}

void WebToggleButtonRelay::setToggleState(bool newState)
{
    emitEvent(makeValueEvent(newState));
}

void WebToggleButtonRelay::addListener(Listener* l)
{
    listeners.add(l);
}

void WebToggleButtonRelay::removeListener(Listener* l)
{
    listeners.remove(l);
}

WebBrowserComponent::Options
WebToggleButtonRelay::buildOptions(const WebBrowserComponent::Options& initialOptions)
{
    return initialOptions.withEventListener(eventId, [this](var event) { handleEvent(event); })
        .withInitialisationData("__juce__toggles", name)
        .withWebViewLifetimeListener(this);
}

void WebToggleButtonRelay::emitEvent(const var& payload)
{
    if (browser != nullptr)
        browser->emitEventIfBrowserIsVisible(eventId, payload);
}

void WebToggleButtonRelay::webViewConstructed(WebBrowserComponent* browserIn)
{
    browser = browserIn;
    listeners.call([](Listener& l) { l.initialUpdateRequested(); });
}

void WebToggleButtonRelay::webViewDestructed(WebBrowserComponent* browserIn)
{
    if (browser == browserIn)
        browser = nullptr;
}

void WebToggleButtonRelay::handleEvent(const var& event)
{
    const auto type = eventTypeOf(event);

    if (type == valueChangedType)
    {
        if (const auto newState = boolFrom(event))
            listeners.call([state = *newState](Listener& l) { l.toggleStateChanged(state); });
    }
    else if (type == requestInitialUpdateType)
        listeners.call([](Listener& l) { l.initialUpdateRequested(); });
}

//==============================================================================
WebComboBoxRelay::WebComboBoxRelay(StringRef nameIn) : name(nameIn), eventId("__juce__comboBox" + name) {}

void WebComboBoxRelay::setValue(float newValue)
{
    emitEvent(makeValueEvent(newValue));
}

void WebComboBoxRelay::addListener(Listener* l)
{
    listeners.add(l);
}

void WebComboBoxRelay::removeListener(Listener* l)
{
    listeners.remove(l);
}

WebBrowserComponent::Options
WebComboBoxRelay::buildOptions(const WebBrowserComponent::Options& initialOptions)
{
    return initialOptions.withEventListener(eventId, [this](var event) { handleEvent(event); })
        .withInitialisationData("__juce__comboBoxes", name)
        .withWebViewLifetimeListener(this);
}

void WebComboBoxRelay::emitEvent(const var& payload)
{
    if (browser != nullptr)
        browser->emitEventIfBrowserIsVisible(eventId, payload);
}

void WebComboBoxRelay::webViewConstructed(WebBrowserComponent* browserIn)
{
    browser = browserIn;
    listeners.call([](Listener& l) { l.initialUpdateRequested(); });
}

void WebComboBoxRelay::webViewDestructed(WebBrowserComponent* browserIn)
{
    if (browser == browserIn)
        browser = nullptr;
}

void WebComboBoxRelay::handleEvent(const var& event)
{
    const auto type = eventTypeOf(event);

    if (type == valueChangedType)
    {
        // index.js sends index / (choices - 1); anything outside 0..1 is clamped by the
        // parameter's range when the attachment converts it.
        if (const auto newValue = numberFrom(event))
            listeners.call([v = *newValue](Listener& l) { l.valueChanged(v); });
    }
    else if (type == requestInitialUpdateType)
        listeners.call([](Listener& l) { l.initialUpdateRequested(); });
}

} // namespace juce
