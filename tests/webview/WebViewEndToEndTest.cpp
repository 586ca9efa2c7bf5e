// The real thing: the tondo-webview helper runs WebKitGTK, the page imports JUCE's own index.js
// from node_modules, and everything travels through the helper's socket and XEmbed window.

#include "LivePage.h"
#include "ScreenCapture.h"

#include <gtest/gtest.h>

#include <thread>

using namespace webviewtest;

namespace
{
class LiveWebView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(juceFrontendDirectory(), juce::File())
            << "JUCE's front-end scripts are missing from " << TONDO_JUCE_FRONTEND_DIR
            << ": run scripts/setup.sh (npm ci) first";
        ASSERT_TRUE(tondo::webview::getHelperExecutable().existsAsFile())
            << "no helper at " << tondo::webview::getHelperExecutable().getFullPathName();
    }

    LoggingProcessor processor;
};

// A pixel of a screenshot of the whole X screen, or nothing.
std::optional<juce::Colour> pixelOfScreen(juce::Point<int> where, const juce::File& saveAs)
{
    const auto image = testsupport::screenshotOfScreen(saveAs);
    if (!image.isValid())
        return std::nullopt;
    return image.getPixelAt(where.x, where.y);
}

TEST_F(LiveWebView, ThePageTalksToTheNativeSideThroughJucesOwnScripts)
{
    LivePage page(processor);
    page.load();

    const auto ready = page.waitFor("ready");
    ASSERT_TRUE(ready.has_value()) << "the page never became ready; it requested: "
                                   << page.requestedPaths().joinIntoString(", ");

    // Initialisation data was there before the page's scripts ran.
    const auto started = page.waitFor("started", 0);
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(juce::JSON::toString((*started)["__juce__sliders"], true), "[\"gain\"]");
    EXPECT_EQ(juce::JSON::toString((*started)["__juce__platform"], true), "[\"linux\"]");
    EXPECT_TRUE((*started)["__juce__functions"].getArray()->contains("add"));

    // A native function's result came back to the awaiting page.
    EXPECT_EQ(static_cast<int>(*page.waitFor("sum", 0)), 5);

    // The module import from memory worked (the page ran at all), unknown resources are 404,
    // and the provider got the path as requested, query and all.
    EXPECT_EQ(static_cast<int>(*page.waitFor("missing", 0)), 404);
    EXPECT_EQ(static_cast<int>(*page.waitFor("odd", 0)), 404);
    EXPECT_TRUE(page.requestedPaths().contains("/js/juce/check_native_interop.js"));
    EXPECT_TRUE(page.requestedPaths().contains("/odd%20name.txt?q=a/b"));

    // A fragment is the page's own business: the provider gets the path and the query without it.
    EXPECT_EQ(static_cast<int>(*page.waitFor("fragment", 0)), 200);
    EXPECT_EQ(static_cast<int>(*page.waitFor("queryAndFragment", 0)), 404);
    EXPECT_TRUE(page.requestedPaths().contains("/missing.js?q=1"));
    for (const auto& path : page.requestedPaths())
        EXPECT_FALSE(path.containsChar('#')) << path;

    // The relay's initial update reached the page's slider state: range and scaled value.
    const auto& properties = (*ready)["properties"];
    EXPECT_DOUBLE_EQ(static_cast<double>(properties["end"]), 10.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(properties["skew"]), 0.5);
    EXPECT_EQ(properties["name"], juce::var("Gain"));
    EXPECT_DOUBLE_EQ(static_cast<double>((*ready)["value"]), 2.0);

    // An emitted event reaches the page's listener.
    page.view().emitEventIfBrowserIsVisible("ping", juce::JSON::parse("{\"n\": 1, \"text\": \"h\\u00e9\"}"));
    const auto ping = page.waitFor("ping");
    ASSERT_TRUE(ping.has_value());
    EXPECT_EQ(static_cast<int>((*ping)["n"]), 1);
    EXPECT_EQ((*ping)["text"].toString(), juce::String::fromUTF8("h\xc3\xa9"));

    // Moving the page's slider state is one host gesture that sets the parameter.
    processor.takeLog();
    page.view().emitEventIfBrowserIsVisible("moveSlider", 0.25);
    ASSERT_TRUE(page.waitFor("moved").has_value());
    ASSERT_TRUE(pumpUntil([this] { return processor.gain->get() != 2.0f; }, 5000));
    const auto expectedScaled = processor.gain->getNormalisableRange().snapToLegalValue(
        processor.gain->getNormalisableRange().convertFrom0to1(0.25f));
    EXPECT_FLOAT_EQ(processor.gain->get(), expectedScaled);
    pumpFor(200);
    const auto log = processor.takeLog();
    ASSERT_EQ(log.size(), 3) << log.joinIntoString(" | ").toStdString();
    EXPECT_EQ(log[0], "begin 0");
    EXPECT_TRUE(log[1].startsWith("set 0 "));
    EXPECT_EQ(log[2], "end 0");

    // A change made by the host on another thread reaches the page.
    std::thread host([this] { processor.gain->setValueNotifyingHost(processor.gain->convertTo0to1(9.0f)); });
    host.join();
    ASSERT_TRUE(pumpUntil(
        [&page]
        {
            for (const auto& r : page.reports())
                if (r.what == "gainValue" && std::abs(static_cast<double>(r.value) - 9.0) < 1.0e-4)
                    return true;
            return false;
        },
        10000));

    // The page is on screen, inside the component.
    pumpFor(500);
    const auto area = page.view().getScreenBounds();
    const auto shot = juce::File::getCurrentWorkingDirectory().getChildFile("webview-end-to-end.png");
    const auto pixel = pixelOfScreen(area.getCentre(), shot);
    ASSERT_TRUE(pixel.has_value()) << "no screenshot (is ImageMagick's import installed?)";
    const auto pageBlue = juce::Colour(0x2a, 0x6f, 0xdb);
    EXPECT_EQ(pixel->getARGB(), pageBlue.getARGB()) << "screenshot kept at " << shot.getFullPathName();

    // Hidden, the page leaves the screen (the window's own background shows); shown, it is back.
    page.view().setVisible(false);
    pumpFor(500);
    const auto hidden = pixelOfScreen(area.getCentre(), shot.getSiblingFile("webview-hidden.png"));
    ASSERT_TRUE(hidden.has_value());
    EXPECT_NE(hidden->getARGB(), pageBlue.getARGB());

    // Showing it again loads the page afresh; it reports ready a second time.
    page.view().setVisible(true);
    ASSERT_TRUE(pumpUntil(
        [&page]
        {
            return std::count_if(page.reports().begin(), page.reports().end(),
                                 [](const auto& r) { return r.what == "ready"; }) == 2;
        },
        30000));
    pumpFor(300);
    const auto shown = pixelOfScreen(area.getCentre(), shot.getSiblingFile("webview-shown-again.png"));
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->getARGB(), pageBlue.getARGB());

    // Resized, the page follows the component's bounds.
    page.view().getTopLevelComponent()->setSize(900, 560);
    pumpFor(700);
    const auto larger = page.view().getScreenBounds();
    ASSERT_GT(larger.getWidth(), 800);
    const auto corner = pixelOfScreen(larger.getBottomRight() - juce::Point<int>(20, 20),
                                      shot.getSiblingFile("webview-resized.png"));
    ASSERT_TRUE(corner.has_value());
    EXPECT_EQ(corner->getARGB(), pageBlue.getARGB());
}

