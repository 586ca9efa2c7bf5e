// A bare Xlib host that keeps Xlib's default error handler, which ends the process with status 1
// on the first X error of any connection in it. Whatever the plug-in's own windows do on the
// framework's display connection, the host must not hear of it:
//
//   tondo_x_error_host <bundle> hide-then-delete <cycles>
//       under a window manager: each cycle maps a new host window, attaches the editor's view to
//       it, hides the window (the window manager drops the frame it put around it), then removes
//       the view and destroys the window, or in every other cycle destroys the window first and
//       removes the view on the next turn. One plug-in instance for all cycles.
//   tondo_x_error_host <bundle> attach
//       on a display without a window manager: the view attached, the page loaded, removed.
//   tondo_x_error_host <bundle> attach-counting
//       the same with a handler of the host's that counts errors: after the editor has been
//       shown, an error of the host's own connection still reaches it, and nothing else does.
//
// Status 0 when every step went through, 1 from Xlib on an X error, 2 when the set-up is not the
// one the mode needs.

#include "Vst3Module.h"
#include "Vst3View.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
int hostErrors = 0;

int countHostError(Display*, XErrorEvent*)
{
    ++hostErrors;
    return 0;
}

bool hasWindowManager(Display* display)
{
    const auto check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const auto status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                           &type, &format, &count, &remaining, &data);
    const bool found = status == Success && data != nullptr && count == 1;
    if (data != nullptr)
        XFree(data);
    return found;
}

enum class Closing
{
    viewFirst,  // removed() and release of the view, then the window destroyed
    windowFirst // the window destroyed with the plug-in's window in it, the view removed a turn later
};

// One showing of the editor in a new host window; false when the view could not be attached.
bool showEditorOnce(Vst3Module& module, HostDisplay& host, bool hideBeforeDelete, Closing closing,
                    int attachedMs)
{
    HostRunLoop loop;
    const auto window = host.create();
    auto* view = attachView(*module.controller, loop, window);
    if (view == nullptr)
    {
        host.destroy(window);
        return false;
    }

    loop.turnFor(attachedMs);
    if (hideBeforeDelete)
    {
        host.hide(window);
        loop.turnFor(60);
    }
    if (closing == Closing::windowFirst)
    {
        host.destroy(window);
        loop.turnFor(20);
    }
    view->removed();
    view->release();
    if (closing == Closing::viewFirst)
        host.destroy(window);
    loop.turnFor(20);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s <bundle> hide-then-delete <cycles> | attach | attach-counting\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = argv[2];

    HostDisplay host;
    if (!host.isOpen())
    {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    const bool windowManager = hasWindowManager(host.connection());
    if (mode == "attach-counting")
        XSetErrorHandler(countHostError);

    Vst3Module module(argv[1]);
    if (!module.isLoaded())
    {
        std::fprintf(stderr, "%s\n", module.error().c_str());
        return 2;
    }

    if (mode == "hide-then-delete" && argc > 3)
    {
        if (!windowManager)
        {
            std::fprintf(stderr, "hide-then-delete needs a window manager\n");
            return 2;
        }
        const int cycles = std::atoi(argv[3]);
        for (int cycle = 0; cycle < cycles; ++cycle)
            if (!showEditorOnce(module, host, true,
                                cycle % 2 == 0 ? Closing::viewFirst : Closing::windowFirst, 150))
            {
                std::fprintf(stderr, "cycle %d: the view was not attached\n", cycle);
                return 2;
            }
        std::printf("%d hide-then-delete cycles, no X error reached the host\n", cycles);
        return 0;
    }

    if (mode == "attach" || mode == "attach-counting")
    {
        if (windowManager)
        {
            std::fprintf(stderr, "attach is meant for a display without a window manager\n");
            return 2;
        }
        if (!showEditorOnce(module, host, false, Closing::viewFirst, 1500))
        {
            std::fprintf(stderr, "the view was not attached\n");
            return 2;
        }
        if (mode == "attach-counting")
        {
            XDestroyWindow(host.connection(), 1); // no window of anyone's: BadWindow on the host's connection
            XSync(host.connection(), False);
            if (hostErrors != 1)
            {
                std::fprintf(stderr, "the host's handler saw %d errors, expected its own one\n", hostErrors);
                return 1;
            }
        }
        std::printf("attached without a window manager, no X error of the module reached the host\n");
        return 0;
    }

    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
