// A helper that floods the plug-in while the message thread is busy: what waits for the message
// thread is bounded in bytes, whatever the frames.

#include "HelperFrames.h"
#include "HelperProgramTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace webviewtest;
namespace frames = tondo::webview::frames;

namespace
{
std::set<juce::String> threadsOfThisProcess()
{
    std::set<juce::String> ids;
    for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
        ids.insert(task.getFileName());
    return ids;
}

bool anyStillRunning(const std::set<juce::String>& threads)
{
    const auto now = threadsOfThisProcess();
    return std::any_of(threads.begin(), threads.end(), [&now](const auto& id) { return now.count(id) != 0; });
}

class CountingView final : public juce::WebBrowserComponent
{
public:
    explicit CountingView(const Options& options) : juce::WebBrowserComponent(options) {}
    void pageFinishedLoading(const juce::String&) override { ++loads; }
    int loads = 0;
};

class HelperFlood : public HelperProgramTest
{
protected:
    void TearDown() override
    {
        ::unsetenv("TONDO_FLOOD");
        HelperProgramTest::TearDown();
    }
};

TEST_F(HelperFlood, FramesWaitingForTheMessageThreadAreBoundedInBytes)
{
    const struct
    {
        const char* mode;
        int maxReports;
        int maxLoads;
    } cases[] = {
        // 64 MB of page messages: no more than fit in the budget are kept.
        {"pageMessages", static_cast<int>(frames::maxQueuedBytes / frames::maxPageMessageSize), 0},
        // Frames longer than anything a working helper sends: the stream is broken at the first.
        {"bigFrames", 0, 0},
        // Empty-ish frames count too; the first that does not fit ends the helper.
        {"manyFrames", 0, static_cast<int>(frames::maxQueuedBytes / frames::queuedFrameOverhead)},
    };

    for (const auto& c : cases)
    {
        ::setenv("TONDO_FLOOD", c.mode, 1);
        tondo::webview::setHelperExecutable(juce::File(TONDO_FLOODING_HELPER_PATH));

        const auto threadsBefore = threadsOfThisProcess();

        int reports = 0;
        CountingView view(
            juce::WebBrowserComponent::Options{}.withNativeIntegrationEnabled().withNativeFunction(
                "report",
                [&reports](const juce::Array<juce::var>&, auto complete)
                {
                    ++reports;
                    complete({});
                }));

        // The message thread does nothing until the whole flood has been read: the thread that
        // reads the helper's socket, the one the web view started, ends at the end of the stream
        // (or at a broken one).
        std::set<juce::String> started;
        for (const auto& id : threadsOfThisProcess())
            if (threadsBefore.count(id) == 0)
                started.insert(id);
        // None if it has already gone (a stream broken at once).
        ASSERT_LE(started.size(), 1u) << c.mode;

        const auto giveUp = juce::Time::getMillisecondCounter() + 60000;
        while (anyStillRunning(started) && juce::Time::getMillisecondCounter() < giveUp)
            juce::Thread::sleep(5);
        ASSERT_FALSE(anyStillRunning(started)) << c.mode << ": the flood was never read to its end";

        // Then everything queued for the message thread is handled before this.
        bool drained = false;
        juce::MessageManager::callAsync([&drained] { drained = true; });
        ASSERT_TRUE(pumpUntil([&drained] { return drained; }, 60000)) << c.mode;

        EXPECT_LE(reports, c.maxReports) << c.mode;
        EXPECT_LE(view.loads, c.maxLoads) << c.mode;
        if (c.maxReports > 0)
        {
            EXPECT_GT(reports, 0) << c.mode << ": page messages within the budget still arrive";
        }
    }
}

// A broken stream ends the connection while the helper still runs; it leaves a moment after its
// socket closes, and must not wait as a zombie for the web view to close.
TEST_F(HelperFlood, AHelperThatBreaksItsStreamIsReapedOnceItHasLeft)
{
    ::setenv("TONDO_FLOOD", "brokenStream", 1);
    tondo::webview::setHelperExecutable(juce::File(TONDO_FLOODING_HELPER_PATH));

    juce::WebBrowserComponent view(juce::WebBrowserComponent::Options{}.withNativeIntegrationEnabled());
    std::vector<int> helpers;
    ASSERT_TRUE(pumpUntil(
        [&helpers]
        {
            helpers = descendantsOf(static_cast<int>(::getpid()));
            return helpers.size() == 1;
        },
        10000));

    EXPECT_TRUE(pumpUntil([&] { return !testsupport::readProcess(helpers[0]).has_value(); }, 3000))
        << "the helper is left in state "
        << juce::String::charToString(
               testsupport::readProcess(helpers[0]).value_or(testsupport::ProcessInfo{}).state);
}
} // namespace
