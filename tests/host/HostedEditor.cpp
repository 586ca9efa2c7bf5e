#include "HostedEditor.h"

namespace hostededitor
{
//==============================================================================
EditorWindow::EditorWindow(juce::AudioProcessor& instanceIn) : instance(instanceIn)
{
    editor.reset(instance.createEditorIfNeeded());
    if (editor == nullptr)
        return;

    editor->setTopLeftPosition(0, 0);
    editor->setVisible(true);
    editor->addToDesktop(juce::ComponentPeer::windowHasDropShadow);
    pumpUntil([this] { return editor->isShowing(); }, 5000);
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

} // namespace hostededitor
