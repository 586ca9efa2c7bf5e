/*
 * Carries values between a page's control objects and their relays in both directions.
 * buildOptions registers handleEvent for the relay's event id, adds the relay's name to the
 * initialisation data and registers the relay as a lifetime listener, so webViewConstructed can
 * store the view and ask for an initial update. handleEvent sends requestInitialUpdate to
 * notifyInitialUpdateRequested and every other type to the subclass's handlePageEvent, which
 * checks the value with numberFrom or boolFrom before calling listeners. Outgoing values are
 * wrapped by makeValueEvent as valueChanged events and are dropped while no view is attached.
 */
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
    // A missing or non-string eventType gives an empty String, which matches none of the known
    // types.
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

    // Ints, int64s and doubles all go through double before narrowing; NaN and infinite results
    // are rejected, so listeners only ever see finite floats.
    const auto f = static_cast<float>(static_cast<double>(v));
    if (!std::isfinite(f))
        return std::nullopt;
    return f;
}

// Accepts a bool, or any number with zero meaning false (0.0 gives false, 2 gives true); strings
// and other types give nothing, so the event is ignored.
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
} // namespace juce

namespace tondo::webview
{
// eventId is built from the name member, which works only because name is declared before eventId
// and members are initialised in declaration order.
WebControlRelay::WebControlRelay(juce::StringRef nameIn, const char* eventPrefix,
                                 const char* initialisationKeyIn)
    : name(nameIn), eventId(eventPrefix + name), initialisationKey(initialisationKeyIn)
{
}

juce::WebBrowserComponent::Options
WebControlRelay::buildOptions(const juce::WebBrowserComponent::Options& initialOptions)
{
    // The listener captures this, so the relay must outlive every web view built from these
    // options; each with-call returns a new Options, so only the returned chain carries this
    // relay's part.
    return initialOptions.withEventListener(eventId, [this](juce::var event) { handleEvent(event); })
        .withInitialisationData(initialisationKey, name)
        .withWebViewLifetimeListener(this);
}

void WebControlRelay::emitEvent(const juce::var& payload)
{
    // Before a view is constructed, or after it is destructed, browser is null and the payload is
    // dropped; the page catches up later through an initial update request.
    if (browser != nullptr)
        browser->emitEventIfBrowserIsVisible(eventId, payload);
}

void WebControlRelay::webViewConstructed(juce::WebBrowserComponent* browserIn)
{
    browser = browserIn;
    // The view is stored first, so whatever the listeners emit in answer goes to this view.
    notifyInitialUpdateRequested();
}

void WebControlRelay::webViewDestructed(juce::WebBrowserComponent* browserIn)
{
    // Only the destruction of the view this relay is attached to clears the pointer, so a relay
    // that has moved to a newer view keeps it.
    if (browser == browserIn)
        browser = nullptr;
}

void WebControlRelay::handleEvent(const juce::var& event)
{
    const auto type = juce::eventTypeOf(event);
    // requestInitialUpdate is handled here for every relay type; subclasses only see the remaining
    // types.
    if (type == juce::requestInitialUpdateType)
        notifyInitialUpdateRequested();
    else
        handlePageEvent(type, event);
}
} // namespace tondo::webview

namespace juce
{
//==============================================================================
WebSliderRelay::WebSliderRelay(StringRef nameIn)
    : WebControlRelay(nameIn, "__juce__slider", "__juce__sliders")
{
}

void WebSliderRelay::setValue(float newValue)
{
    // The value is stored even when emitEvent drops the payload, so getValue always reflects the
    // last value set.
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

void WebSliderRelay::notifyInitialUpdateRequested()
{
    listeners.call([this](Listener& l) { l.initialUpdateRequested(this); });
}

void WebSliderRelay::handlePageEvent(const String& type, const var& event)
{
    if (type == valueChangedType)
    {
        // std::exchange stores the new value and returns the old one; listeners run only when the
        // two differ, so 0.5 followed by 0.5 calls nothing, and a non-numeric value changes
        // nothing.
        if (const auto newValue = numberFrom(event))
            if (!approximatelyEqual(std::exchange(value, *newValue), *newValue))
                listeners.call([this](Listener& l) { l.sliderValueChanged(this); });
    }
    else if (type == dragStartedType)
        listeners.call([this](Listener& l) { l.sliderDragStarted(this); });
    else if (type == dragEndedType)
        listeners.call([this](Listener& l) { l.sliderDragEnded(this); });
}

//==============================================================================
WebToggleButtonRelay::WebToggleButtonRelay(StringRef nameIn)
    : WebControlRelay(nameIn, "__juce__toggle", "__juce__toggles")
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

void WebToggleButtonRelay::notifyInitialUpdateRequested()
{
    listeners.call([](Listener& l) { l.initialUpdateRequested(); });
}

void WebToggleButtonRelay::handlePageEvent(const String& type, const var& event)
{
    // No state is kept, so listeners are called for every valid valueChanged, even one that
    // repeats the state.
    if (type == valueChangedType)
        if (const auto newState = boolFrom(event))
            listeners.call([state = *newState](Listener& l) { l.toggleStateChanged(state); });
}

//==============================================================================
WebComboBoxRelay::WebComboBoxRelay(StringRef nameIn)
    : WebControlRelay(nameIn, "__juce__comboBox", "__juce__comboBoxes")
{
}

void WebComboBoxRelay::setValue(float newValue)
{
    // The value sent is already normalised; the combo-box attachment converts the parameter's
    // index before calling this.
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

void WebComboBoxRelay::notifyInitialUpdateRequested()
{
    listeners.call([](Listener& l) { l.initialUpdateRequested(); });
}

void WebComboBoxRelay::handlePageEvent(const String& type, const var& event)
{
    // index.js sends index / (choices - 1); anything outside 0..1 is clamped by the parameter's
    // range when the attachment converts it.
    if (type == valueChangedType)
        if (const auto newValue = numberFrom(event))
            listeners.call([v = *newValue](Listener& l) { l.valueChanged(v); });
}

} // namespace juce
