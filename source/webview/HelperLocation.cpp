#include "WebViewBackend.h"

#include <dlfcn.h>
#include <mutex>

namespace tondo::webview
{
namespace
{
std::mutex overrideLock;
juce::File& helperOverride()
{
    static juce::File file;
    return file;
}

// The file of the module this code is linked into: the plug-in's .so inside a host, or the
// executable itself in tests and tools.
juce::File thisModule()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&thisModule), &info) != 0 && info.dli_fname != nullptr)
    {
        // The main program may be reported by the name it was started with; only a full path
        // says where it is.
        const auto path = juce::String::fromUTF8(info.dli_fname);
        if (juce::File::isAbsolutePath(path))
            return juce::File(path);
    }
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile);
}
} // namespace

void setHelperExecutable(const juce::File& helper)
{
    std::lock_guard<std::mutex> lock(overrideLock);
    helperOverride() = helper;
}

juce::File getHelperExecutable()
{
    {
        std::lock_guard<std::mutex> lock(overrideLock);
        if (helperOverride() != juce::File())
            return helperOverride();
    }

    // Nothing from the environment: a module inside a host must not start whatever program a
    // variable names. Tests and tools name their helper with setHelperExecutable.
    return thisModule().getSiblingFile("tondo-webview");
}

} // namespace tondo::webview
