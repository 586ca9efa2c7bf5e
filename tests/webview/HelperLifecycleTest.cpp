// The helper process's life: one per web view, gone with it, gone with the host, replaceable
// after a crash, and its absence harmless.

#include "HelperProgramTest.h"
#include "LivePage.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace webviewtest;

namespace
{
class HelperLifecycle : public HelperProgramTest
{
protected:
    void SetUp() override
    {
        ASSERT_NE(juceFrontendDirectory(), juce::File())
            << "JUCE's front-end scripts are missing from " << TONDO_JUCE_FRONTEND_DIR
            << ": run scripts/setup.sh (npm ci) first";
        ASSERT_TRUE(LivePage::helpers().empty()) << "a helper of an earlier test is still running";
    }

    static bool allGone(const std::vector<int>& pids)
    {
        for (auto pid : pids)
            if (isProcessAlive(pid))
                return false;
        return true;
    }

    LoggingProcessor processor;
};

TEST_F(HelperLifecycle, ClosingTheWebViewEndsItsHelperTwentyTimesOver)
{
    std::vector<int> everyHelperAndItsChildren;

    for (int cycle = 0; cycle < 20; ++cycle)
    {
        {
            LivePage page(processor);
            page.load();

            // Half the cycles close as soon as the helper is running, half once the page is up.
            ASSERT_TRUE(pumpUntil([] { return LivePage::helpers().size() == 1; }, 10000))
                << "cycle " << cycle;
            if (cycle % 2 == 0)
            {
                ASSERT_TRUE(page.waitFor("ready").has_value()) << "cycle " << cycle;
            }

            for (auto pid : LivePage::helpers())
            {
                everyHelperAndItsChildren.push_back(pid);
                for (auto child : descendantsOf(pid))
                    everyHelperAndItsChildren.push_back(child);
            }
        }

        // Reaped at once: not even a zombie is left.
        EXPECT_TRUE(childProcessesNamed("tondo-webview").empty()) << "cycle " << cycle;
        EXPECT_TRUE(descendantsOf(static_cast<int>(::getpid())).empty()) << "cycle " << cycle;
    }

    // WebKit's own processes follow their helper out.
    EXPECT_TRUE(pumpUntil([&] { return allGone(everyHelperAndItsChildren); }, 10000));
}

// The embedded window answers every resize with a notice that JUCE turns into a queued message;
// closing the web view while such messages wait must not leave them a dead embedding to run on.
TEST_F(HelperLifecycle, ClosingTheWebViewRightAfterResizingItIsSafe)
{
    for (int cycle = 0; cycle < 10; ++cycle)
    {
        {
            LivePage page(processor);
            page.load();
            ASSERT_TRUE(page.waitFor("ready").has_value()) << "cycle " << cycle;

            for (int step = 0; step < 8; ++step)
            {
                page.view().setSize(300 + 40 * step, 200 + 20 * step);
                pumpFor(5);
            }
        }

        pumpFor(100);
        EXPECT_TRUE(childProcessesNamed("tondo-webview").empty()) << "cycle " << cycle;
    }
}

TEST_F(HelperLifecycle, AHelperThatDiesLeavesAnEmptyComponentAndANewWebViewStartsAfresh)
{
    {
        LivePage page(processor);
        page.load();
        ASSERT_TRUE(page.waitFor("ready").has_value());
        ASSERT_EQ(page.view().getNumChildComponents(), 1);

        const auto helpers = LivePage::helpers();
        ASSERT_EQ(helpers.size(), 1u);
        ::kill(helpers[0], SIGKILL);

        ASSERT_TRUE(pumpUntil([&page] { return page.view().getNumChildComponents() == 0; }, 10000));

        // Still usable, to no effect.
        page.view().emitEventIfBrowserIsVisible("ping", 1);
        page.view().goToURL(juce::WebBrowserComponent::getResourceProviderRoot());
        processor.gain->setValueNotifyingHost(0.5f);
        pumpFor(100);
    }
    EXPECT_TRUE(childProcessesNamed("tondo-webview").empty());

    LivePage again(processor);
    again.load();
    EXPECT_TRUE(again.waitFor("ready").has_value());
}

TEST_F(HelperLifecycle, AHelperThatStopsReadingNeverBlocksTheMessageThreadAndIsEndedAsHung)
{
    LivePage page(processor);
    page.load();
    ASSERT_TRUE(page.waitFor("ready").has_value());
    const auto helpers = LivePage::helpers();
    ASSERT_EQ(helpers.size(), 1u);

    // A stopped helper reads nothing; every emit below must still return at once.
    ::kill(helpers[0], SIGSTOP);
    const juce::String megabyte = juce::String::repeatedString("x", 1024 * 1024);
    for (int i = 0; i < 40; ++i)
        page.view().emitEventIfBrowserIsVisible("ping", megabyte);

    ASSERT_TRUE(pumpUntil([&page] { return page.view().getNumChildComponents() == 0; }, 10000));
    EXPECT_TRUE(pumpUntil([&] { return !isProcessAlive(helpers[0]); }, 5000));
}

TEST_F(HelperLifecycle, AMissingHelperLeavesAnEmptyComponentAndNothingRunning)
{
    tondo::webview::setHelperExecutable(juce::File("/nonexistent/tondo-webview"));

    LivePage page(processor);
    page.load();
    page.view().emitEventIfBrowserIsVisible("ping", 1);
    processor.gain->setValueNotifyingHost(0.5f);
    pumpFor(200);

    EXPECT_EQ(page.view().getNumChildComponents(), 0);
    EXPECT_TRUE(descendantsOf(static_cast<int>(::getpid())).empty());
}

TEST_F(HelperLifecycle, WhenTheHostProcessDiesItsHelperAndWebKitsProcessesGoToo)
{
    juce::ChildProcess host;
    ASSERT_TRUE(host.start(
        juce::StringArray{juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName(),
                          "--orphan-host"}));

    // The stand-in host prints "helper <pid>" once its page is up, or exits if it never is.
    // One byte at a time: a larger read waits for the whole buffer to fill.
    juce::String output;
    char byte = 0;
    while (!output.contains("\n") && host.readProcessOutput(&byte, 1) == 1)
        output += juce::String::charToString(static_cast<juce::juce_wchar>(static_cast<unsigned char>(byte)));

    const auto helperPid = output.fromFirstOccurrenceOf("helper ", false, false).getIntValue();
    ASSERT_GT(helperPid, 0) << "the stand-in host said: " << output;
    ASSERT_TRUE(isProcessAlive(helperPid));

    auto everything = descendantsOf(helperPid);
    everything.push_back(helperPid);
    EXPECT_GE(everything.size(), 3u) << "WebKit's web and network processes should be the helper's children";

    ASSERT_TRUE(host.kill());
    EXPECT_TRUE(pumpUntil([&] { return allGone(everything); }, 10000));
}

} // namespace
