#pragma once

// A real web view (tondo-webview helper, WebKitGTK) in a desktop window whose resource provider
// serves one small page that runs a given script as a module, plus whatever the test adds. The
// script reports with report(what, detail), defined before it, which calls the native function
// "report".

#include "WebViewTestSupport.h"

#include <map>

namespace webviewtest
{

class ProbePage
{
public:
    /** Called on the message thread for every request, before it is answered. */
    using RequestHook = std::function<void(const juce::String& path)>;

    explicit ProbePage(const juce::String& probeScript, std::map<juce::String, juce::String> otherFiles = {},
                       RequestHook onRequest = {});
    ~ProbePage();

    bool reported(const juce::String& what) const;

    /** The detail of the first report of `what`, or nothing. */
    std::optional<juce::String> detailOf(const juce::String& what) const;

    /** Every report, for failure messages. */
    juce::String allReports() const;

    juce::WebBrowserComponent& webView() { return *view; }

private:
    std::vector<std::pair<juce::String, juce::String>> reports;
    std::unique_ptr<juce::WebBrowserComponent> view;
    std::unique_ptr<TestWindow> window;
};

} // namespace webviewtest
