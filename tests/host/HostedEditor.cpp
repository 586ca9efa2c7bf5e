#include "HostedEditor.h"

#include <dlfcn.h>
#include <optional>
#include <set>
#include <unistd.h>

namespace juce
{
// JUCE's own step of its message loop (what runDispatchLoopUntil repeats when modal loops are on).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace hostededitor
{
namespace
{
struct ProcStat
{
    int pid = 0;
    juce::String name;
    char state = '?';
    int parent = 0;
    double cpuSeconds = 0.0;
};

std::optional<ProcStat> readStat(int pid)
{
    const auto text = juce::File("/proc/" + juce::String(pid) + "/stat").loadFileAsString();
    const auto open = text.indexOfChar('(');
    const auto close = text.lastIndexOfChar(')');
    if (open < 0 || close < open)
        return std::nullopt;

    // After the name: state, parent, ..., user time (field 11), system time (field 12).
    const auto fields = juce::StringArray::fromTokens(text.substring(close + 2), " ", "");
    if (fields.size() < 13)
        return std::nullopt;

    ProcStat s;
    s.pid = pid;
    s.name = text.substring(open + 1, close);
    s.state = static_cast<char>(fields[0][0]);
    s.parent = fields[1].getIntValue();
    s.cpuSeconds = (fields[11].getDoubleValue() + fields[12].getDoubleValue()) /
                   static_cast<double>(::sysconf(_SC_CLK_TCK));
    return s;
}

std::vector<ProcStat> allProcesses()
{
    std::vector<ProcStat> result;
    for (const auto& entry :
         juce::RangedDirectoryIterator(juce::File("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto name = entry.getFile().getFileName();
        if (name.containsOnly("0123456789"))
            if (auto s = readStat(name.getIntValue()))
                result.push_back(*s);
    }
    return result;
}

std::vector<int> childrenNamed(const juce::String& name, bool zombies)
{
    const auto self = static_cast<int>(::getpid());
    std::vector<int> result;
    for (const auto& p : allProcesses())
        if (p.parent == self && p.name == name && (p.state == 'Z') == zombies)
            result.push_back(p.pid);
    return result;
}
} // namespace

void ignoreXErrorsAsAHostWould()
{
    using Handler = int (*)(void*, void*);
    using SetHandler = Handler (*)(Handler);

    if (auto* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto setHandler = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler")))
            setHandler([](void*, void*) { return 0; });
}

void runMessageLoop(int milliseconds)
{
    runMessageLoopUntil([] { return false; }, milliseconds);
}

bool runMessageLoopUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    return true;
}

//==============================================================================
EditorWindow::EditorWindow(juce::AudioProcessor& instanceIn) : instance(instanceIn)
{
    editor.reset(instance.createEditorIfNeeded());
    if (editor == nullptr)
        return;

    editor->setTopLeftPosition(0, 0);
    editor->setVisible(true);
    editor->addToDesktop(juce::ComponentPeer::windowHasDropShadow);
    runMessageLoopUntil([this] { return editor->isShowing(); }, 5000);
}

EditorWindow::~EditorWindow()
{
    // As a host closes the plug-in window: the editor goes, the instance stays.
    editor.reset();
}

juce::Rectangle<int> EditorWindow::screenArea() const
{
    return editor != nullptr ? editor->getScreenBounds() : juce::Rectangle<int>();
}

//==============================================================================
bool xdotool(const juce::StringArray& arguments)
{
    juce::StringArray command{"xdotool"};
    command.addArray(arguments);

    juce::ChildProcess process;
    if (!process.start(command))
        return false;
    process.readAllProcessOutput();
    return process.waitForProcessToFinish(20000) && process.getExitCode() == 0;
}

bool drag(const std::vector<juce::Point<int>>& path)
{
    if (path.empty())
        return false;

    // A pause between events, so the page sees each one as a person's move would arrive.
    juce::StringArray arguments{
        "mousemove", juce::String(path.front().x), juce::String(path.front().y), "sleep", "0.1", "mousedown",
        "1"};
    for (size_t i = 1; i < path.size(); ++i)
        arguments.addArray({"sleep", "0.03", "mousemove", juce::String(path[i].x), juce::String(path[i].y)});
    arguments.addArray({"sleep", "0.1", "mouseup", "1"});
    return xdotool(arguments);
}

bool click(juce::Point<int> point)
{
    return xdotool({"mousemove", juce::String(point.x), juce::String(point.y), "sleep", "0.1", "click", "1"});
}

juce::Image screenshot(juce::Rectangle<int> area)
{
    const juce::TemporaryFile file(".png");

    juce::ChildProcess import;
    if (!import.start(juce::StringArray{"import", "-window", "root", file.getFile().getFullPathName()}))
        return {};
    import.readAllProcessOutput();
    if (!import.waitForProcessToFinish(20000))
        return {};

    const auto screen = juce::ImageFileFormat::loadFrom(file.getFile());
    if (!screen.isValid())
        return {};
    return screen.getClippedImage(area.getIntersection(screen.getBounds())).createCopy();
}

juce::Colour meanColour(const juce::Image& image, juce::Rectangle<int> area)
{
    double r = 0.0, g = 0.0, b = 0.0;
    int n = 0;
    const auto clipped = area.getIntersection(image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
            ++n;
        }
    if (n == 0)
        return {};
    return juce::Colour(static_cast<juce::uint8>(r / n + 0.5), static_cast<juce::uint8>(g / n + 0.5),
                        static_cast<juce::uint8>(b / n + 0.5));
}

int distinctColours(const juce::Image& image, int limit)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            colours.insert(image.getPixelAt(x, y).getARGB());
            if (static_cast<int>(colours.size()) >= limit)
                return limit;
        }
    return static_cast<int>(colours.size());
}

//==============================================================================
std::vector<int> childProcessesNamed(const juce::String& name)
{
    return childrenNamed(name, false);
}

std::vector<int> zombieChildrenNamed(const juce::String& name)
{
    return childrenNamed(name, true);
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

double cpuSeconds(int pid)
{
    const auto s = readStat(pid);
    return s.has_value() ? s->cpuSeconds : 0.0;
}

} // namespace hostededitor
