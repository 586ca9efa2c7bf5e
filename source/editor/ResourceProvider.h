#pragma once

#include "WebBrowser.h"

#include <optional>

// Serves the embedded page and JUCE's front-end scripts to the web view. A request (the path
// under the resource root, beginning with "/", query kept) is answered by its last path
// component alone, so /js/juce/index.js and /index.js are the same file; an empty name is the
// page. Unknown names get nothing. Keeps no state: safe on any thread.
std::optional<juce::WebBrowserComponent::Resource> getResource(const juce::String& url);
