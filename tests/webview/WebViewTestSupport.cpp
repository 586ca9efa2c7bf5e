/*
 * Helpers that find JUCE's npm front-end scripts and turn text into resources a provider can
 * return.
 */
#include "WebViewTestSupport.h"

namespace webviewtest
{

juce::File juceFrontendDirectory()
{
    const juce::File dir(TONDO_JUCE_FRONTEND_DIR);
    if (dir.getChildFile("index.js").existsAsFile() &&
        dir.getChildFile("check_native_interop.js").existsAsFile())
        return dir;
    return {};
}

juce::WebBrowserComponent::Resource textResource(const juce::String& text, const juce::String& mimeType)
{
    juce::WebBrowserComponent::Resource r;
    // Uses the UTF-8 byte count, not the character count, so non-ASCII text is copied whole.
    const auto size = text.getNumBytesAsUTF8();
    r.data.resize(size);
    std::memcpy(r.data.data(), text.toRawUTF8(), size);
    r.mimeType = mimeType;
    return r;
}

} // namespace webviewtest
