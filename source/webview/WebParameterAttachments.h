#pragma once

// Parameter attachments that keep a relay and a parameter in step both ways, with the names and
// behaviour of JUCE 8's. A change of the parameter on any thread reaches the relay (and the page)
// on the message thread through juce::ParameterAttachment; the page's changes reach the
// parameter through the host-notifying path. Construct and destroy on the message thread.

#include "WebControlRelays.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace juce
{

/** Binds a slider relay to a parameter. Drag start and end from the page begin and end a host
    gesture; values in between are set within it. Scaled values travel, as index.js expects. */
class WebSliderParameterAttachment : private WebSliderRelay::Listener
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
    void setValue(float newValue);
    void sliderValueChanged(WebSliderRelay*) override;
    void sliderDragStarted(WebSliderRelay*) override;
    void sliderDragEnded(WebSliderRelay*) override;
    void initialUpdateRequested(WebSliderRelay*) override;

    WebSliderRelay& relay;
    RangedAudioParameter& parameter;
    ParameterAttachment attachment;
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE(WebSliderParameterAttachment)
};

/** Binds a toggle relay to a parameter; each change from the page is one complete gesture. */
class WebToggleButtonParameterAttachment : private WebToggleButtonRelay::Listener
{
public:
    /** Sends the parameter's properties and state to the relay at once. */
    WebToggleButtonParameterAttachment(RangedAudioParameter& parameter, WebToggleButtonRelay& toggleRelay,
                                       UndoManager* undoManager = nullptr);

    ~WebToggleButtonParameterAttachment() override;

    /** Sends the properties (name, index) and then the state. */
    void sendInitialUpdate();

private:
    void setValue(float newValue);
    void toggleStateChanged(bool newState) override;
    void initialUpdateRequested() override;

    WebToggleButtonRelay& relay;
    RangedAudioParameter& parameter;
    ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE(WebToggleButtonParameterAttachment)
};

/** Binds a combo-box relay to a parameter; each choice from the page is one complete gesture. */
class WebComboBoxParameterAttachment : private WebComboBoxRelay::Listener
{
public:
    /** Sends the parameter's properties and choice to the relay at once. */
    WebComboBoxParameterAttachment(RangedAudioParameter& parameter, WebComboBoxRelay& comboRelay,
                                   UndoManager* undoManager = nullptr);

    ~WebComboBoxParameterAttachment() override;

    /** Sends the properties (name, index, choice names) and then the value. */
    void sendInitialUpdate();

private:
    void setValue(float newValue);
    void valueChanged(float newValue) override;
    void initialUpdateRequested() override;

    WebComboBoxRelay& relay;
    RangedAudioParameter& parameter;
    ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE(WebComboBoxParameterAttachment)
};

} // namespace juce
