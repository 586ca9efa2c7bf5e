#pragma once

// JSON as it crosses between the native side and the page.

#include <juce_core/juce_core.h>

#include <optional>

namespace tondo::webview
{

/** JSON text for a value, in a form the page's JSON.parse accepts: whatever JSON cannot carry
    (undefined, methods, objects other than DynamicObject, binary data, non-finite numbers, nesting
    deeper than maxPageJsonDepth, including cycles) becomes null. */
juce::String toPageJson(const juce::var& value);

/** Parses text that came from the page. Nothing for malformed text, text longer than the page
    message limit, or nesting deeper than maxPageJsonDepth (JUCE's parser recurses per level). */
std::optional<juce::var> parsePageJson(const juce::String& text);

constexpr int maxPageJsonDepth = 64;

} // namespace tondo::webview
