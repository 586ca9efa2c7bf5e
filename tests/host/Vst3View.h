#pragma once

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <atomic>
#include <vector>

// A module's editor view hosted as a bare Xlib host does it: the host's own top-level window on
// its own X connection, a plug frame that offers the host's run loop (file descriptors and
// timers, polled on the calling thread), and the view attached to that window. Uses no JUCE.

struct _XDisplay;

/** The host's run loop, as the VST3 module sees it through the plug frame. */
class HostRunLoop final : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
    HostRunLoop() = default;
    HostRunLoop(const HostRunLoop&) = delete;
    HostRunLoop& operator=(const HostRunLoop&) = delete;

    /** Turns the loop for this long: waits on the registered descriptors and fires the timers. */
    void turnFor(int milliseconds);

    /** True while the module has a descriptor or a timer on the loop. */
    bool hasHandlers() const { return !descriptors.empty() || !timers.empty(); }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    // Owned by the test: counting only, never deleting.
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view,
                                             Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

private:
    struct Descriptor
    {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };
    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        long long periodMs;
        long long dueMs;
    };

    std::vector<Descriptor> descriptors;
    std::vector<Timer> timers;
    std::atomic<Steinberg::uint32> references{1};
};

/** The host's own X connection, and the top-level windows it makes for the view to attach to. */
class HostDisplay
{
public:
    using Window = unsigned long; // an X window id; Xlib stays out of this header
    /** Opens the display that DISPLAY names; isOpen() is false when there is none. */
    HostDisplay();
    ~HostDisplay();
    HostDisplay(const HostDisplay&) = delete;
    HostDisplay& operator=(const HostDisplay&) = delete;

    bool isOpen() const { return display != nullptr; }
    _XDisplay* connection() const { return display; }

    /** Creates and maps a new top-level window and waits until the server has mapped it. */
    Window create();
    /** Unmaps the window, as a host hides its plug-in window, and waits until it is unmapped. */
    void hide(Window window);
    /** Destroys the window. */
    void destroy(Window window);

private:
    void waitFor(Window window, int eventType);
    _XDisplay* display = nullptr;
};

/** Creates the controller's editor view, gives it the frame and attaches it to the window.
    Returns the view (the caller releases it) or nullptr when any step fails. */
Steinberg::IPlugView* attachView(Steinberg::Vst::IEditController& controller, HostRunLoop& frame,
                                 HostDisplay::Window parent);
