#include "ResourceProvider.h"

#include "BinaryData.h"

#include <cstring>

namespace
{
juce::String mimeTypeFor(const juce::String& fileName)
{
    if (fileName.endsWithIgnoreCase(".html"))
        return "text/html";
    if (fileName.endsWithIgnoreCase(".js"))
        return "text/javascript";
    if (fileName.endsWithIgnoreCase(".css"))
        return "text/css";
    return "application/octet-stream";
}
} // namespace

std::optional<juce::WebBrowserComponent::Resource> getResource(const juce::String& url)
{
    // The query goes first, so a "/" inside it cannot pass for a directory.
    const auto path = url.upToFirstOccurrenceOf("?", false, false);
    auto fileName = path.fromLastOccurrenceOf("/", false, false);
    if (fileName.isEmpty())
        fileName = "index.html";

    // The binary-data generator names each file's resource after the file, with the characters
    // an identifier cannot hold made "_".
    const auto resourceName = fileName.replaceCharacters(".-", "__");

    int size = 0;
    const auto* data = BinaryData::getNamedResource(resourceName.toRawUTF8(), size);
    if (data == nullptr)
        return std::nullopt;

    juce::WebBrowserComponent::Resource resource;
    resource.data.resize(static_cast<size_t>(size));
    std::memcpy(resource.data.data(), data, resource.data.size());
    resource.mimeType = mimeTypeFor(fileName);
    return resource;
}
