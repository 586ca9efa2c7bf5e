#pragma once

// Screenshots of the X display (ImageMagick's import) and what the tests read from them.

#include <juce_graphics/juce_graphics.h>

namespace testsupport
{
/** The whole X screen, also kept in this PNG file (for a failure message), or an invalid image. */
juce::Image screenshotOfScreen(const juce::File& saveAs);

/** The screen's content in this area, or an invalid image. */
juce::Image screenshot(juce::Rectangle<int> area);

/** The mean colour of an area of an image. */
juce::Colour meanColour(const juce::Image& image, juce::Rectangle<int> area);

/** How many different colours the image holds (at most `limit`, to keep it quick). */
int distinctColours(const juce::Image& image, int limit = 5000);
} // namespace testsupport
