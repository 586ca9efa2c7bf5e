#pragma once

#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "WebBrowser.h"

// The plug-in's window: a web view that covers the whole editor and shows the embedded page.
// Relays and parameter attachments keep fifteen parameters in step with the page both ways,
// four native functions give the page the bloom profile and the presets, and a 24 Hz timer
// sends the current program and the bloom profile's revision to the page. Message thread only.
class TondoAudioProcessorEditor : public juce::AudioProcessorEditor, juce::Timer
{
public:
    explicit TondoAudioProcessorEditor(TondoAudioProcessor& processor);
    ~TondoAudioProcessorEditor() override;

    // The page's own background shows through only while it loads; this is its middle stop.
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    using NativeFunctionCompletion = juce::WebBrowserComponent::NativeFunctionCompletion;

    // One "liveState" event per tick, whether or not anything changed.
    void timerCallback() override;

    juce::WebBrowserComponent::Options createWebViewOptions();

    // The page's native functions; each answers exactly once, before it returns.
    void getBloomProfileFunction(const juce::Array<juce::var>& arguments,
                                 NativeFunctionCompletion completion);
    void setBloomProfileFunction(const juce::Array<juce::var>& arguments,
                                 NativeFunctionCompletion completion);
    void getPresetsFunction(const juce::Array<juce::var>& arguments, NativeFunctionCompletion completion);
    void setPresetFunction(const juce::Array<juce::var>& arguments, NativeFunctionCompletion completion);

    // The "liveState" payload: {"program": the current program, "bloomRevision": the bloom
    // profile's revision}.
    juce::var createLiveState();

    TondoAudioProcessor& processorRef;

    // The relays exist before the web view that is built from their options and outlive it.
    juce::WebSliderRelay mixRelay{ParameterIds::mix};
    juce::WebSliderRelay decayRelay{ParameterIds::decay};
    juce::WebSliderRelay lushRelay{ParameterIds::lush};
    juce::WebSliderRelay sizeRelay{ParameterIds::size};
    juce::WebSliderRelay predelayRelay{ParameterIds::predelay};
    juce::WebSliderRelay widthRelay{ParameterIds::width};
    juce::WebSliderRelay dampRelay{ParameterIds::damp};
    juce::WebToggleButtonRelay freezeRelay{ParameterIds::freeze};
    juce::WebToggleButtonRelay syncDecayRelay{ParameterIds::syncDecay};
    juce::WebComboBoxRelay decayDivRelay{ParameterIds::decayDiv};
    juce::WebSliderRelay duckRelay{ParameterIds::duck};
    juce::WebSliderRelay airRelay{ParameterIds::air};
    juce::WebSliderRelay sweepRelay{ParameterIds::sweep};
    juce::WebSliderRelay sweepresRelay{ParameterIds::sweepres};
    juce::WebComboBoxRelay sweeprateRelay{ParameterIds::sweeprate};

    juce::WebBrowserComponent webView;

    // The attachments come after the web view and go before it: each sends its parameter's
    // properties and value to the page through its relay as soon as it is built.
    juce::WebSliderParameterAttachment mixAttachment;
    juce::WebSliderParameterAttachment decayAttachment;
    juce::WebSliderParameterAttachment lushAttachment;
    juce::WebSliderParameterAttachment sizeAttachment;
    juce::WebSliderParameterAttachment predelayAttachment;
    juce::WebSliderParameterAttachment widthAttachment;
    juce::WebSliderParameterAttachment dampAttachment;
    juce::WebSliderParameterAttachment duckAttachment;
    juce::WebSliderParameterAttachment airAttachment;
    juce::WebSliderParameterAttachment sweepAttachment;
    juce::WebSliderParameterAttachment sweepresAttachment;
    juce::WebToggleButtonParameterAttachment freezeAttachment;
    juce::WebToggleButtonParameterAttachment syncDecayAttachment;
    juce::WebComboBoxParameterAttachment decayDivAttachment;
    juce::WebComboBoxParameterAttachment sweeprateAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TondoAudioProcessorEditor)
};
