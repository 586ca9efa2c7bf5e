#pragma once

// Keys belong to the host: the page has no text entry, and a DAW's shortcuts (space for the
// transport) must keep working while the pointer rests on the plug-in's window.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tondo::webview
{
/** Stops the peer's X window from taking key events, so that X hands a key pressed over it (and
    over the embedded page, which takes none either) on to the host's window around it. Message
    thread only. */
void passKeysThroughToHost(juce::ComponentPeer& peer);
} // namespace tondo::webview
