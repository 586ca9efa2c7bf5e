// Prints figures of the live web view for reports: the time from constructing the component to
// the page's first script running, and the CPU that the helper and WebKit's processes use while
// the page receives an event 24 times a second. Run it under a display (xvfb-run -a).

#include "LivePage.h"

#include <algorithm>
#include <cstdio>

using namespace webviewtest;

namespace
{
// Emits a "liveState" event on each tick whose "program" cycles 1 to 7, then 0, because ticks is
// incremented before the modulo.
class Ticker final : public juce::Timer
{
public:
    explicit Ticker(juce::WebBrowserComponent& v) : view(v) {}
    void timerCallback() override
    {
        // The DynamicObject is reference-counted, and the var built from it takes ownership.
        auto* state = new juce::DynamicObject();
        state->setProperty("program", ++ticks % 8);
        view.emitEventIfBrowserIsVisible("liveState", juce::var(state));
    }
    juce::WebBrowserComponent& view;
    int ticks = 0;
};

void measureCpu(LivePage& page, bool withEvents, double seconds)
{
    const auto helper = LivePage::helpers().front();
    // The helper's descendants, which are WebKit's processes, are measured along with the helper,
    // which is put first in the list.
    auto pids = descendantsOf(helper);
    pids.insert(pids.begin(), helper);

    Ticker ticker(page.view());
    if (withEvents)
        ticker.startTimerHz(24);

    // CPU seconds are sampled before and after; the difference over wall time gives percent of one
    // core, for example 0.5 s over 10 s prints 5.00 %.
    std::vector<double> before;
    for (auto pid : pids)
        before.push_back(testsupport::cpuSeconds(pid));
    pumpFor(static_cast<int>(seconds * 1000.0));
    ticker.stopTimer();

    std::printf("CPU over %.0f s, %s:\n", seconds,
                withEvents ? "event \"liveState\" 24 times a second" : "no events");
    for (size_t i = 0; i < pids.size(); ++i)
        std::printf("  %-22s %5.2f %% of one core\n", testsupport::processName(pids[i]).toRawUTF8(),
                    100.0 * (testsupport::cpuSeconds(pids[i]) - before[i]) / seconds);
    // At 24 Hz over 10 s this should come to about 240.
    if (withEvents)
        std::printf("  (%d events sent)\n", ticker.ticks);
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    tondo::webview::setHelperExecutable(juce::File(TONDO_WEBVIEW_HELPER_PATH));
    installXErrorPrinter();
    if (juceFrontendDirectory() == juce::File())
    {
        std::printf("node_modules/juce-framework-frontend-mirror is missing: run scripts/setup.sh\n");
        return 1;
    }

    LoggingProcessor processor;
    std::vector<double> startMs, closeMs;
    // Seven runs, so the median is the fourth value once sorted.
    for (int run = 0; run < 7; ++run)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto page = std::make_unique<LivePage>(processor);
        page->load();
        if (!page->waitFor("started").has_value())
        {
            std::printf("run %d: the page never started\n", run);
            return 1;
        }
        startMs.push_back(juce::Time::getMillisecondCounterHiRes() - start);
        // Waits for "ready" so the teardown timed next is of a fully loaded page; the result is
        // ignored.
        page->waitFor("ready");

        const auto closeStart = juce::Time::getMillisecondCounterHiRes();
        page.reset();
        closeMs.push_back(juce::Time::getMillisecondCounterHiRes() - closeStart);
    }

    // The series is taken by value, so the raw values print in run order before the local copy is
    // sorted.
    const auto printSeries = [](const char* title, std::vector<double> ms)
    {
        std::printf("%s, ms:", title);
        for (auto v : ms)
            std::printf(" %.0f", v);
        std::sort(ms.begin(), ms.end());
        std::printf("\n  median %.0f ms\n", ms[ms.size() / 2]);
    };
    printSeries("construction to first page script", startMs);
    printSeries("destroying the component (message thread)", closeMs);

    LivePage page(processor);
    page.load();
    if (!page.waitFor("ready").has_value())
        return 1;
    // Lets the page settle for 2 s so its loading does not count towards the idle figure.
    pumpFor(2000);
    // The idle baseline is measured first, then the same page with events, so the two can be
    // compared.
    measureCpu(page, false, 10.0);
    measureCpu(page, true, 10.0);
    return 0;
}
