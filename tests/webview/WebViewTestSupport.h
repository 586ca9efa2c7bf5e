#pragma once

// Shared pieces of the web view tests: running the message loop, a small processor whose
// parameters log what reaches the host, a page engine that records instead of rendering, and
// helpers that find the tondo-webview processes.

#include "WebBrowser.h"
#include "WebViewBackend.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <mutex>
#include <vector>

namespace juce
{
// JUCE's Linux message loop: handles whatever is pending and returns.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace webviewtest
{

/** Runs the message loop until the condition holds or the time is up; returns the condition. */
inline bool pumpUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    return true;
}

/** Runs the message loop for a while. */
inline void pumpFor(int ms)
{
    pumpUntil([] { return false; }, ms);
}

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
/** What a recording page engine saw; the test plays the page through `client`. */
struct PageRecord
{
    struct Event
    {
        juce::String id;
        juce::var payload;
    };

    tondo::webview::BackendClient* client = nullptr;
    tondo::webview::BackendSettings settings;
    juce::StringArray navigations;
    std::vector<Event> events;
    int liveBackends = 0;

    /** Sends text as the page's window.__JUCE__.postMessage would. */
    void postRaw(const juce::String& text) { client->pageMessageReceived(text); }

    /** Sends {eventId, payload} as index.js's emitEvent does. */
    void post(const juce::String& eventId, const juce::var& payload)
    {
        auto* message = new juce::DynamicObject();
        message->setProperty("eventId", eventId);
        message->setProperty("payload", payload);
        postRaw(juce::JSON::toString(juce::var(message), true));
    }

    /** Events of this id sent to the page so far, and forgets all events. */
    std::vector<juce::var> take(const juce::String& id)
    {
        std::vector<juce::var> matching;
        for (const auto& e : events)
            if (e.id == id)
                matching.push_back(e.payload);
        events.clear();
        return matching;
    }
};

/** Installs a page engine that records into `record` for web views made while it lives. */
class RecordingBackendScope
{
public:
    explicit RecordingBackendScope(PageRecord& record);
    ~RecordingBackendScope();
};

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
/** Process ids of this process's children whose command name is `name`, zombies excluded. */
std::vector<int> childProcessesNamed(const juce::String& name, int parent = -1);

/** Process ids of every live descendant of pid. */
std::vector<int> descendantsOf(int pid);

/** True while a process with this id exists and is not a zombie. */
bool isProcessAlive(int pid);

/** Prints X errors instead of letting Xlib's default handler exit the process. */
void installXErrorPrinter();

/** The JUCE front-end scripts from npm, or an invalid file if node_modules is missing. */
juce::File juceFrontendDirectory();

} // namespace webviewtest
