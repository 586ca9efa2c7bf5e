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
    enum class Show
    {
        now,  // shown as soon as it is created
        later // created now, shown by show(): JUCE 7's VST3 wrapper builds the editor in createView
              // and shows it in attached, which a host may call much later
    };

    explicit EditorWindow(juce::AudioProcessor& instance, Show when = Show::now);
    ~EditorWindow();

    bool isOpen() const { return editor != nullptr; }

    /** Puts the editor on the screen (once). */
    void show();

    /** Unmaps or maps the host's window around the plug-in's, without telling the plug-in, as
        Ardour does when its plug-in window is closed and opened again. */
    void setHostWindowMapped(bool mapped);

    /** Gives the host's window the keyboard focus and waits until it has it. */
    bool focusHostWindow();

    /** True while the X input focus is on the host's window itself. */
    bool hostWindowHasKeyboardFocus() const;

    /** Key codes that reached the host's window, in order. */
    const std::vector<int>& keysReceived() const { return keys.codes; }

    /** Where the editor is on the screen. */
    juce::Rectangle<int> screenArea() const;

    /** A point given in the editor's own pixels, on the screen. */
    juce::Point<int> onScreen(int x, int y) const
    {
        return screenArea().getPosition() + juce::Point<int>(x, y);
    }

private:
    /** The X window id of the host's window, as xdotool takes it. */
    juce::String windowId() const;

    juce::AudioProcessor& instance;
    struct KeyRecorder final : juce::KeyListener
    {
        bool keyPressed(const juce::KeyPress& key, juce::Component*) override
        {
            codes.push_back(key.getKeyCode());
            return true;
        }
        std::vector<int> codes;
    };

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    KeyRecorder keys;
};

/** Runs xdotool with these arguments; true when it succeeded. */
bool xdotool(const juce::StringArray& arguments);

/** Runs xdotool with these arguments and gives what it printed; true when it succeeded. */
bool xdotoolOutput(const juce::StringArray& arguments, juce::String& output);

/** A press at one point, moves through the others, and a release at the last. */
bool drag(const std::vector<juce::Point<int>>& path);

/** A click at a point. */
bool click(juce::Point<int> point);

/** A key (xdotool's key name, such as "space") pressed and released on the focused window. */
bool pressKey(const juce::String& keyName);

} // namespace hostededitor
