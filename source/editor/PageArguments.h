#pragma once

// Values that the page passes to the native functions, made safe before the processor sees them.
// The page is the least trusted side of the editor: a number from it may be any JSON number, a
// string, or anything else JUCE's JSON reader makes, and none of it may reach a conversion whose
// result is undefined.

#include <juce_core/juce_core.h>

#include <optional>

namespace tondo::editor
{

/** The program index the page means, by juce::var's conversion to int (numbers truncate toward
    zero, a string gives its leading integer, true 1, anything else 0); nothing when the value
    is not a finite number that an int can hold, which names no program either. */
std::optional<int> programIndexFrom(const juce::var& value);

} // namespace tondo::editor
