// Prints figures of the editor for reports; not a test. Run it under a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./tondo_editor_figures
// 1. Start-up: the time from asking the processor for its editor to the page's first "getPresets"
//    call and to the page being put on screen once loaded, with the real web view (median of
//    several openings). The editor is built from the
//    editor library here, so the page's calls can be watched on their way in.
// 2. Idle cost: the CPU that our host process and the web view's processes use while the built
//    bundle's editor stands open and nobody touches it, against the same host without an editor.
// 3. Hidden cost: the same while the host's window around the editor is unmapped.

#include "HelperBackend.h"
#include "HostedEditor.h"
#include "PluginHost.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace hostededitor;

namespace
{
// Passes everything on to the web view's own end of the protocol, noting when the page first
// calls "getPresets".
class WatchingClient final : public tondo::webview::BackendClient
{
public:
    WatchingClient(tondo::webview::BackendClient& c, std::optional<juce::uint32>& firstCall,
                   std::optional<juce::uint32>& loaded)
        : client(c), firstGetPresets(firstCall), firstLoaded(loaded)
    {
    }

    void pageMessageReceived(const juce::String& message) override
    {
        if (!firstGetPresets.has_value() && message.contains("__juce__invoke") &&
            juce::JSON::parse(message)["payload"]["name"] == juce::var("getPresets"))
            firstGetPresets = juce::Time::getMillisecondCounter();
        client.pageMessageReceived(message);
    }

    std::optional<juce::WebBrowserComponent::Resource> resourceRequested(const juce::String& path) override
    {
        return client.resourceRequested(path);
    }
    void pageCommitted() override { client.pageCommitted(); }
    void pageLoaded(const juce::String& url) override
    {
        if (!firstLoaded.has_value())
            firstLoaded = juce::Time::getMillisecondCounter();
        client.pageLoaded(url);
    }
    void backendLost() override { client.backendLost(); }
    void viewabilityChanged(bool viewable) override { client.viewabilityChanged(viewable); }

private:
    tondo::webview::BackendClient& client;
    std::optional<juce::uint32>& firstGetPresets;
    std::optional<juce::uint32>& firstLoaded;
};

// Milliseconds from asking for the editor to the page's first "getPresets" call and to the page
// having finished loading, when the web view puts it on screen.
struct StartUp
{
    double getPresets = 0.0, onScreen = 0.0;
};

std::optional<StartUp> startUpOf(TondoAudioProcessor& processor)
{
    std::optional<juce::uint32> firstCall, loaded;
    std::unique_ptr<WatchingClient> watcher;
    tondo::webview::setBackendFactory(
        [&](juce::Component& host, tondo::webview::BackendClient& client,
            const tondo::webview::BackendSettings& settings)
        {
            watcher = std::make_unique<WatchingClient>(client, firstCall, loaded);
            return tondo::webview::makeHelperBackend(host, *watcher, settings);
        });

    const auto start = juce::Time::getMillisecondCounter();
    std::optional<StartUp> result;
    {
        EditorWindow window(processor);
        tondo::webview::setBackendFactory(nullptr);
        if (pumpUntil([&] { return firstCall.has_value() && loaded.has_value(); }, 60000))
            result = StartUp{static_cast<double>(*firstCall - start), static_cast<double>(*loaded - start)};
    }
    pumpUntil([] { return childProcessesNamed("tondo-webview").empty(); }, 10000);
    return result;
}

// CPU seconds of this process and of every process it started, over a stretch of message loop.
struct CpuUse
{
    double host = 0.0, helpers = 0.0;
};

CpuUse cpuOver(int milliseconds)
{
    const auto self = static_cast<int>(::getpid());
    std::map<int, double> before;
    for (auto pid : descendantsOf(self))
        before[pid] = cpuSeconds(pid);
    const auto hostBefore = cpuSeconds(self);

    pumpFor(milliseconds);

    CpuUse use;
    use.host = cpuSeconds(self) - hostBefore;
    for (auto pid : descendantsOf(self))
        use.helpers += cpuSeconds(pid) - (before.count(pid) != 0 ? before[pid] : 0.0);
    return use;
}
} // namespace

int main()
{
    ignoreXErrorsAsAHostWould();
    const juce::ScopedJuceInitialiser_GUI juce;
    tondo::webview::setHelperExecutable(juce::File(TONDO_WEBVIEW_HELPER_PATH));

    // 1. Start-up.
    {
        TondoAudioProcessor processor;
        std::vector<double> getPresets, onScreen;
        for (int i = 0; i < 7; ++i)
            if (const auto times = startUpOf(processor))
            {
                getPresets.push_back(times->getPresets);
                onScreen.push_back(times->onScreen);
            }

        if (getPresets.empty())
        {
            std::printf("start-up: the page never called getPresets\n");
            return 1;
        }
        for (auto* list : {&getPresets, &onScreen})
            std::sort(list->begin(), list->end());
        std::printf("createEditor to the page's first getPresets call: median %.0f ms (min %.0f, max %.0f, "
                    "%zu openings)\n",
                    getPresets[getPresets.size() / 2], getPresets.front(), getPresets.back(), getPresets.size());
        std::printf("createEditor to the page loaded and put on screen: median %.0f ms (min %.0f, max %.0f)\n",
                    onScreen[onScreen.size() / 2], onScreen.front(), onScreen.back());
    }

    // 2. Idle cost, in the built bundle.
    juce::String error;
    const auto instance = PluginHost::load(juce::File(TONDO_VST3_BUNDLE), 48000.0, 512, error);
    if (instance == nullptr)
    {
        std::printf("idle cost: %s\n", error.toRawUTF8());
        return 1;
    }

    constexpr int stretchMs = 10000;
    const auto seconds = stretchMs / 1000.0;
    const auto without = cpuOver(stretchMs);
    {
        EditorWindow window(*instance);
        pumpFor(5000); // the page loads and settles
        const auto with = cpuOver(stretchMs);
        std::printf(
            "idle over %.0f s, in %% of one core: host process %.1f %% without the editor, %.1f %% with it; "
            "web view processes %.1f %%; the open editor costs %.1f %% in all\n",
            seconds, 100.0 * without.host / seconds, 100.0 * with.host / seconds,
            100.0 * with.helpers / seconds, 100.0 * (with.host - without.host + with.helpers) / seconds);

        // 3. Hidden: the host unmaps its window around the editor, as Ardour does on closing its
        // plug-in window, and the editor lives on.
        window.setHostWindowMapped(false);
        pumpFor(3000); // the web view notices and lets its page go
        const auto hidden = cpuOver(stretchMs);
        std::printf("hidden editor over %.0f s, in %% of one core: host process %.1f %%, web view processes "
                    "%.1f %% (open: %.1f %%)\n",
                    seconds, 100.0 * hidden.host / seconds, 100.0 * hidden.helpers / seconds,
                    100.0 * with.helpers / seconds);
        window.setHostWindowMapped(true);
    }
    return 0;
}
