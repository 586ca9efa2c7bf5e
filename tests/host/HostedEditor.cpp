#include "HostedEditor.h"

namespace hostededitor
{
//==============================================================================
EditorWindow::EditorWindow(juce::AudioProcessor& instanceIn, Show when) : instance(instanceIn)
{
    editor.reset(instance.createEditorIfNeeded());
    if (editor == nullptr)
        return;

    editor->addKeyListener(&keys);
    if (when == Show::now)
        show();
}

EditorWindow::~EditorWindow()
{
    // As a host closes the plug-in window: the editor goes, the instance stays.
    if (editor != nullptr)
        editor->removeKeyListener(&keys);
    editor.reset();
}

void EditorWindow::show()
{
    if (editor == nullptr || editor->isOnDesktop())
        return;

    editor->setTopLeftPosition(0, 0);
    editor->setVisible(true);
    editor->addToDesktop(juce::ComponentPeer::windowHasDropShadow);
    pumpUntil([this] { return editor->isShowing(); }, 5000);

    // JUCE's VST3 host hands its keyboard focus on to the plug-in's window whenever its own
    // window gets it (through the embedding component, the editor's only child); a DAW such as Ardour keeps it for its shortcuts. These tests host as a DAW
    // does, so that where keys go is the plug-in's doing.
    for (auto* child : editor->getChildren())
        child->setWantsKeyboardFocus(false);
}

void EditorWindow::setHostWindowMapped(bool mapped)
{
    if (editor == nullptr || editor->getPeer() == nullptr)
        return;

    xdotool({mapped ? "windowmap" : "windowunmap", "--sync", windowId()});
}

bool EditorWindow::hostWindowHasKeyboardFocus() const
{
    if (editor == nullptr || editor->getPeer() == nullptr)
        return false;

    juce::String focused;
    return xdotoolOutput({"getwindowfocus"}, focused) && focused.trim() == windowId();
}

bool EditorWindow::focusHostWindow()
{
    if (editor == nullptr || editor->getPeer() == nullptr)
        return false;

    return xdotool({"windowfocus", "--sync", windowId()}) &&
           pumpUntil([this] { return editor->getPeer()->isFocused(); }, 5000);
}

juce::String EditorWindow::windowId() const
{
    return juce::String(
        static_cast<juce::uint64>(reinterpret_cast<juce::pointer_sized_uint>(editor->getWindowHandle())));
}

juce::Rectangle<int> EditorWindow::screenArea() const
{
    return editor != nullptr ? editor->getScreenBounds() : juce::Rectangle<int>();
}

//==============================================================================
bool xdotoolOutput(const juce::StringArray& arguments, juce::String& output)
{
    juce::StringArray command{"xdotool"};
    command.addArray(arguments);

    juce::ChildProcess process;
    if (!process.start(command))
        return false;
    output = process.readAllProcessOutput();
    return process.waitForProcessToFinish(20000) && process.getExitCode() == 0;
}

bool xdotool(const juce::StringArray& arguments)
{
    juce::String output;
    return xdotoolOutput(arguments, output);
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

bool pressKey(const juce::String& keyName)
{
    return xdotool({"key", keyName});
}

} // namespace hostededitor
