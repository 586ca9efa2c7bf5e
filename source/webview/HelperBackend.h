#pragma once

// The normal page engine: a tondo-webview helper process (WebKitGTK) whose GtkPlug window is
// embedded in the host component with XEmbed. Everything the helper reports is handed to the
// message thread; a helper that is missing or dies leaves the host component empty.

#include "WebViewBackend.h"

namespace tondo::webview
{

/** Starts a helper for this host; nullptr if none could be started. Message thread. */
std::unique_ptr<Backend> makeHelperBackend(juce::Component& host, BackendClient& client,
                                           const BackendSettings& settings);

} // namespace tondo::webview
