#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace editortest
{
namespace
{
class RecordingBackend final : public tondo::webview::Backend
{
public:
    explicit RecordingBackend(PageRecord& r) : record(r) { ++record.liveBackends; }

    ~RecordingBackend() override
    {
        --record.liveBackends;
        record.client = nullptr;
    }

    void navigate(const juce::String& url) override { record.navigations.add(url); }

    void emitEvent(const juce::String& eventId, const juce::String& jsonPayload) override
    {
        // What the page's JSON.parse would make of the text.
        juce::var parsed;
        const auto ok = juce::JSON::parse("[" + jsonPayload + "]", parsed).wasOk();
        record.events.push_back({eventId, ok ? parsed[0] : juce::var("<unparsable: " + jsonPayload + ">")});
    }

    void hostResized() override {}

private:
    PageRecord& record;
};
} // namespace

bool pumpUntil(const std::function<bool()>& condition, int timeoutMs)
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

void pumpFor(int ms)
{
    pumpUntil([] { return false; }, ms);
}

//==============================================================================
void PageRecord::post(const juce::String& eventId, const juce::var& payload)
{
    auto* message = new juce::DynamicObject();
    message->setProperty("eventId", eventId);
    message->setProperty("payload", payload);
    ASSERT_NE(client, nullptr) << "the page engine has gone";
    client->pageMessageReceived(juce::JSON::toString(juce::var(message), true));
}

std::vector<juce::var> PageRecord::take(const juce::String& eventId)
{
    std::vector<juce::var> matching;
    for (const auto& e : events)
        if (e.id == eventId)
            matching.push_back(e.payload);
    events.clear();
    return matching;
}

juce::var PageRecord::initialisationData() const
{
    // The engine's first start script assigns window.__JUCE__ = { initialisationData: {...}, ...}.
    const juce::String marker = "initialisationData: ";
    for (const auto& script : settings.documentStartScripts)
    {
        const auto start = script.indexOf(marker);
        if (start < 0)
            continue;

        // Parse the longest prefix of what follows that is one JSON object.
        const auto rest = script.substring(start + marker.length());
        for (auto end = rest.indexOf("},"); end >= 0; end = rest.indexOf(end + 1, "},"))
        {
            juce::var data;
            if (juce::JSON::parse(rest.substring(0, end + 1), data).wasOk() && data.isObject())
                return data;
        }
    }
    return {};
}

//==============================================================================
OpenEditor::OpenEditor(TondoAudioProcessor& processorIn) : processor(processorIn)
{
    tondo::webview::setBackendFactory(
        [this](juce::Component&, tondo::webview::BackendClient& client,
               const tondo::webview::BackendSettings& settings) -> std::unique_ptr<tondo::webview::Backend>
        {
            record.client = &client;
            record.settings = settings;
            return std::make_unique<RecordingBackend>(record);
        });

    // As a host asks for it: the processor makes the editor and remembers it as its active one.
    auto* made = processor.createEditorIfNeeded();
    tondo::webview::setBackendFactory(nullptr);

    editorComponent.reset(dynamic_cast<TondoAudioProcessorEditor*>(made));
    if (editorComponent == nullptr)
    {
        ADD_FAILURE() << "createEditor did not make a TondoAudioProcessorEditor";
        delete made;
        return;
    }

    editorComponent->setVisible(true);
    editorComponent->addToDesktop(juce::ComponentPeer::windowHasDropShadow);
    pumpUntil([this] { return editorComponent->isShowing(); }, 5000);
}

OpenEditor::~OpenEditor()
{
    close();
}

void OpenEditor::close()
{
    editorComponent.reset();
}

juce::WebBrowserComponent* OpenEditor::webView()
{
    for (auto* child : editorComponent->getChildren())
        if (auto* view = dynamic_cast<juce::WebBrowserComponent*>(child))
            return view;
    return nullptr;
}

juce::var OpenEditor::call(const juce::String& function, const juce::Array<juce::var>& arguments)
{
    const auto promiseId = nextPromiseId++;

    auto* invocation = new juce::DynamicObject();
    invocation->setProperty("name", function);
    invocation->setProperty("params", arguments);
    invocation->setProperty("resultId", promiseId);

    record.events.clear();
    record.post("__juce__invoke", juce::var(invocation));

    // Answered before the call returned: no message loop has run since.
    std::vector<juce::var> answers;
    for (const auto& completion : record.take("__juce__complete"))
        if (static_cast<int>(completion["promiseId"]) == promiseId)
            answers.push_back(completion["result"]);

    if (answers.size() != 1)
    {
        ADD_FAILURE() << function << " was answered " << answers.size() << " times";
        return {};
    }
    return answers.front();
}

//==============================================================================
void EditorTest::setFromHost(const char* parameterId, float plainValue)
{
    auto* parameter = processor.apvts.getParameter(parameterId);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

std::vector<double> EditorTest::bloomProfile()
{
    std::vector<double> gains;
    const auto profile = processor.getBloomProfile();
    for (const auto& g : *profile.getArray())
        gains.push_back(static_cast<double>(g));
    return gains;
}

} // namespace editortest
