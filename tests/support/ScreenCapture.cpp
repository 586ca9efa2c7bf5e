/*
 * Captures the X screen by running ImageMagick's import into a PNG file and loading that file,
 * then measures images by their mean colour or by how many colours they hold. screenshot takes a
 * full capture into a temporary file and crops it to the requested area.
 */
#include "ScreenCapture.h"

#include <set>

namespace testsupport
{
juce::Image screenshotOfScreen(const juce::File& saveAs)
{
    juce::ChildProcess import;
    if (!import.start(juce::StringArray{"import", "-window", "root", saveAs.getFullPathName()}))
        return {};
    import.readAllProcessOutput();
    // The process output is drained first so import cannot stall on a full pipe, and after 20
    // seconds the capture is given up.
    if (!import.waitForProcessToFinish(20000))
        return {};
    return juce::ImageFileFormat::loadFrom(saveAs);
}

juce::Image screenshot(juce::Rectangle<int> area)
{
    const juce::TemporaryFile file(".png");
    const auto screen = screenshotOfScreen(file.getFile());
    if (!screen.isValid())
        return {};
    // The area is first clipped to the screen, and createCopy gives an image of that area's own
    // pixels instead of a view into the full capture.
    return screen.getClippedImage(area.getIntersection(screen.getBounds())).createCopy();
}

juce::Colour meanColour(const juce::Image& image, juce::Rectangle<int> area)
{
    double r = 0.0, g = 0.0, b = 0.0;
    int n = 0;
    const auto clipped = area.getIntersection(image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
            ++n;
        }
    // An area wholly outside the image returns the default colour. Channels are rounded to the
    // nearest value, so a mean of 127.5 becomes 128.
    if (n == 0)
        return {};
    return juce::Colour(static_cast<juce::uint8>(r / n + 0.5), static_cast<juce::uint8>(g / n + 0.5),
                        static_cast<juce::uint8>(b / n + 0.5));
}

int distinctColours(const juce::Image& image, int limit)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            colours.insert(image.getPixelAt(x, y).getARGB());
            // Counting stops at limit, so a result equal to limit means at least that many.
            // Colours are compared as full ARGB, alpha included.
            if (static_cast<int>(colours.size()) >= limit)
                return limit;
        }
    return static_cast<int>(colours.size());
}
} // namespace testsupport
