#include "XErrorTrap.h"

#include <dlfcn.h>

namespace tondo::webview
{
namespace
{
int ignoreError(void*, void*)
{
    return 0;
}
} // namespace

ScopedXErrorTrap::ScopedXErrorTrap()
{
    // JUCE loads libX11 itself at run time; only an already loaded copy is the one in use.
    if (auto* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
    {
        setHandler = reinterpret_cast<SetHandler>(::dlsym(x11, "XSetErrorHandler"));
        ::dlclose(x11);
    }

    if (setHandler != nullptr)
        previous = setHandler(ignoreError);
}

ScopedXErrorTrap::~ScopedXErrorTrap()
{
    if (setHandler != nullptr)
        setHandler(previous);
}

} // namespace tondo::webview
