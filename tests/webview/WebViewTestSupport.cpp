#include "WebViewTestSupport.h"

#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

namespace webviewtest
{
namespace
{
// JUCE installs an X error handler only in stand-alone applications; without one, Xlib's default
// exits the process. JUCE 7's windows on an X server without a window manager (Xvfb) ask for
// atoms that do not exist there, so tests print X errors instead of dying of them.
int printXError(void*, void* event)
{
    const auto* bytes = static_cast<const unsigned char*>(event);
    // XErrorEvent: int type; Display*; XID resourceid; unsigned long serial; then the codes.
    const auto offset = sizeof(int) + 4 + sizeof(void*) + 2 * sizeof(unsigned long);
    // BadAtom (5) is JUCE asking a server without a window manager for its atoms.
    if (bytes[offset] != 5)
        std::fprintf(stderr, "X error %d (request %d)\n", bytes[offset], bytes[offset + 1]);
    return 0;
}

class RecordingBackend final : public tondo::webview::Backend
{
public:
    explicit RecordingBackend(PageRecord& r) : record(r) { ++record.liveBackends; }
    ~RecordingBackend() override
    {
        --record.liveBackends;
        record.client = nullptr;
    }

    void navigate(const juce::String& url) override { record.navigations.add(url); }

    void emitEvent(const juce::String& eventId, const juce::String& jsonPayload) override
    {
        // What the page's JSON.parse would make of it; a parse failure would be a fault of ours.
        juce::var payload, wrapper;
        if (juce::JSON::parse("[" + jsonPayload + "]", wrapper).wasOk() && wrapper.size() == 1)
            payload = wrapper[0];
        else
            payload = "<unparsable: " + jsonPayload + ">";
        record.events.push_back({eventId, payload});
    }

    void hostResized() override {}

private:
    PageRecord& record;
};

struct ProcStat
{
    int pid = 0;
    juce::String name;
    char state = '?';
    int parent = 0;
};

std::optional<ProcStat> readStat(int pid)
{
    const auto text = juce::File("/proc/" + juce::String(pid) + "/stat").loadFileAsString();
    const auto open = text.indexOfChar('(');
    const auto close = text.lastIndexOfChar(')');
    if (open < 0 || close < open)
        return std::nullopt;

    auto fields = juce::StringArray::fromTokens(text.substring(close + 2), " ", "");
    if (fields.size() < 2)
        return std::nullopt;

    ProcStat s;
    s.pid = pid;
    s.name = text.substring(open + 1, close);
    s.state = static_cast<char>(fields[0][0]);
    s.parent = fields[1].getIntValue();
    return s;
}

std::vector<ProcStat> allProcesses()
{
    std::vector<ProcStat> result;
    for (const auto& entry :
         juce::RangedDirectoryIterator(juce::File("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto name = entry.getFile().getFileName();
        if (!name.containsOnly("0123456789"))
            continue;
        if (auto s = readStat(name.getIntValue()))
            result.push_back(*s);
    }
    return result;
}
} // namespace

void installXErrorPrinter()
{
    using Handler = int (*)(void*, void*);
    if (auto* x11 = ::dlopen("libX11.so.6", RTLD_LAZY))
        if (auto set = reinterpret_cast<Handler (*)(Handler)>(::dlsym(x11, "XSetErrorHandler")))
            set(printXError);
}

RecordingBackendScope::RecordingBackendScope(PageRecord& record)
{
    tondo::webview::setBackendFactory(
        [&record](juce::Component&, tondo::webview::BackendClient& client,
                  const tondo::webview::BackendSettings& settings) -> std::unique_ptr<tondo::webview::Backend>
        {
            record.client = &client;
            record.settings = settings;
            return std::make_unique<RecordingBackend>(record);
        });
}

RecordingBackendScope::~RecordingBackendScope()
{
    tondo::webview::setBackendFactory(nullptr);
}

std::vector<int> childProcessesNamed(const juce::String& name, int parent)
{
    if (parent < 0)
        parent = static_cast<int>(::getpid());

    std::vector<int> result;
    for (const auto& p : allProcesses())
        if (p.parent == parent && p.state != 'Z' && p.name == name)
            result.push_back(p.pid);
    return result;
}

std::vector<int> descendantsOf(int pid)
{
    const auto processes = allProcesses();
    std::vector<int> result;
    std::vector<int> frontier{pid};

    while (!frontier.empty())
    {
        const auto parent = frontier.back();
        frontier.pop_back();
        for (const auto& p : processes)
            if (p.parent == parent && p.state != 'Z')
            {
                result.push_back(p.pid);
                frontier.push_back(p.pid);
            }
    }
    return result;
}

bool isProcessAlive(int pid)
{
    const auto s = readStat(pid);
    return s.has_value() && s->state != 'Z' && s->state != 'X';
}

juce::File juceFrontendDirectory()
{
    const juce::File dir(TONDO_JUCE_FRONTEND_DIR);
    if (dir.getChildFile("index.js").existsAsFile() &&
        dir.getChildFile("check_native_interop.js").existsAsFile())
        return dir;
    return {};
}

} // namespace webviewtest
