#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "XErrorFilter.h"

#include <dlfcn.h>

#include <atomic>

namespace tondo::editor
{
namespace
{
using Handler = int (*)(::Display*, XErrorEvent*);
using SetHandler = Handler (*)(Handler);

std::atomic<Handler> replacedHandler{nullptr};

// Runs on whichever thread read the reply that carried the error, inside Xlib: it compares
// pointers and passes the error on, nothing more.
int filterError(::Display* display, XErrorEvent* event)
{
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (display != nullptr && display == windowSystem->getDisplay())
            return 0;

    if (auto replaced = replacedHandler.load())
        return replaced(display, event);
    return 0;
}

// JUCE loads libX11 itself at run time; only an already loaded copy is the one in use.
SetHandler loadedSetHandler()
{
    SetHandler setHandler = nullptr;
    if (auto* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
    {
        setHandler = reinterpret_cast<SetHandler>(::dlsym(x11, "XSetErrorHandler"));
        ::dlclose(x11);
    }
    return setHandler;
}

struct Installation
{
    bool installed = false;

    // When the module is unloaded, the handler it replaced comes back, unless another one has
    // been put in front of the filter since: that one stays.
    ~Installation()
    {
        if (!installed)
            return;
        if (auto setHandler = loadedSetHandler())
        {
            const auto current = setHandler(replacedHandler.load());
            if (current != filterError)
                setHandler(current);
        }
    }
};

Installation installation;
} // namespace

void installXErrorFilter()
{
    if (installation.installed)
        return;

    // Opens JUCE's display, which loads libX11, before the filter looks for it.
    juce::XWindowSystem::getInstance();
    if (auto setHandler = loadedSetHandler())
    {
        replacedHandler = setHandler(filterError);
        installation.installed = true;
    }
}

} // namespace tondo::editor
