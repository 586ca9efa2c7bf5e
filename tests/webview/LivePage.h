#pragma once

// A real web view (tondo-webview helper, WebKitGTK) in a desktop window, showing a small test
// page that imports JUCE's index.js from node_modules and reports what it sees through the
// native function "report".

#include "WebViewTestSupport.h"

namespace webviewtest
{

class LivePage
{
public:
    struct Report
    {
        juce::String what;
        juce::var value;
    };

    /** Builds the web view (with a slider relay "gain" attached to processor.gain) and shows it. */
    explicit LivePage(LoggingProcessor& processor);
    ~LivePage();

    /** Navigates to the resource root. */
    void load();

    /** Runs the message loop until the page reported `what`; returns its value if it did. */
    std::optional<juce::var> waitFor(const juce::String& what, int timeoutMs = 30000);

    /** The helper processes that are children of this process. */
    static std::vector<int> helpers() { return childProcessesNamed("tondo-webview"); }

    juce::WebBrowserComponent& view() { return *webView; }
    const juce::StringArray& requestedPaths() const { return paths; }
    const std::vector<Report>& reports() const { return received; }

    /** The page's source, for reading in a failure message. */
    static juce::String pageScript();

private:
    std::optional<juce::WebBrowserComponent::Resource> serve(const juce::String& path);

    juce::File frontend;
    std::vector<Report> received;
    juce::StringArray paths;

    juce::WebSliderRelay gainRelay{"gain"};
    std::unique_ptr<juce::WebBrowserComponent> webView;
    std::unique_ptr<juce::WebSliderParameterAttachment> gainAttachment;
    std::unique_ptr<TestWindow> window;
};

} // namespace webviewtest
