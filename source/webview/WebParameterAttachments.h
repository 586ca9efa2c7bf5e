#pragma once

// Parameter attachments that keep a relay and a parameter in step both ways, with the names and
// behaviour of JUCE 8's. A change of the parameter on any thread reaches the relay (and the page)
// on the message thread through juce::ParameterAttachment; the page's changes reach the
// parameter through the host-notifying path. Construct and destroy on the message thread.

#include "WebControlRelays.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tondo::webview
{
/** What the attachments share: the relay, the parameter, and JUCE's attachment, which brings the
    parameter's changes from any thread to setValue on the message thread. Listens to the relay
    from construction to destruction. */
template <typename Relay> class RelayParameterAttachment : protected Relay::Listener
{
protected:
    RelayParameterAttachment(juce::RangedAudioParameter& parameterIn, Relay& relayIn,
                             juce::UndoManager* undoManager)
        : relay(relayIn), parameter(parameterIn),
          attachment(
              parameterIn, [this](float newValue) { setValue(newValue); }, undoManager)
    {
        relay.addListener(this);
    }

    ~RelayParameterAttachment() override { relay.removeListener(this); }

    /** Sends the parameter's value (in its own units) to the relay. */
    virtual void setValue(float newValue) = 0;

    /** Sends the properties event to the page, then the parameter's value. */
    void sendPropertiesThenValue(juce::DynamicObject* properties)
    {
        relay.emitEvent(juce::var(properties));
        attachment.sendInitialUpdate();
    }

    /** A properties event with what every control's page object reads: the name and the index. */
    juce::DynamicObject* makePropertiesEvent() const
    {
        auto* object = new juce::DynamicObject();
        object->setProperty("eventType", "propertiesChanged");
        object->setProperty("name", parameter.getName(100));
        object->setProperty("parameterIndex", parameter.getParameterIndex());
        return object;
    }

    Relay& relay;
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
};
} // namespace tondo::webview

namespace juce
{

/** Binds a slider relay to a parameter. Drag start and end from the page begin and end a host
    gesture; values in between are set within it. Scaled values travel, as index.js expects. */
class WebSliderParameterAttachment : private tondo::webview::RelayParameterAttachment<WebSliderRelay>
{
public:
    /** Sends the parameter's properties and value to the relay at once. */
    WebSliderParameterAttachment(RangedAudioParameter& parameter, WebSliderRelay& sliderRelay,
                                 UndoManager* undoManager = nullptr);

    /** Ends a gesture that the page left open. */
    ~WebSliderParameterAttachment() override;

    /** Sends the properties (range, skew, name, label, steps, index) and then the value. */
    void sendInitialUpdate();

private:
    void setValue(float newValue) override;
    void sliderValueChanged(WebSliderRelay*) override;
    void sliderDragStarted(WebSliderRelay*) override;
    void sliderDragEnded(WebSliderRelay*) override;
    void initialUpdateRequested(WebSliderRelay*) override;

    bool gestureOpen = false;
    JUCE_DECLARE_NON_COPYABLE(WebSliderParameterAttachment)
};

/** Binds a toggle relay to a parameter; each change from the page is one complete gesture. */
class WebToggleButtonParameterAttachment
    : private tondo::webview::RelayParameterAttachment<WebToggleButtonRelay>
{
public:
    /** Sends the parameter's properties and state to the relay at once. */
    WebToggleButtonParameterAttachment(RangedAudioParameter& parameter, WebToggleButtonRelay& toggleRelay,
                                       UndoManager* undoManager = nullptr);

    /** Sends the properties (name, index) and then the state. */
    void sendInitialUpdate();

private:
    void setValue(float newValue) override;
    void toggleStateChanged(bool newState) override;
    void initialUpdateRequested() override;

    JUCE_DECLARE_NON_COPYABLE(WebToggleButtonParameterAttachment)
};

/** Binds a combo-box relay to a parameter; each choice from the page is one complete gesture. */
class WebComboBoxParameterAttachment : private tondo::webview::RelayParameterAttachment<WebComboBoxRelay>
{
public:
    /** Sends the parameter's properties and choice to the relay at once. */
    WebComboBoxParameterAttachment(RangedAudioParameter& parameter, WebComboBoxRelay& comboRelay,
                                   UndoManager* undoManager = nullptr);

    /** Sends the properties (name, index, choice names) and then the value. */
    void sendInitialUpdate();

private:
    void setValue(float newValue) override;
    void valueChanged(float newValue) override;
    void initialUpdateRequested() override;

    JUCE_DECLARE_NON_COPYABLE(WebComboBoxParameterAttachment)
};

} // namespace juce
