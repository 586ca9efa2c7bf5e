/*
 * Builds the plug-in window: the web view is made from options that name the page's four native
 * functions and take each relay's settings, and then each parameter attachment links its parameter
 * to its relay. The constructor sizes the window within fixed limits and a fixed aspect ratio,
 * loads the embedded page through getResource, and starts the timer that sends "liveState". The
 * destructor stops that timer first.
 */
#include "PluginEditor.h"

#include "ResourceProvider.h"
#include "XErrorFilter.h"

namespace
{
// The page's panel is 1200 x 580; the window keeps its proportions, 60/29.
constexpr int initialWidth = 1080;
// 1080 x 29 / 60 = 522 exactly, so the first size already keeps the page's ratio.
constexpr int initialHeight = 522;
constexpr int minimumWidth = 620;
constexpr int minimumHeight = 300;
// 1600 x 29 / 60 is 773.3 and 620 x 29 / 60 is 299.7, so the height limits are those values
// rounded up.
constexpr int maximumWidth = 1600;
constexpr int maximumHeight = 774;
constexpr double aspectRatio = 1200.0 / 580.0;

// One tick about every 41.7 ms, each sending one event.
constexpr int liveStateRateHz = 24;

// Every identifier the editor asks for is in the parameter layout, so the lookup always finds it.
juce::RangedAudioParameter& parameterOf(TondoAudioProcessor& processor, const char* parameterId)
{
    return *processor.apvts.getParameter(parameterId);
}
} // namespace

// webView's initializer runs with only the relays built, which is all createWebViewOptions reads.
// The lambdas it stores call member functions only when the page calls them.
TondoAudioProcessorEditor::TondoAudioProcessorEditor(TondoAudioProcessor& processor)
    : juce::AudioProcessorEditor(processor), processorRef(processor), webView(createWebViewOptions()),
      mixAttachment(parameterOf(processor, ParameterIds::mix), mixRelay, nullptr),
      decayAttachment(parameterOf(processor, ParameterIds::decay), decayRelay, nullptr),
      lushAttachment(parameterOf(processor, ParameterIds::lush), lushRelay, nullptr),
      sizeAttachment(parameterOf(processor, ParameterIds::size), sizeRelay, nullptr),
      predelayAttachment(parameterOf(processor, ParameterIds::predelay), predelayRelay, nullptr),
      widthAttachment(parameterOf(processor, ParameterIds::width), widthRelay, nullptr),
      dampAttachment(parameterOf(processor, ParameterIds::damp), dampRelay, nullptr),
      duckAttachment(parameterOf(processor, ParameterIds::duck), duckRelay, nullptr),
      airAttachment(parameterOf(processor, ParameterIds::air), airRelay, nullptr),
      sweepAttachment(parameterOf(processor, ParameterIds::sweep), sweepRelay, nullptr),
      sweepresAttachment(parameterOf(processor, ParameterIds::sweepres), sweepresRelay, nullptr),
      freezeAttachment(parameterOf(processor, ParameterIds::freeze), freezeRelay, nullptr),
      syncDecayAttachment(parameterOf(processor, ParameterIds::syncDecay), syncDecayRelay, nullptr),
      decayDivAttachment(parameterOf(processor, ParameterIds::decayDiv), decayDivRelay, nullptr),
      sweeprateAttachment(parameterOf(processor, ParameterIds::sweeprate), sweeprateRelay, nullptr)
{
    // Before the editor's window exists: the errors that the framework's window raises must not
    // reach the host.
    tondo::editor::installXErrorFilter();

    addAndMakeVisible(webView);

    // setResizeLimits gives the editor the constrainer that is then also given the aspect ratio.
    setResizable(true, true);
    setResizeLimits(minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio(aspectRatio);
    // Sized after the limits and ratio are in place, with a size that already meets both.
    setSize(initialWidth, initialHeight);

    // The root URL has an empty file name, which getResource serves as index.html.
    webView.goToURL(juce::WebBrowserComponent::getResourceProviderRoot());
    // Started last, so no tick reaches a web view that is still being set up.
    startTimerHz(liveStateRateHz);
}

TondoAudioProcessorEditor::~TondoAudioProcessorEditor()
{
    // No tick may reach a web view or relays that are being torn down.
    stopTimer();
}

// Each native function's lambda forwards its arguments and completion to the member function of
// the same name.
juce::WebBrowserComponent::Options TondoAudioProcessorEditor::createWebViewOptions()
{
    using Arguments = const juce::Array<juce::var>&;

    return juce::WebBrowserComponent::Options{}
        .withNativeIntegrationEnabled()
        .withResourceProvider(getResource)
        .withNativeFunction("getBloomProfile",
                            [this](Arguments arguments, NativeFunctionCompletion completion)
                            { getBloomProfileFunction(arguments, std::move(completion)); })
        .withNativeFunction("setBloomProfile",
                            [this](Arguments arguments, NativeFunctionCompletion completion)
                            { setBloomProfileFunction(arguments, std::move(completion)); })
        .withNativeFunction("getPresets", [this](Arguments arguments, NativeFunctionCompletion completion)
                            { getPresetsFunction(arguments, std::move(completion)); })
        .withNativeFunction("setPreset", [this](Arguments arguments, NativeFunctionCompletion completion)
                            { setPresetFunction(arguments, std::move(completion)); })
        .withOptionsFrom(mixRelay)
        .withOptionsFrom(decayRelay)
        .withOptionsFrom(lushRelay)
        .withOptionsFrom(sizeRelay)
        .withOptionsFrom(predelayRelay)
        .withOptionsFrom(widthRelay)
        .withOptionsFrom(dampRelay)
        .withOptionsFrom(freezeRelay)
        .withOptionsFrom(syncDecayRelay)
        .withOptionsFrom(decayDivRelay)
        .withOptionsFrom(duckRelay)
        .withOptionsFrom(airRelay)
        .withOptionsFrom(sweepRelay)
        .withOptionsFrom(sweepresRelay)
        .withOptionsFrom(sweeprateRelay);
}

void TondoAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xfffdf3f7));
}

void TondoAudioProcessorEditor::resized()
{
    // The web view covers the whole editor at every size the constrainer allows.
    webView.setBounds(getLocalBounds());
}
