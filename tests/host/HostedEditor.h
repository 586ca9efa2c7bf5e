#pragma once

// What the editor's end-to-end tests and figures need besides the host: the plug-in's editor
// shown on the X display, the message loop, synthesised pointer input (xdotool), screenshots
// (ImageMagick's import), and the processes that the editor's web view starts.

#include "MessageLoop.h"
#include "ProcessTable.h"
#include "ScreenCapture.h"
#include "XErrorHandlers.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace hostededitor
{
// From the shared test support. The host's message loop also runs the plug-in's.
using testsupport::childProcessesNamed;
using testsupport::cpuSeconds;
using testsupport::descendantsOf;
using testsupport::distinctColours;
using testsupport::ignoreXErrorsAsAHostWould;
using testsupport::meanColour;
using testsupport::pumpFor;
using testsupport::pumpUntil;
using testsupport::screenshot;
using testsupport::zombieChildrenNamed;

/** The plug-in's editor, as the host shows it: a desktop window at the screen's top left. */
class EditorWindow
{
public:
    explicit EditorWindow(juce::AudioProcessor& instance);
    ~EditorWindow();

    bool isOpen() const { return editor != nullptr; }

    /** Where the editor is on the screen. */
    juce::Rectangle<int> screenArea() const;

    /** A point given in the editor's own pixels, on the screen. */
    juce::Point<int> onScreen(int x, int y) const
    {
        return screenArea().getPosition() + juce::Point<int>(x, y);
    }

private:
    juce::AudioProcessor& instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** Runs xdotool with these arguments; true when it succeeded. */
bool xdotool(const juce::StringArray& arguments);

/** A press at one point, moves through the others, and a release at the last. */
bool drag(const std::vector<juce::Point<int>>& path);

/** A click at a point. */
bool click(juce::Point<int> point);

} // namespace hostededitor
