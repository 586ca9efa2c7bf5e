// JSON between the native side and the page.

#include "PageJson.h"

#include <gtest/gtest.h>

#include <limits>

using tondo::webview::parsePageJson;
using tondo::webview::toPageJson;

namespace
{
TEST(PageJson, TextFromThePageParsesUnlessMalformedOversizedOrTooDeep)
{
    struct Case
    {
        juce::String text;
        bool parses;
    };
    const Case cases[] = {
        {"{\"eventId\": \"a\", \"payload\": [1, {\"b\": \"]]]\"}]}", true},
        {"{\"s\": \"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"}", true},
        {juce::String::repeatedString("[", 64) + juce::String::repeatedString("]", 64), true},
        {juce::String::repeatedString("[", 65) + juce::String::repeatedString("]", 65), false},
        {juce::String::repeatedString("{\"a\":", 200000), false},
        {"{\"a\": \"" + juce::String::repeatedString("x", 1024 * 1024) + "\"}", false},
        {"{\"a\": ", false},
        {"", false},
    };

    for (const auto& c : cases)
        EXPECT_EQ(parsePageJson(c.text).has_value(), c.parses)
            << c.text.substring(0, 40) << " (" << c.text.length() << " characters)";
}

TEST(PageJson, ValuesJsonCannotCarryBecomeNull)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("nan", std::numeric_limits<double>::quiet_NaN());
    object->setProperty("undefined", juce::var::undefined());
    object->setProperty("method", juce::var(juce::var::NativeFunction([](const juce::var::NativeFunctionArgs&)
                                                                      { return juce::var(); })));
    object->setProperty("list", juce::Array<juce::var>{1, "two", false});
    const juce::var value(object);

    EXPECT_EQ(toPageJson(value),
              "{\"nan\": null, \"undefined\": null, \"method\": null, \"list\": [1, \"two\", false]}");
}
} // namespace
