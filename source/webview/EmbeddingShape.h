#pragma once

// The embedded page is a native window, so it hides every JUCE component drawn where it lies,
// even one that should be above it (the editor's resizable corner). Such areas are cut out of the
// native window, and the components show and take the pointer there.

#include <juce_gui_extra/juce_gui_extra.h>

namespace tondo::webview
{
/** Gives the embedding's native window the shape of its component without these holes (in the
    component's own logical pixels); an empty list restores the whole rectangle. Message thread
    only. */
void setEmbeddingHoles(juce::XEmbedComponent& embedding, const juce::RectangleList<int>& holes);
} // namespace tondo::webview
