/*
 * Connects each relay to a RangedAudioParameter in both directions. The base's ParameterAttachment
 * calls the subclass's setValue with the parameter's value, which is forwarded to the relay, while
 * the relay's listener callbacks write back through the attachment. Each constructor sends a
 * properties event followed by the current value, and sends them again whenever the relay asks for
 * an initial update. The slider wraps each drag in one host gesture and tracks it in gestureOpen;
 * toggles and choices write each change as a complete gesture.
 */
#include "WebParameterAttachments.h"

namespace juce
{

//==============================================================================
WebSliderParameterAttachment::WebSliderParameterAttachment(RangedAudioParameter& parameterIn,
                                                           WebSliderRelay& sliderRelay,
                                                           UndoManager* undoManager)
    : RelayParameterAttachment(parameterIn, sliderRelay, undoManager)
{
    // Sent from the derived constructor, because the initial value reaches the virtual setValue,
    // which must already resolve to this class's override.
    sendInitialUpdate();
}

WebSliderParameterAttachment::~WebSliderParameterAttachment()
{
    // A page closed in the middle of a drag never sends its drag end; the host must not be left
    // with an open gesture.
    if (gestureOpen)
        attachment.endGesture();
}

void WebSliderParameterAttachment::sendInitialUpdate()
{
    // numSteps counts both ends of the range: start 0, end 10 and interval 0.5 give 20 + 1 = 21;
    // the cast truncates a range that is not a whole multiple of the interval, and an interval of
    // 0 falls back to the processor's default step count.
    const auto& range = parameter.getNormalisableRange();

    // index.js converts with value = start + (end - start) * normalised^(1 / skew), so these are
    // the figures of the parameter's own range; numSteps follows the range's interval.
    const auto numSteps = range.interval > 0.0f
                              ? static_cast<int>((range.end - range.start) / range.interval) + 1
                              : AudioProcessor::getDefaultNumParameterSteps();

    auto* object = new DynamicObject();
    object->setProperty("eventType", "propertiesChanged");
    object->setProperty("start", range.start);
    object->setProperty("end", range.end);
    object->setProperty("skew", range.skew);
    object->setProperty("name", parameter.getName(100));
    object->setProperty("label", parameter.getLabel());
    object->setProperty("numSteps", numSteps);
    object->setProperty("interval", range.interval);
    object->setProperty("parameterIndex", parameter.getParameterIndex());
    // Properties go first, so the page knows the range before the value arrives.
    sendPropertiesThenValue(object);
}

void WebSliderParameterAttachment::setValue(float newValue)
{
    relay.setValue(newValue);
}

void WebSliderParameterAttachment::sliderValueChanged(WebSliderRelay*)
{
    // Reads back the value the relay stored from the page event; it is set within the gesture
    // opened by sliderDragStarted.
    attachment.setValueAsPartOfGesture(relay.getValue());
}

void WebSliderParameterAttachment::sliderDragStarted(WebSliderRelay*)
{
    // A second start without an end would nest gestures the host cannot tell apart.
    if (std::exchange(gestureOpen, true))
        return;
    attachment.beginGesture();
}

void WebSliderParameterAttachment::sliderDragEnded(WebSliderRelay*)
{
    // An end without a matching start is ignored, so endGesture is never called more often than
    // beginGesture.
    if (!std::exchange(gestureOpen, false))
        return;
    attachment.endGesture();
}

void WebSliderParameterAttachment::initialUpdateRequested(WebSliderRelay*)
{
    sendInitialUpdate();
}

//==============================================================================
WebToggleButtonParameterAttachment::WebToggleButtonParameterAttachment(RangedAudioParameter& parameterIn,
                                                                       WebToggleButtonRelay& toggleRelay,
                                                                       UndoManager* undoManager)
    : RelayParameterAttachment(parameterIn, toggleRelay, undoManager)
{
    sendInitialUpdate();
}

void WebToggleButtonParameterAttachment::sendInitialUpdate()
{
    sendPropertiesThenValue(makePropertiesEvent());
}

void WebToggleButtonParameterAttachment::setValue(float newValue)
{
    // Values of 0.5 and above count as on, so 0.49 sends off.
    relay.setToggleState(newValue >= 0.5f);
}

void WebToggleButtonParameterAttachment::toggleStateChanged(bool newState)
{
    // The page's bool becomes 1 or 0 in the parameter's own units.
    attachment.setValueAsCompleteGesture(newState ? 1.0f : 0.0f);
}

void WebToggleButtonParameterAttachment::initialUpdateRequested()
{
    sendInitialUpdate();
}

//==============================================================================
WebComboBoxParameterAttachment::WebComboBoxParameterAttachment(RangedAudioParameter& parameterIn,
                                                               WebComboBoxRelay& comboRelay,
                                                               UndoManager* undoManager)
    : RelayParameterAttachment(parameterIn, comboRelay, undoManager)
{
    sendInitialUpdate();
}

void WebComboBoxParameterAttachment::sendInitialUpdate()
{
    auto* object = makePropertiesEvent();

    // Only an AudioParameterChoice has choice names; any other parameter sends an empty list.
    if (const auto* choice = dynamic_cast<const AudioParameterChoice*>(&parameter))
        object->setProperty("choices", choice->choices);
    else
        object->setProperty("choices", StringArray());

    sendPropertiesThenValue(object);
}

void WebComboBoxParameterAttachment::setValue(float newValue)
{
    // The attachment hands over the parameter's own value (a choice index); the page expects
    // index / (choices - 1).
    relay.setValue(parameter.convertTo0to1(newValue));
}

void WebComboBoxParameterAttachment::valueChanged(float newValue)
{
    // Converts the page's normalised value back to the parameter's own units: for a choice
    // parameter ranging over 0 to 3, 2/3 gives index 2.
    attachment.setValueAsCompleteGesture(parameter.convertFrom0to1(newValue));
}

void WebComboBoxParameterAttachment::initialUpdateRequested()
{
    sendInitialUpdate();
}

} // namespace juce
