/*
 * Implements the recording page engine. RecordingBackendScope installs a factory that, for each
 * web view made, stores the view's client and settings in a PageRecord and returns a
 * RecordingBackend that writes into that same record. Tests then play the page by posting messages
 * through the stored client, and read what was sent with take. The record must outlive the scope
 * and every backend it made.
 */
#include "RecordingPage.h"

#include <gtest/gtest.h>

namespace testsupport
{
namespace
{
class RecordingBackend final : public tondo::webview::Backend
{
public:
    explicit RecordingBackend(PageRecord& r) : record(r) { ++record.liveBackends; }

    // liveBackends lets a test see an engine torn down, and clearing client makes a later post
    // fail its assertion instead of calling a destroyed client.
    ~RecordingBackend() override
    {
        --record.liveBackends;
        record.client = nullptr;
    }

    void navigate(const juce::String& url) override { record.navigations.add(url); }

    void emitEvent(const juce::String& eventId, const juce::String& jsonPayload) override
    {
        // What the page's JSON.parse would make of it; a parse failure would be a fault of ours.
        juce::var payload, wrapper;
        // Wrapping the payload in brackets lets any JSON value, bare strings and numbers included,
        // parse as a one-element array. An empty payload or several values give the unparsable
        // marker instead.
        if (juce::JSON::parse("[" + jsonPayload + "]", wrapper).wasOk() && wrapper.size() == 1)
            payload = wrapper[0];
        else
            payload = "<unparsable: " + jsonPayload + ">";
        record.events.push_back({eventId, payload});
    }

    void hostResized() override {}

private:
    PageRecord& record;
};
} // namespace

void PageRecord::postRaw(const juce::String& text)
{
    // On failure ASSERT_NE returns from this void function, so a null client is never called.
    ASSERT_NE(client, nullptr) << "the page engine has gone";
    client->pageMessageReceived(text);
}

void PageRecord::post(const juce::String& eventId, const juce::var& payload)
{
    // The var made from this object holds a reference to it, which keeps it alive while it is
    // converted to text.
    auto* message = new juce::DynamicObject();
    message->setProperty("eventId", eventId);
    message->setProperty("payload", payload);
    postRaw(juce::JSON::toString(juce::var(message), true));
}

std::vector<juce::var> PageRecord::take(const juce::String& eventId)
{
    std::vector<juce::var> matching;
    for (const auto& e : events)
        if (e.id == eventId)
            matching.push_back(e.payload);
    // Every event is dropped, matching or not, so a later take sees only events sent after this
    // call.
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
        // Each "}," is tried in turn as the end, shortest first. For {"a": {"b": 1}, "c": 2}, ...
        // the first cut fails to parse and the second returns the whole object. An object that is
        // not followed by "}," is not found.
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
RecordingBackendScope::RecordingBackendScope(PageRecord& record)
{
    // The factory captures record by reference, so the record must outlive every view created
    // while this scope lives.
    tondo::webview::setBackendFactory(
        [&record](juce::Component&, tondo::webview::BackendClient& client,
                  const tondo::webview::BackendSettings& settings) -> std::unique_ptr<tondo::webview::Backend>
        {
            record.client = &client;
            record.settings = settings;
            return std::make_unique<RecordingBackend>(record);
        });
}

RecordingBackendScope::~RecordingBackendScope()
{
    // Clearing the factory stops new views from recording, while backends already made keep
    // writing into their record.
    tondo::webview::setBackendFactory(nullptr);
}
} // namespace testsupport
