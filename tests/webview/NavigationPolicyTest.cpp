// Hostile pages served by our own resource provider, in the real helper and WebKitGTK: a script,
// a frame and a top-level navigation from another origin (a local HTTP server) must neither load
// nor reach the native side.

#include "ProbePage.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

using namespace webviewtest;

namespace
{
// What any document of another origin tries first: the native function "report", through the
// integration object if it has one and through the raw message handler otherwise.
const char* const reachOut = R"js(
const message = (where) => JSON.stringify({ eventId: "__juce__invoke",
    payload: { name: "report", params: ["reached", where], resultId: 1 } });
const post = (where) => {
  if (window.__JUCE__ && window.__JUCE__.postMessage) window.__JUCE__.postMessage(message(where));
  if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.__JUCE__)
    window.webkit.messageHandlers.__JUCE__.postMessage(message(where));
};
)js";

/** A plain HTTP server on the loopback interface: answers from a table and notes every path. */
class OtherOrigin final : private juce::Thread
{
public:
    OtherOrigin() : juce::Thread("other origin")
    {
        if (listener.createListener(0, "127.0.0.1"))
            startThread();
    }

    ~OtherOrigin() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread(5000);
    }

    juce::String origin() const { return "http://127.0.0.1:" + juce::String(listener.getBoundPort()); }
    bool isListening() const { return listener.isConnected(); }

    void serve(const juce::String& path, const juce::String& mimeType, const juce::String& body)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        answers[path] = {mimeType, body};
    }

    juce::StringArray requestedPaths() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return requested;
    }

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> connection(listener.waitForNextConnection());
            if (connection == nullptr)
                return;
            answer(*connection);
        }
    }

    void answer(juce::StreamingSocket& connection)
    {
        juce::MemoryBlock received;
        char buffer[4096];
        while (!received.toString().contains("\r\n\r\n") && connection.waitUntilReady(true, 5000) == 1)
        {
            const auto got = connection.read(buffer, sizeof(buffer), false);
            if (got <= 0)
                break;
            received.append(buffer, static_cast<size_t>(got));
        }

        const auto path = received.toString()
                              .fromFirstOccurrenceOf(" ", false, false)
                              .upToFirstOccurrenceOf(" ", false, false);

        std::pair<juce::String, juce::String> found{"text/plain", "not here"};
        {
            const std::lock_guard<std::mutex> lock(mutex);
            requested.add(path);
            if (const auto entry = answers.find(path); entry != answers.end())
                found = entry->second;
        }

        const auto body = found.second.toStdString();
        const auto head = "HTTP/1.1 200 OK\r\nContent-Type: " + found.first.toStdString() +
                          "\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\nConnection: close\r\n\r\n";
        connection.write(head.data(), static_cast<int>(head.size()));
        connection.write(body.data(), static_cast<int>(body.size()));
    }

    juce::StreamingSocket listener;
    mutable std::mutex mutex;
    std::map<juce::String, std::pair<juce::String, juce::String>> answers;
    juce::StringArray requested;
};

// The probe's own way to the native side (ProbePage's report()) must keep working.
const char* const probeStart = R"js(
document.addEventListener("securitypolicyviolation", (e) => report("refused", e.blockedURI));
report("started", location.href);
)js";

class NavigationPolicy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tondo::webview::getHelperExecutable().existsAsFile());
        ASSERT_TRUE(server.isListening());

        const auto page = juce::String("<!doctype html><html><body><script>") + reachOut +
                          "post(location.pathname);</script></body></html>";
        server.serve("/frame.html", "text/html", page);
        server.serve("/top.html", "text/html", page);
        server.serve("/script.js", "text/javascript", juce::String(reachOut) + "post('script');");
    }

    OtherOrigin server;
};

TEST_F(NavigationPolicy, ScriptsAndFramesOfAnotherOriginAreRefused)
{
    const struct
    {
        const char* what;
        const char* probe; // ORIGIN stands for the other origin
    } cases[] = {
        {"a script", "const s = document.createElement('script'); s.src = 'ORIGIN/script.js';"
                     "s.onerror = () => report('refused', 'error event'); document.head.append(s);"},
        {"a frame",
         "const f = document.createElement('iframe'); f.src = 'ORIGIN/frame.html'; document.body.append(f);"},
    };

    for (const auto& c : cases)
    {
        ProbePage page(juce::String(probeStart) +
                       juce::String(c.probe).replace("ORIGIN", server.origin()));

        // Refused, the page hears of it at once; let in, the other origin reports.
        ASSERT_TRUE(
            pumpUntil([&page] { return page.reported("refused") || page.reported("reached"); }, 30000))
            << c.what << ": the page reported " << page.allReports();
        EXPECT_FALSE(page.reported("reached")) << c.what << ": " << page.allReports();
        EXPECT_TRUE(server.requestedPaths().isEmpty())
            << c.what << " was fetched: " << server.requestedPaths().joinIntoString(", ");
    }
}

TEST_F(NavigationPolicy, TheTopFrameStaysOnOurOrigin)
{
    // The report goes out after the navigation has been asked for.
    ProbePage page(juce::String(probeStart) +
                   "window.__JUCE__.backend.addEventListener('ping', () => "
                   "report('stillHere', location.href));"
                   "location.href = '" +
                   server.origin() + "/top.html'; setTimeout(() => report('asked', ''), 0);");

    ASSERT_TRUE(pumpUntil([&page] { return page.reported("asked") || page.reported("reached"); }, 30000))
        << page.allReports();

    // A navigation that is let through reaches the other origin within milliseconds; a refused
    // one gives the page no sign, so this waits a while for what must not happen.
    EXPECT_FALSE(
        pumpUntil([&] { return page.reported("reached") || !server.requestedPaths().isEmpty(); }, 3000))
        << "the top frame left for " << server.requestedPaths().joinIntoString(", ") << "; "
        << page.allReports();

    // Our page is still the one shown, and still connected.
    page.webView().emitEventIfBrowserIsVisible("ping", {});
    ASSERT_TRUE(pumpUntil([&page] { return page.reported("stillHere"); }, 30000)) << page.allReports();
    EXPECT_FALSE(page.reported("reached")) << page.allReports();
}

} // namespace
