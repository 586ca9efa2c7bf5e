#pragma once

// Shared pieces of the web view tests: running the message loop, a small processor whose
// parameters log what reaches the host, a page engine that records instead of rendering, and
// helpers that find the tondo-webview processes.

#include "MessageLoop.h"
#include "ProcessTable.h"
#include "RecordingPage.h"
#include "WebBrowser.h"
#include "XErrorHandlers.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>
#include <vector>

namespace webviewtest
{
using testsupport::childProcessesNamed;
using testsupport::descendantsOf;
using testsupport::installXErrorPrinter;
using testsupport::isProcessAlive;
using testsupport::PageRecord;
using testsupport::pumpFor;
using testsupport::pumpUntil;
using testsupport::RecordingBackendScope;

//==============================================================================
/** A processor with one parameter of each kind; records what the host would be told. */
class LoggingProcessor final : public juce::AudioProcessor, private juce::AudioProcessorListener
{
public:
    LoggingProcessor()
    {
        // A skewed range with an interval, so scaled and normalised values differ.
        gain = new juce::AudioParameterFloat(juce::ParameterID{"gain", 1}, "Gain",
                                             juce::NormalisableRange<float>(0.0f, 10.0f, 0.5f, 0.5f), 2.0f,
                                             juce::AudioParameterFloatAttributes().withLabel("dB"));
        freeze = new juce::AudioParameterBool(juce::ParameterID{"freeze", 1}, "Freeze", false);
        division = new juce::AudioParameterChoice(
            juce::ParameterID{"division", 1}, "Division",
            juce::StringArray{"1/4", "1/2", "1 bar", "2 bar", "4 bar", "8 bar"}, 0);
        addParameter(gain);
        addParameter(freeze);
        addParameter(division);
        addListener(this);
    }

    ~LoggingProcessor() override { removeListener(this); }

    /** Lines such as "begin 0", "set 0 0.25", "end 0" (parameter index, normalised value). */
    juce::StringArray takeLog()
    {
        std::lock_guard<std::mutex> lock(logLock);
        auto copy = log;
        log.clear();
        return copy;
    }

    juce::AudioParameterFloat* gain;
    juce::AudioParameterBool* freeze;
    juce::AudioParameterChoice* division;

    const juce::String getName() const override { return "logging"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

private:
    void add(const juce::String& line)
    {
        std::lock_guard<std::mutex> lock(logLock);
        log.add(line);
    }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        add("set " + juce::String(index) + " " + juce::String(value, 4));
    }
    void audioProcessorChanged(juce::AudioProcessor*,
                               const juce::AudioProcessorListener::ChangeDetails&) override
    {
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        add("begin " + juce::String(index));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        add("end " + juce::String(index));
    }

    std::mutex logLock;
    juce::StringArray log;
};

//==============================================================================
/** A visible desktop window holding a component; events are only sent to a showing web view. */
class TestWindow final : public juce::DocumentWindow
{
public:
    explicit TestWindow(juce::Component& content, int width = 640, int height = 400)
        : juce::DocumentWindow("tondo web view test", juce::Colours::darkgrey, 0, true)
    {
        setUsingNativeTitleBar(false);
        setTitleBarHeight(0);
        setContentNonOwned(&content, false);
        content.setSize(width, height);
        setBounds(0, 0, width, height);
        setVisible(true);
    }

    ~TestWindow() override { clearContentComponent(); }
};

//==============================================================================
/** The JUCE front-end scripts from npm, or an invalid file if node_modules is missing. */
juce::File juceFrontendDirectory();

/** A resource provider's answer holding text, as UTF-8. */
juce::WebBrowserComponent::Resource textResource(const juce::String& text, const juce::String& mimeType);

} // namespace webviewtest
