// A page that does not run the plug-in's events for a while (here: blocked in a synchronous
// request) must not make the helper pile them up without bound.

#include "HelperFrames.h"
#include "ProbePage.h"

#include <gtest/gtest.h>

using namespace webviewtest;
namespace frames = tondo::webview::frames;

namespace
{
const char* const busyProbe = R"js(
let received = 0;
window.__JUCE__.backend.addEventListener("big", () => { ++received; });
window.__JUCE__.backend.addEventListener("count", () => report("received", received));
window.__JUCE__.backend.addEventListener("block", () => {
  const request = new XMLHttpRequest();
  request.open("GET", "./wait", false);
  request.send();
  report("unblocked", request.status);
});
report("ready", "");
)js";

TEST(BusyPage, EventsForAPageThatDoesNotRunThemAreBoundedInBytes)
{
    ASSERT_TRUE(tondo::webview::getHelperExecutable().existsAsFile());

    // 40 events of half a megabyte, sent while the page waits for its request; the request is
    // answered after them.
    constexpr int events = 40;
    const juce::String halfMegabyte = juce::String::repeatedString("x", 512 * 1024);

    juce::WebBrowserComponent* view = nullptr;
    ProbePage page(busyProbe, {},
                   [&view, &halfMegabyte](const juce::String& path)
                   {
                       if (path == "/wait" && view != nullptr)
                           for (int i = 0; i < events; ++i)
                               view->emitEventIfBrowserIsVisible("big", halfMegabyte);
                   });
    view = &page.webView();

    ASSERT_TRUE(pumpUntil([&page] { return page.reported("ready"); }, 30000)) << page.allReports();
    page.webView().emitEventIfBrowserIsVisible("block", {});
    ASSERT_TRUE(pumpUntil([&page] { return page.reported("unblocked"); }, 30000)) << page.allReports();

    // Asked for after the page ran again, so it comes after every event that was kept.
    page.webView().emitEventIfBrowserIsVisible("count", {});
    ASSERT_TRUE(pumpUntil([&page] { return page.reported("received"); }, 30000)) << page.allReports();

    const auto received = page.detailOf("received")->getIntValue();
    EXPECT_GT(received, 0);
    EXPECT_LE(received, static_cast<int>(frames::maxQueuedBytes / (512 * 1024)));
}
} // namespace
