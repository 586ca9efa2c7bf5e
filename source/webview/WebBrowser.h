#pragma once

// The one header the editor includes for its web view, relays and parameter attachments.
//
// JUCE 8 and later ship a web browser component with native integration, relays and web
// parameter attachments; there this header only pulls in JUCE's own (the modules must then be
// built with JUCE_WEB_BROWSER=1). JUCE 7 has none of it, and its Linux web browser can neither
// serve ES modules from memory nor talk to the page, so there the same names are declared here,
// in namespace juce, backed by our own WebKitGTK helper process. JUCE 7's own
// WebBrowserComponent must be compiled out (JUCE_WEB_BROWSER=0) for the names not to clash.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#if JUCE_MAJOR_VERSION >= 8

#if !JUCE_WEB_BROWSER
#error "JUCE 8's web view needs the modules built with JUCE_WEB_BROWSER=1 (cmake/Juce.cmake)"
#endif

#define TONDO_WEBVIEW_IS_JUCE 1

#else

#if JUCE_WEB_BROWSER
#error "tondo's web view replaces JUCE 7's WebBrowserComponent: build JUCE with JUCE_WEB_BROWSER=0"
#endif

#include "WebBrowserComponent.h"
#include "WebControlRelays.h"
#include "WebParameterAttachments.h"

#define TONDO_WEBVIEW_IS_JUCE 0

#endif
