#include "XErrorHandlers.h"

#include <cstdio>
#include <dlfcn.h>

namespace testsupport
{
namespace
{
using Handler = int (*)(void*, void*);

// Xlib is loaded by JUCE at run time, so its setter is looked up the same way.
void setXErrorHandler(Handler handler)
{
    if (auto* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto set = reinterpret_cast<Handler (*)(Handler)>(::dlsym(x11, "XSetErrorHandler")))
            set(handler);
}

int printXError(void*, void* event)
{
    const auto* bytes = static_cast<const unsigned char*>(event);
    // XErrorEvent: int type; Display*; XID resourceid; unsigned long serial; then the codes.
    const auto offset = sizeof(int) + 4 + sizeof(void*) + 2 * sizeof(unsigned long);
    // BadAtom (5) is JUCE asking a server without a window manager for its atoms.
    if (bytes[offset] != 5)
        std::fprintf(stderr, "X error %d (request %d)\n", bytes[offset], bytes[offset + 1]);
    return 0;
}
} // namespace

void installXErrorPrinter()
{
    setXErrorHandler(printXError);
}

void ignoreXErrorsAsAHostWould()
{
    setXErrorHandler([](void*, void*) { return 0; });
}
} // namespace testsupport
