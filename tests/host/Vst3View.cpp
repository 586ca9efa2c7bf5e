/*
 * Implements the bare host's editor plumbing: HostRunLoop serves as both the plug frame and the
 * run loop, and turnFor polls the descriptors and timers the module registers on it, on the
 * calling thread. HostDisplay owns its own X connection and makes, hides and destroys top-level
 * windows, blocking until the server reports each map or unmap. attachView creates the
 * controller's editor and embeds it into a window from create(), with the run loop as its frame.
 * Once a view is attached, the module's handlers run only while the test turns the loop.
 */
#include "Vst3View.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

using namespace Steinberg;

namespace
{
// Steady-clock milliseconds, so deadlines and timer due times are unaffected by wall-clock
// changes.
long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Drops every entry that a handler registered: a handler may be registered more than once.
template <typename Entries, typename Handler> void removeEntriesOf(Entries& entries, Handler* handler)
{
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [handler](const auto& e) { return e.handler == handler; }),
                  entries.end());
}
} // namespace

//==============================================================================
tresult PLUGIN_API HostRunLoop::queryInterface(const TUID iid, void** object)
{
    // FUnknown is answered with the IPlugFrame base, so both queries give the same pointer. Each
    // successful query adds a reference, which release only counts back down.
    if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
        addRef();
        *object = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
    {
        addRef();
        *object = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

// Grants whatever size the view asks for by handing it straight back to the view's onSize. The
// host window itself is left as it is.
tresult PLUGIN_API HostRunLoop::resizeView(IPlugView* view, ViewRect* newSize)
{
    return view != nullptr && newSize != nullptr ? view->onSize(newSize) : kInvalidArgument;
}

tresult PLUGIN_API HostRunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr)
        return kInvalidArgument;
    // Repeat registrations are kept as separate entries; unregisterEventHandler drops all of a
    // handler's entries at once.
    descriptors.push_back({handler, fd});
    return kResultOk;
}

tresult PLUGIN_API HostRunLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
    removeEntriesOf(descriptors, handler);
    return kResultOk;
}

tresult PLUGIN_API HostRunLoop::registerTimer(Linux::ITimerHandler* handler,
                                              Linux::TimerInterval milliseconds)
{
    if (handler == nullptr)
        return kInvalidArgument;
    // A zero interval is raised to 1 ms. Without this, a zero period would make the timer due
    // again at once, and turnFor would spin on a zero poll wait. Example: registerTimer(h, 0)
    // first fires about 1 ms later.
    const auto period = std::max<long long>(1, static_cast<long long>(milliseconds));
    // The first firing comes one period after registration, not immediately.
    timers.push_back({handler, period, nowMs() + period});
    return kResultOk;
}

tresult PLUGIN_API HostRunLoop::unregisterTimer(Linux::ITimerHandler* handler)
{
    removeEntriesOf(timers, handler);
    return kResultOk;
}

void HostRunLoop::turnFor(int milliseconds)
{
    const auto end = nowMs() + milliseconds;
    for (;;)
    {
        const auto now = nowMs();
        if (now >= end)
            return;

        // The poll timeout is the time left, cut to the earliest due timer. An overdue timer gives
        // 0, so poll returns at once. Example: 100 ms left and a timer due in 16 ms gives a wait
        // of 16.
        auto wait = end - now;
        for (const auto& timer : timers)
            wait = std::min(wait, std::max(0LL, timer.dueMs - now));

        // Handlers may register and unregister while they run: work on copies, and call each only
        // while it is still registered.
        const auto watched = descriptors;
        // With no descriptors, poll over an empty array still sleeps for the wait, which then
        // serves as the timer sleep.
        std::vector<pollfd> fds;
        for (const auto& d : watched)
            fds.push_back({d.fd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), static_cast<int>(wait));

        for (size_t i = 0; i < fds.size(); ++i)
        {
            // POLLHUP and POLLERR are reported even though only POLLIN was asked for, and they
            // wake the handler too, so it can see a closed descriptor.
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            const auto& d = watched[i];
            // Skips an entry that an earlier callback in this turn unregistered, matching on both
            // handler and descriptor.
            const auto stillThere =
                std::any_of(descriptors.begin(), descriptors.end(),
                            [&d](const Descriptor& e) { return e.handler == d.handler && e.fd == d.fd; });
            if (stillThere)
                d.handler->onFDIsSet(d.fd);
        }

        const auto due = timers;
        for (const auto& timer : due)
        {
            // The clock is read again for each timer, because earlier callbacks in this turn take
            // time.
            if (timer.dueMs > nowMs())
                continue;
            // Looks up the timer by handler in the live list, so one unregistered during this turn
            // is skipped.
            auto at = std::find_if(timers.begin(), timers.end(),
                                   [&timer](const Timer& t) { return t.handler == timer.handler; });
            if (at == timers.end())
                continue;
            // The timer is rescheduled from now before its callback runs. The callback may change
            // the timer list, which would leave the iterator dangling afterwards.
            at->dueMs = nowMs() + at->periodMs;
            timer.handler->onTimer();
        }
    }
}

//==============================================================================
HostDisplay::HostDisplay() : display(XOpenDisplay(nullptr)) {}

HostDisplay::~HostDisplay()
{
    if (display != nullptr)
        XCloseDisplay(display);
}

HostDisplay::Window HostDisplay::create()
{
    const auto screen = DefaultScreen(display);
    const auto window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 1080, 522, 0,
                                            BlackPixel(display, screen), WhitePixel(display, screen));
    // StructureNotifyMask is what makes the server send the MapNotify and UnmapNotify events that
    // waitFor looks for.
    XSelectInput(display, window, StructureNotifyMask);
    XStoreName(display, window, "tondo host");
    XMapWindow(display, window);
    // Returns only once the server has mapped the window, so a view attached next gets a mapped
    // parent.
    waitFor(window, MapNotify);
    return window;
}

void HostDisplay::hide(Window window)
{
    XUnmapWindow(display, window);
    waitFor(window, UnmapNotify);
}

void HostDisplay::destroy(Window window)
{
    XDestroyWindow(display, window);
    // XSync pushes the destroy request to the server before returning.
    XSync(display, False);
}

void HostDisplay::waitFor(Window window, int eventType)
{
    // XSync flushes the preceding request and reads whatever events the server has already queued.
    XSync(display, False);
    // Gives up after 5 seconds without telling the caller whether the event ever arrived.
    const auto deadline = nowMs() + 5000;
    XEvent event;
    while (nowMs() < deadline)
    {
        // XCheckTypedWindowEvent does not block and removes only the matching event; other events
        // stay queued.
        if (XCheckTypedWindowEvent(display, window, eventType, &event))
            return;
        // Sleeps up to 20 ms on the connection's socket, waking early when the server sends
        // something.
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        ::poll(&fd, 1, 20);
    }
}

//==============================================================================
IPlugView* attachView(Vst::IEditController& controller, HostRunLoop& frame, HostDisplay::Window parent)
{
    auto* view = controller.createView(Vst::ViewType::kEditor);
    if (view == nullptr)
        return nullptr;

    // The steps run in order and stop at the first failure. X11 embedding must be supported, and
    // the frame is set before attached so the view can already reach the run loop while attaching.
    // A view that fails any step is released here, so the caller only ever gets a view it must
    // release.
    if (view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue ||
        view->setFrame(&frame) != kResultOk ||
        view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)),
                       kPlatformTypeX11EmbedWindowID) != kResultOk)
    {
        view->release();
        return nullptr;
    }
    return view;
}
