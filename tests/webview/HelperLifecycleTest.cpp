// The helper process's life: one per web view, gone with it, gone with the host, replaceable
// after a crash, and its absence harmless.

#include "HelperProgramTest.h"
#include "LivePage.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

using namespace webviewtest;

namespace
{
// Bytes that this process has taken from malloc and not given back.
std::size_t bytesAllocated()
{
    const auto info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// While it lives, this process's standard error goes to a file, and so does that of the helpers
// started meanwhile, which inherit it: GTK and WebKit report their failed checks there.
class CapturedErrorOutput
{
public:
    CapturedErrorOutput()
    {
        std::fflush(stderr);
        saved = ::dup(STDERR_FILENO);
        const auto fd =
            ::open(file.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0)
        {
            ::dup2(fd, STDERR_FILENO);
            ::close(fd);
        }
    }

    ~CapturedErrorOutput()
    {
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
    }

    /** The lines written so far that report a failed check. */
    juce::StringArray failedChecks() const
    {
        juce::StringArray lines;
        lines.addLines(file.getFile().loadFileAsString());
        juce::StringArray failed;
        for (const auto& line : lines)
            if (line.contains("CRITICAL") || line.containsIgnoreCase("assertion"))
                failed.add(line);
        return failed;
    }

private:
    juce::TemporaryFile file{".log"};
    int saved = -1;
};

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

// Killed at different moments of its start: launching, loading, showing the page.
TEST_F(HelperLifecycle, AHelperKilledWhileItsWebViewIsOpenIsReapedOnceItHasExited)
{
    for (int cycle = 0; cycle < 15; ++cycle)
    {
        LivePage page(processor);
        page.load();
        ASSERT_TRUE(pumpUntil([] { return LivePage::helpers().size() == 1; }, 10000)) << "cycle " << cycle;
        pumpFor(60 + 16 * cycle);

        const auto helpers = LivePage::helpers();
        ASSERT_EQ(helpers.size(), 1u) << "cycle " << cycle;
        ::kill(helpers[0], SIGKILL);

        // Gone from the process table, not left a zombie until the web view closes.
        EXPECT_TRUE(pumpUntil([&] { return !testsupport::readProcess(helpers[0]).has_value(); }, 1500))
            << "cycle " << cycle << ": the helper is left in state "
            << juce::String::charToString(
                   testsupport::readProcess(helpers[0]).value_or(testsupport::ProcessInfo{}).state);
    }
}

TEST_F(HelperLifecycle, AHelperThatStopsReadingNeverBlocksTheMessageThreadAndIsEndedAsHung)
{
    LivePage page(processor);
    page.load();
    ASSERT_TRUE(page.waitFor("ready").has_value());
    const auto helpers = LivePage::helpers();
    ASSERT_EQ(helpers.size(), 1u);
    pumpFor(200);
    const auto allocatedBefore = bytesAllocated();

    // A stopped helper reads nothing; every emit below must still return at once.
    ::kill(helpers[0], SIGSTOP);
    const juce::String megabyte = juce::String::repeatedString("x", 1024 * 1024);
    for (int i = 0; i < 40; ++i)
        page.view().emitEventIfBrowserIsVisible("ping", megabyte);

    ASSERT_TRUE(pumpUntil([&page] { return page.view().getNumChildComponents() == 0; }, 10000));
    EXPECT_TRUE(pumpUntil([&] { return !isProcessAlive(helpers[0]); }, 5000));

    // What was queued for it is let go with it, not kept while the empty web view stays open.
    pumpFor(200);
    const auto kept = static_cast<double>(bytesAllocated()) - static_cast<double>(allocatedBefore);
    EXPECT_LT(kept, 8.0 * 1024 * 1024) << "bytes still held after the hung helper was ended: " << kept;
}

// Closing lets go of the page's window before it closes the connection, and a host may destroy
// the windows around the page at any time; the helper then has events and timers of its own
// still to run, none of which may touch the widgets that went with the window.
TEST_F(HelperLifecycle, AHelperWhoseWindowIsTakenAwayLeavesWithoutTouchingItsWidgets)
{
    CapturedErrorOutput errors;
    {
        LivePage page(processor);
        page.load();
        ASSERT_TRUE(page.waitFor("ready").has_value());

        auto* embedding = dynamic_cast<juce::XEmbedComponent*>(page.view().getChildComponent(0));
        ASSERT_NE(embedding, nullptr);
        embedding->removeClient();

        // Longer than the helper's poll of its window, with events for the page meanwhile.
        for (int i = 0; i < 40; ++i)
        {
            page.view().emitEventIfBrowserIsVisible("ping", i);
            pumpFor(10);
        }

        // The helper has left: the web view shows its own background.
        EXPECT_TRUE(pumpUntil([&page] { return page.view().getNumChildComponents() == 0; }, 5000));
    }
    EXPECT_TRUE(errors.failedChecks().isEmpty()) << errors.failedChecks().joinIntoString("\n");
}

TEST_F(HelperLifecycle, ThreeHundredClosesOfAPageWithEventsInFlightReportNoFailedChecks)
{
    CapturedErrorOutput errors;
    for (int cycle = 0; cycle < 300; ++cycle)
    {
        LivePage page(processor);
        page.load();

        // Closed while the page loads or once it runs, with events on their way and the helper's
        // poll of its window due at any moment.
        if (cycle % 3 == 0)
        {
            ASSERT_TRUE(page.waitFor("ready").has_value()) << "cycle " << cycle;
        }
        else
        {
            ASSERT_TRUE(pumpUntil([&page] { return page.view().getNumChildComponents() == 1; }, 10000))
                << "cycle " << cycle;
        }
        pumpFor(cycle % 7);
        for (int i = 0; i < 5; ++i)
            page.view().emitEventIfBrowserIsVisible("ping", i);
    }
    pumpFor(300);
    EXPECT_TRUE(errors.failedChecks().isEmpty()) << errors.failedChecks().joinIntoString("\n");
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
