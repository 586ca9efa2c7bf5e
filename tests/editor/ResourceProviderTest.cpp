// The resource provider: which embedded file, if any, answers a request, and as what type.

#include "EditorTestSupport.h"
#include "ResourceProvider.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace
{
// index.html and tondo.js are expected from TONDO_WEB_DIR, and every other file from
// TONDO_JUCE_FRONTEND_DIR.
juce::File sourceOf(const juce::String& file)
{
    if (file == "index.html" || file == "tondo.js")
        return juce::File(TONDO_WEB_DIR).getChildFile(file);
    return juce::File(TONDO_JUCE_FRONTEND_DIR).getChildFile(file);
}

// Reads the file's exact bytes. If the read fails, the failure is recorded and the bytes of the
// block as left are returned.
std::vector<std::byte> bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    EXPECT_TRUE(file.loadFileAsData(block)) << file.getFullPathName();
    const auto* begin = static_cast<const std::byte*>(block.getData());
    return {begin, begin + block.getSize()};
}

struct Case
{
    const char* request;
    const char* file; // nullptr: nothing is served
    const char* mimeType;
};

// Only the last path component picks the file: a query is ignored, a path ending in a slash or an
// empty request gets index.html, and case counts. The type follows the request's ending, not the
// file's, so /index_js is index.js served as application/octet-stream.
const Case cases[] = {
    {"/", "index.html", "text/html"},
    {"/tondo.js", "tondo.js", "text/javascript"},
    {"/js/juce/index.js", "index.js", "text/javascript"},
    {"/js/juce/check_native_interop.js", "check_native_interop.js", "text/javascript"},
    {"/tondo.js?v=2", "tondo.js", "text/javascript"},
    {"/tondo.js?from=a/b", "tondo.js", "text/javascript"},
    {"/js/juce/", "index.html", "text/html"},
    {"/other/index.html", "index.html", "text/html"},
    {"/index.js", "index.js", "text/javascript"},
    {"/index_js", "index.js", "application/octet-stream"},
    {"/index-js", "index.js", "application/octet-stream"},
    {"/INDEX.HTML", nullptr, nullptr},
    {"/favicon.ico", nullptr, nullptr},
    {"/style.css", nullptr, nullptr},
    {"/js/juce", nullptr, nullptr},
    {"", "index.html", "text/html"},
};

TEST(ResourceProvider, EachRequestIsServedByItsLastPathComponentWithTheTypeOfItsEnding)
{
    for (const auto& c : cases)
    {
        const auto resource = getResource(c.request);
        if (c.file == nullptr)
        {
            EXPECT_FALSE(resource.has_value()) << c.request << " should find nothing";
            continue;
        }

        // An expected file that is not found stops the test here, before resource is dereferenced
        // below.
        ASSERT_TRUE(resource.has_value()) << c.request << " found nothing";
        EXPECT_EQ(resource->mimeType, c.mimeType) << c.request;
        // The file's bytes exactly: nothing converted, and not the generator's trailing zero.
        EXPECT_TRUE(resource->data == bytesOf(sourceOf(c.file))) << c.request << " is not " << c.file;
    }
}

TEST(ResourceProvider, TheWebViewAsksTheEditorsProviderForEveryRequest)
{
    EditorTest test;
    // An editor must be open, because its web view holds the client whose requests reach the
    // provider.
    OpenEditor open(test.processor);
    ASSERT_NE(open.page().client, nullptr);

    // Asked through the page engine's client, as the web view asks it, / must give the same type
    // and bytes as the provider's own answer.
    const auto page = open.page().client->resourceRequested("/");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->mimeType, "text/html");
    EXPECT_TRUE(page->data == bytesOf(sourceOf("index.html")));

    EXPECT_TRUE(open.page().client->resourceRequested("/js/juce/check_native_interop.js").has_value());
    // A request with no file gets no answer at all, not an empty resource.
    EXPECT_FALSE(open.page().client->resourceRequested("/favicon.ico").has_value());
}

} // namespace
