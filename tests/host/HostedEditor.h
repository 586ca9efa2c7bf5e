#pragma once

// What the editor's end-to-end tests and figures need besides the host: the plug-in's editor
// shown on the X display, the message loop, synthesised pointer input (xdotool), screenshots
// (ImageMagick's import), and the processes that the editor's web view starts.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace hostededitor
{
/** A host installs its own X error handler; a plain program has Xlib's default, which exits on
    the first error. Without a window manager (as under Xvfb) JUCE asks for properties that only
    a window manager defines; a host ignores such errors. Call once before JUCE's GUI starts. */
void ignoreXErrorsAsAHostWould();

/** Runs the host's message loop (which also runs the plug-in's) for a while. */
void runMessageLoop(int milliseconds);

/** Runs the message loop until the condition holds or the time is up; returns the condition. */
bool runMessageLoopUntil(const std::function<bool()>& condition, int timeoutMs);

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

/** The screen's content in this area, or an invalid image. */
juce::Image screenshot(juce::Rectangle<int> area);

/** The mean colour of an area of an image. */
juce::Colour meanColour(const juce::Image& image, juce::Rectangle<int> area);

/** How many different colours the image holds (at most `limit`, to keep it quick). */
int distinctColours(const juce::Image& image, int limit = 5000);

//==============================================================================
/** Live (not zombie) children of this process with this command name. */
std::vector<int> childProcessesNamed(const juce::String& name);

/** Children of this process with this command name that have exited and were never reaped. */
std::vector<int> zombieChildrenNamed(const juce::String& name);

/** Every live descendant of a process. */
std::vector<int> descendantsOf(int pid);

/** User and system CPU time that a process has used so far, in seconds. */
double cpuSeconds(int pid);

} // namespace hostededitor
