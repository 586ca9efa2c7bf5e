/*
 * Builds a real web view that runs a test's script and collects what it reports. The resource
 * provider serves an HTML page at "/" that loads "/probe.js" as a module, plus the test's extra
 * files. The probe script is prefixed with a report() function that posts an invoke message for
 * the native function "report", whose handler appends (what, detail) pairs to reports in arrival
 * order. The constructor shows the view in a TestWindow and navigates to the provider root, so
 * reports arrive only while the message loop is pumped.
 */
#include "ProbePage.h"

namespace webviewtest
{
namespace
{
// The probe's way to the native side: the integration's message, posted directly, so that a probe
// needs none of JUCE's front-end scripts.
const char* const reportPrelude = R"js(
let nextResult = 100;
const report = (what, detail) => window.__JUCE__.postMessage(JSON.stringify({ eventId: "__juce__invoke",
    payload: { name: "report", params: [what, String(detail)], resultId: nextResult++ } }));
)js";
} // namespace

ProbePage::ProbePage(const juce::String& probeScript, std::map<juce::String, juce::String> otherFiles,
                     RequestHook onRequest)
{
    // Overwrites any "/" or "/probe.js" the caller passed in otherFiles, so the page and its probe
    // always come from this constructor.
    otherFiles["/"] = "<!doctype html><html><head><meta charset=\"utf-8\">"
                      "<script type=\"module\" src=\"./probe.js\"></script></head><body>probe</body></html>";
    // The prelude goes first so report is defined before the probe's own code runs; each call
    // takes the next resultId, starting at 100.
    otherFiles["/probe.js"] = reportPrelude + probeScript;

    const auto options =
        juce::WebBrowserComponent::Options{}
            .withNativeIntegrationEnabled()
            .withResourceProvider(
                [files = std::move(otherFiles), onRequest = std::move(onRequest)](
                    const juce::String& path) -> std::optional<juce::WebBrowserComponent::Resource>
                {
                    // The hook sees every requested path, including ones that will be answered
                    // with nothing.
                    if (onRequest != nullptr)
                        onRequest(path);
                    const auto found = files.find(path);
                    if (found == files.end())
                        return std::nullopt;
                    // Only "/" is served as HTML; every other file, including the test's extra
                    // files, goes out as JavaScript.
                    return textResource(found->second, path == "/" ? "text/html" : "text/javascript");
                })
            .withNativeFunction("report",
                                [this](const juce::Array<juce::var>& args, auto complete)
                                {
                                    // The handler captures this, so reports must outlive the view;
                                    // args[0] and args[1] are the prelude's what and
                                    // String(detail).
                                    reports.emplace_back(args[0].toString(), args[1].toString());
                                    complete({});
                                });

    view = std::make_unique<juce::WebBrowserComponent>(options);
    window = std::make_unique<TestWindow>(*view);
    view->goToURL(juce::WebBrowserComponent::getResourceProviderRoot());
}

ProbePage::~ProbePage()
{
    // The window goes first: it holds the view as non-owned content and clears it in its
    // destructor, so the view must still exist then.
    window.reset();
    view.reset();
}

bool ProbePage::reported(const juce::String& what) const
{
    return detailOf(what).has_value();
}

std::optional<juce::String> ProbePage::detailOf(const juce::String& what) const
{
    // A linear scan where the first match wins; later reports with the same name are never
    // returned.
    for (const auto& [w, detail] : reports)
        if (w == what)
            return detail;
    return std::nullopt;
}

juce::String ProbePage::allReports() const
{
    juce::StringArray lines;
    for (const auto& [what, detail] : reports)
        lines.add(what + " " + detail.substring(0, 200));
    return lines.joinIntoString("; ");
}

} // namespace webviewtest
