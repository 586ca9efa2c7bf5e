// JSON between the native side and the page.

#include "PageJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tondo::webview::parsePageJson;
using tondo::webview::toPageJson;

namespace
{
// The limit under test is nesting depth: 64 nested arrays parse but 65 do not. Brackets inside a
// string add no depth, so the run of open brackets in the second case still parses. The
// 200000-deep object, the megabyte string, the truncated object and the empty text must all be
// rejected.
TEST(PageJson, TextFromThePageParsesUnlessMalformedOversizedOrTooDeep)
{
    struct Case
    {
        // Input as it would arrive from the page.
        juce::String text;
        // Whether parsePageJson is expected to return a value for this text.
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

    // Only the first 40 characters and the length go into the failure message, so the megabyte
    // case does not flood the output.
    for (const auto& c : cases)
        EXPECT_EQ(parsePageJson(c.text).has_value(), c.parses)
            << c.text.substring(0, 40) << " (" << c.text.length() << " characters)";
}

// JUCE's reader adds up integer and exponent digits without overflow checks; numbers with too
// many of them must still read as the number they are (2^64 + 3 read as 3).
TEST(PageJson, NumbersWithManyDigitsKeepTheirValue)
{
    // Infinite expectations are compared exactly, because a relative tolerance of infinity would
    // accept any value.
    constexpr auto inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* text;
        // A string here means the digits must survive as text. Any other value is the number the
        // parser should produce.
        juce::var expected;
    } cases[] = {
        {"[18446744073709551619]", 18446744073709551619.0},
        {"[-18446744073709551619]", -18446744073709551619.0},
        {"[000000000000000000000000003]", 3},
        {"[100000000000000000000.5e-3]", 1.0e17},
        {"[123456789012345678901234567890E-25]", 12345.678901234567890},
        {"[3e4294967296]", inf},
        {"[-3e4294967296]", -inf},
        {"[3e-4294967296]", 0.0},
        {"[0e99999999999]", 0.0},
        {"[1e00000000000000000003]", 1000.0},
        {"[123e999999999]", inf},
        {"[\"18446744073709551619\"]", "18446744073709551619"},
        {"['3e4294967296 and 18446744073709551619']", "3e4294967296 and 18446744073709551619"},
        {"[\"\\\"18446744073709551619\"]", "\"18446744073709551619"},
        {"[4.5e6]", 4.5e6},
        {"[-7]", -7},
    };

    // Each number sits alone in a one-element array, so its parsed value is at index 0.
    for (const auto& c : cases)
    {
        const auto parsed = parsePageJson(c.text);
        // ASSERT here stops the current test on the first case that fails to parse, before index 0
        // is read.
        ASSERT_TRUE(parsed.has_value()) << c.text;
        const auto& value = (*parsed)[0];
        // Three ways to compare: strings by equality, infinities exactly, finite numbers within
        // 1e-15 of their magnitude. For 1e17 that tolerance is 100, which absorbs rounding in the
        // last bit.
        if (c.expected.isString())
            EXPECT_EQ(value, c.expected) << c.text;
        else if (std::isinf(static_cast<double>(c.expected)))
            EXPECT_EQ(static_cast<double>(value), static_cast<double>(c.expected)) << c.text;
        else
            EXPECT_NEAR(static_cast<double>(value), static_cast<double>(c.expected),
                        std::abs(static_cast<double>(c.expected)) * 1.0e-15)
                << c.text;
    }
}

// NaN, undefined and a native function have no JSON form, so each must be written as null. The
// array beside them is written normally.
TEST(PageJson, ValuesJsonCannotCarryBecomeNull)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("nan", std::numeric_limits<double>::quiet_NaN());
    object->setProperty("undefined", juce::var::undefined());
    object->setProperty("method", juce::var(juce::var::NativeFunction([](const juce::var::NativeFunctionArgs&)
                                                                      { return juce::var(); })));
    object->setProperty("list", juce::Array<juce::var>{1, "two", false});
    const juce::var value(object);

    // Properties appear in the order they were set.
    EXPECT_EQ(toPageJson(value),
              "{\"nan\": null, \"undefined\": null, \"method\": null, \"list\": [1, \"two\", false]}");
}
} // namespace
