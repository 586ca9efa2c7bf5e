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

} // namespace webviewtest