TEST_F(LiveWebView, ThePageComesOnScreenOnlyOnceItHasLoaded)
{
    // A page whose script takes its time, as a page that builds its controls and scales itself
    // does: until it has finished, the window's own background shows, not a blank or half-built
    // page.
    const juce::String html = "<!doctype html><html><head><meta charset='utf-8'><style>html, body { margin: 0; "
                              "height: 100%; background: #2a6fdb; }</style><script type='module' src='/slow.js'>"
                              "</script></head><body></body></html>";
    // Served as a file of its own: the page's security policy allows no inline script.
    const juce::String script = "window.__JUCE__.postMessage(JSON.stringify({eventId: 'phase', payload: 'script'}));"
                                "const until = Date.now() + 4000; while (Date.now() < until) {}";
    bool scriptRunning = false;
    const auto options =
        juce::WebBrowserComponent::Options{}
            .withNativeIntegrationEnabled()
            .withEventListener("phase", [&](juce::var) { scriptRunning = true; })
            .withResourceProvider(
                [&](const juce::String& path) -> std::optional<juce::WebBrowserComponent::Resource>
                {
                    if (path != "/" && path != "/slow.js")
                        return std::nullopt;
                    return path == "/" ? textResource(html, "text/html")
                                       : textResource(script, "text/javascript");
                });

    juce::WebBrowserComponent view(options);
    TestWindow window(view);
    view.goToURL(juce::WebBrowserComponent::getResourceProviderRoot());
    ASSERT_TRUE(pumpUntil([&] { return scriptRunning; }, 30000));

    // While the script runs (it goes on for 4 s; 2 s leave time enough for the message to have
    // come), the screen shows the window's own background or the page's background colour: never
    // the styled page without what its script builds, nor GTK's grey or a white page.
    const auto area = view.getScreenBounds();
    const auto shot = juce::File::getCurrentWorkingDirectory().getChildFile("webview-loading.png");
    const juce::uint32 allowed[] = {juce::Colours::darkgrey.getARGB(), juce::Colour(0xfd, 0xf3, 0xf7).getARGB()};
    const auto scriptEnds = juce::Time::getMillisecondCounter() + 2000;
    int samples = 0;
    while (juce::Time::getMillisecondCounter() < scriptEnds)
    {
        const auto pixel = pixelOfScreen(area.getCentre(), shot);
        if (juce::Time::getMillisecondCounter() >= scriptEnds)
            break;
        ASSERT_TRUE(pixel.has_value());
        ++samples;
        ASSERT_NE(std::find(std::begin(allowed), std::end(allowed), pixel->getARGB()), std::end(allowed))
            << "while the page's script ran: " << pixel->toDisplayString(false) << "; screenshot kept at "
            << shot.getFullPathName();
    }
    EXPECT_GT(samples, 0);

    // Then the page.
    const auto pageBlue = juce::Colour(0x2a, 0x6f, 0xdb).getARGB();
    EXPECT_TRUE(pumpUntil(
        [&]
        {
            const auto pixel = pixelOfScreen(area.getCentre(), shot.getSiblingFile("webview-loaded.png"));
            return pixel.has_value() && pixel->getARGB() == pageBlue;
        },
        30000));
}

} // namespace
