// Reaches into JUCE's X11 layer: the events selected for a peer's window can only be changed on
// JUCE's own display connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "HostKeyboard.h"
#include "XErrorTrap.h"

namespace tondo::webview
{
void passKeysThroughToHost(juce::ComponentPeer& peer)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(peer.getNativeHandle()));
    if (display == nullptr || window == 0)
        return;

    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const ScopedXErrorTrap trap;

    XWindowAttributes attributes{};
    if (x11->xGetWindowAttributes(display, window, &attributes) == 0)
        return;

    const long keyEvents = KeyPressMask | KeyReleaseMask;
    if ((attributes.your_event_mask & keyEvents) != 0)
    {
        x11->xSelectInput(display, window, attributes.your_event_mask & ~keyEvents);
        // Any error must arrive while the trap is still up.
        x11->xSync(display, False);
    }
}
} // namespace tondo::webview
