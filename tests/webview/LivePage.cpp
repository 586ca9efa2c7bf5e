/*
 * Shows a real web view whose page comes from a resource provider and talks back through native
 * functions. The constructor wires serve() as the provider, "report" and "add" as native
 * functions, and the "gain" relay, which an attachment ties to the processor's parameter. load()
 * sends the view to the resource root, where serve() hands out the page, its script and JUCE's
 * front-end scripts. Each report the page makes is appended to a list, and waitFor() runs the
 * message loop until a report of the asked name appears there.
 */
#include "LivePage.h"

namespace webviewtest
{
namespace
{
// The page itself only loads the module script; everything it tests happens in test.js.
const char* const pageHtml = R"html(<!doctype html>
<html>
<head>
<meta charset="utf-8">
<style>
  html, body { margin: 0; width: 100%; height: 100%; background: #2a6fdb; color: white; font: 32px sans-serif; }
</style>
<script type="module" src="./test.js"></script>
</head>
<body><p>tondo web view</p></body>
</html>
)html";

// The reports run in order and most steps are awaited, so once "ready" arrives, the sum and the
// four fetch statuses have been reported before it.
const char* const pageJs = R"js(import * as Juce from "./js/juce/index.js";

const report = Juce.getNativeFunction("report");
report("started", window.__JUCE__.initialisationData);

const sum = await Juce.getNativeFunction("add")(2, 3);
report("sum", sum);

const statusOf = (url) => fetch(url).then((r) => r.status).catch((e) => "error: " + e);
report("missing", await statusOf("./missing.js"));
report("odd", await statusOf("./odd%20name.txt?q=a/b"));
report("fragment", await statusOf("./test.js#frag"));
report("queryAndFragment", await statusOf("./missing.js?q=1#frag"));

window.__JUCE__.backend.addEventListener("ping", (payload) => report("ping", payload));
window.__JUCE__.backend.addEventListener("liveState", (payload) => {
  document.querySelector("p").textContent = "program " + payload.program;
});

const slider = Juce.getSliderState("gain");
slider.valueChangedEvent.addListener(() => report("gainValue", slider.getScaledValue()));
window.__JUCE__.backend.addEventListener("moveSlider", (normalised) => {
  slider.sliderDragStarted();
  slider.setNormalisedValue(normalised);
  slider.sliderDragEnded();
  report("moved", slider.getScaledValue());
});

report("ready", { properties: slider.properties, value: slider.getScaledValue() });
)js";
} // namespace

juce::String LivePage::pageScript()
{
    return pageJs;
}

LivePage::LivePage(LoggingProcessor& processor) : frontend(juceFrontendDirectory())
{
    const auto options =
        juce::WebBrowserComponent::Options{}
            .withNativeIntegrationEnabled()
            .withResourceProvider([this](const juce::String& path) { return serve(path); })
            .withNativeFunction("report",
                                [this](const juce::Array<juce::var>& args, auto complete)
                                {
                                    // The page always calls report(name, value); the list grows
                                    // for the page's whole life and is never cleared.
                                    received.push_back({args[0].toString(), args[1]});
                                    // Completing with an empty var settles the page's promise for
                                    // this call.
                                    complete({});
                                })
            .withNativeFunction("add", [](const juce::Array<juce::var>& args, auto complete)
                                { complete(static_cast<double>(args[0]) + static_cast<double>(args[1])); })
            .withOptionsFrom(gainRelay);

    // The relay's options are already merged in above, so the attachment can bind it to the
    // parameter once the view exists; the window is then built around the view.
    webView = std::make_unique<juce::WebBrowserComponent>(options);
    gainAttachment = std::make_unique<juce::WebSliderParameterAttachment>(*processor.gain, gainRelay);
    window = std::make_unique<TestWindow>(*webView);
}

LivePage::~LivePage()
{
    // Torn down in the reverse order of construction, so the window and the attachment go before
    // the view and relay they were built on.
    gainAttachment.reset();
    window.reset();
    webView.reset();
}

void LivePage::load()
{
    webView->goToURL(juce::WebBrowserComponent::getResourceProviderRoot());
}

std::optional<juce::var> LivePage::waitFor(const juce::String& what, int timeoutMs)
{
    std::optional<juce::var> found;
    pumpUntil(
        [&]
        {
            // The earliest matching report wins: with several "ping" reports, waitFor("ping")
            // returns the first one's value.
            for (const auto& r : received)
                if (r.what == what)
                {
                    found = r.value;
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found;
}

std::optional<juce::WebBrowserComponent::Resource> LivePage::serve(const juce::String& path)
{
    // Every requested path is noted as given, query included, before it is matched.
    paths.add(path);
    // Only the part before "?" picks the file, so "/test.js?x=1" serves the script.
    const auto file = path.upToFirstOccurrenceOf("?", false, false);

    if (file == "/" || file == "/index.html")
        return textResource(pageHtml, "text/html");
    if (file == "/test.js")
        return textResource(pageJs, "text/javascript");
    if (file.startsWith("/js/juce/") && frontend != juce::File())
    {
        // Only the last path segment is kept, so "/js/juce/index.js" becomes index.js in the
        // front-end directory; the parent check below refuses any name that resolves outside that
        // directory.
        const auto script = frontend.getChildFile(file.fromLastOccurrenceOf("/", false, false));
        if (script.getParentDirectory() == frontend && script.existsAsFile())
            return textResource(script.loadFileAsString(), "text/javascript");
    }
    // Anything else is left unanswered, which is what the page's fetch of ./missing.js runs into.
    return std::nullopt;
}

} // namespace webviewtest
