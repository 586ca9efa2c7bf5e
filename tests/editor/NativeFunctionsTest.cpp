// The four native functions, called as the page calls them: through the web view's page protocol,
// each answered once before the call returns.

#include "EditorTestSupport.h"
#include "ParameterIds.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace
{
class NativeFunctions : public ::testing::Test, protected EditorTest
{
protected:
    OpenEditor open{processor};
};

juce::Array<juce::var> args(std::initializer_list<juce::var> values)
{
    return juce::Array<juce::var>(values);
}

juce::var sixteen(const std::function<juce::var(int)>& gain)
{
    juce::Array<juce::var> gains;
    for (int band = 0; band < 16; ++band)
        gains.add(gain(band));
    return gains;
}

const char* const presetNames[] = {"Vocal", "Voices", "Drums", "Synth", "Ambient", "Piano", "Plate", "Glue"};
const float presetMixes[] = {0.25f, 0.3f, 0.22f, 0.42f, 0.55f, 0.28f, 0.35f, 0.18f};

TEST_F(NativeFunctions, GetPresetsAnswersTheProgramNamesAndTheCurrentProgram)
{
    const auto answer = open.call("getPresets");
    ASSERT_TRUE(answer.isObject());

    // Exactly two properties, in this order.
    const auto& properties = answer.getDynamicObject()->getProperties();
    ASSERT_EQ(properties.size(), 2);
    EXPECT_EQ(properties.getName(0).toString(), "names");
    EXPECT_EQ(properties.getName(1).toString(), "current");

    const auto* names = answer["names"].getArray();
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(names->size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ((*names)[i].toString(), presetNames[i]) << "program " << i;
    EXPECT_TRUE(answer["current"].isInt());
    EXPECT_EQ(static_cast<int>(answer["current"]), 0);

    // The host's program, and arguments that the function does not use.
    processor.setCurrentProgram(5);
    EXPECT_EQ(static_cast<int>(open.call("getPresets", args({"x", 3}))["current"]), 5);
}

TEST_F(NativeFunctions, SetPresetTakesItsFirstArgumentAsAnIntAndLeavesTheRangeToTheProcessor)
{
    constexpr int unchanged = -1;
    const struct
    {
        juce::Array<juce::var> arguments;
        int applied;
        const char* what;
    } cases[] = {
        {args({3}), 3, "an int"},
        {args({2.9}), 2, "a fraction, truncated"},
        {args({-0.5}), 0, "a small negative fraction, truncated toward zero"},
        {args({"4"}), 4, "a string with a number"},
        {args({"x"}), 0, "a string without a number"},
        {args({true}), 1, "true"},
        {args({juce::var(juce::Array<juce::var>{1, 2})}), 0, "an array"},
        {args({juce::var(new juce::DynamicObject())}), 0, "an object"},
        {args({juce::var()}), 0, "null"},
        {args({5, 1}), 5, "two arguments"},
        {args({8}), unchanged, "an index past the last program"},
        {args({-1}), unchanged, "a negative index"},
        {args({}), unchanged, "no argument"},
    };

    for (const auto& c : cases)
    {
        // Program 6 with a mix that is no preset's, so an applied preset shows.
        processor.setCurrentProgram(6);
        setFromHost(ParameterIds::mix, 0.99f);

        const auto answer = open.call("setPreset", c.arguments);
        EXPECT_TRUE(answer.isVoid()) << c.what;

        if (c.applied == unchanged)
        {
            EXPECT_EQ(processor.getCurrentProgram(), 6) << c.what;
            EXPECT_FLOAT_EQ(valueOf(ParameterIds::mix), 0.99f) << c.what;
        }
        else
        {
            EXPECT_EQ(processor.getCurrentProgram(), c.applied) << c.what;
            EXPECT_FLOAT_EQ(valueOf(ParameterIds::mix), presetMixes[c.applied]) << c.what;
        }
    }
}

// Numbers an int cannot hold name no program; converting them as they stand is undefined, and
// wrapping them round to 32 bits would turn, say, 2^32 + 3 into program 3.
TEST_F(NativeFunctions, SetPresetIgnoresNumbersBeyondTheRangeOfAnIndex)
{
    constexpr int unchanged = -1;
    const struct
    {
        const char* arguments; // JSON text, as the page sends it
        int applied;
    } cases[] = {
        {"[1e300]", unchanged},
        {"[-1e300]", unchanged},
        {"[1e999]", unchanged}, // JUCE's reader makes this infinite
        {"[3e9]", unchanged},
        {"[4294967299]", unchanged}, // 2^32 + 3
        {"[-4294967293]", unchanged},
        {"[12884901891]", unchanged},          // 3 * 2^32 + 3
        {"[18446744073709551619]", unchanged}, // 2^64 + 3: more digits than JUCE's reader adds up safely
        {"[3e4294967296]", unchanged},         // an exponent that overflows the same way
        {"[\"4294967299\"]", unchanged},
        {"[\"-4294967293\"]", unchanged},
        {"[\"99999999999999999999999\"]", unchanged},
        {"[\"-2147483648\"]", unchanged},
        // What an int holds keeps the conversion it always had.
        {"[2147483647]", unchanged},
        {"[7.999]", 7},
        {"[\"  5 apples\"]", 5},
        {"[\"+4\"]", 4},
        {"[\"-0\"]", 0},
        {"[\"00000000000000000000003\"]", 3},
    };

    for (const auto& c : cases)
    {
        processor.setCurrentProgram(6);
        setFromHost(ParameterIds::mix, 0.99f);

        EXPECT_TRUE(open.callWithArgumentsText("setPreset", c.arguments).isVoid()) << c.arguments;

        if (c.applied == unchanged)
        {
            EXPECT_EQ(processor.getCurrentProgram(), 6) << c.arguments;
            EXPECT_FLOAT_EQ(valueOf(ParameterIds::mix), 0.99f) << c.arguments;
        }
        else
        {
            EXPECT_EQ(processor.getCurrentProgram(), c.applied) << c.arguments;
            EXPECT_FLOAT_EQ(valueOf(ParameterIds::mix), presetMixes[c.applied]) << c.arguments;
        }
    }
}

TEST_F(NativeFunctions, ThePresetChosenOnThePageHasPublishedItsBloomShapeBeforeTheAnswer)
{
    open.call("setPreset", args({3}));

    // "Synth": 0.70 rising in equal steps to 0.95.
    const auto answer = open.call("getBloomProfile");
    const auto* gains = answer.getArray();
    ASSERT_NE(gains, nullptr);
    ASSERT_EQ(gains->size(), 16);
    for (int band = 0; band < 16; ++band)
        EXPECT_NEAR(static_cast<double>((*gains)[band]), 0.7 + 0.25 * band / 15.0, 1.0e-6) << "band " << band;
}

TEST_F(NativeFunctions, ABloomProfileSetByThePageIsAnsweredBackAsTheProcessorStoresIt)
{
    EXPECT_TRUE(open.call("setBloomProfile", args({sixteen(
                                                 [](int band) -> juce::var
                                                 {
                                                     if (band == 1)
                                                         return -1.0;
                                                     if (band == 2)
                                                         return 7;
                                                     return 0.1;
                                                 })}))
                    .isVoid());

    // Clamped to 0..1 and narrowed to single precision; arguments to the getter are ignored. The
    // page sees the gains through JSON text, which JUCE writes with fewer digits than a double has.
    const auto answer = open.call("getBloomProfile", args({"ignored", 1}));
    const auto* gains = answer.getArray();
    ASSERT_NE(gains, nullptr);
    ASSERT_EQ(gains->size(), 16);
    const double expected[] = {0.1, 0.0, 1.0, 0.1, 0.1, 0.1, 0.1, 0.1,
                               0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1};
    for (int band = 0; band < 16; ++band)
        EXPECT_NEAR(static_cast<double>((*gains)[band]), expected[band], 1.0e-7) << "band " << band;

    const auto stored = bloomProfile();
    EXPECT_EQ(stored[0], 0.10000000149011612);
    EXPECT_EQ(stored[1], 0.0);
    EXPECT_EQ(stored[2], 1.0);
}

// Gains beyond what a float holds are clamped while still doubles: narrowing 1e300 to a float
// first is undefined.
TEST_F(NativeFunctions, BloomGainsFromThePageAreClampedBeforeTheyAreNarrowed)
{
    EXPECT_TRUE(open.callWithArgumentsText(
                        "setBloomProfile",
                        R"([[1e300, -1e300, 1e999, -1e999, 3.5e38, "1e400", "0.25", "x", null, [1], 0.5]])")
                    .isVoid());

    const auto stored = bloomProfile();
    const double expected[] = {1.0, 0.0, 1.0, 0.0, 1.0, 1.0, 0.25, 0.0, 0.0, 0.0, 0.5};
    for (size_t band = 0; band < std::size(expected); ++band)
        EXPECT_EQ(stored[band], expected[band]) << "band " << band;
}

TEST_F(NativeFunctions, SetBloomProfileWithoutAnArrayChangesNothingAndIsStillAnswered)
{
    open.call("setBloomProfile", args({sixteen([](int band) { return band / 20.0; })}));
    const auto before = bloomProfile();

    const struct
    {
        juce::Array<juce::var> arguments;
        const char* what;
    } cases[] = {
        {args({}), "no argument"},     {args({0.3}), "a number"},
        {args({"0.3"}), "a string"},   {args({juce::var(new juce::DynamicObject())}), "an object"},
        {args({juce::var()}), "null"},
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE(open.call("setBloomProfile", c.arguments).isVoid()) << c.what;
        EXPECT_EQ(bloomProfile(), before) << c.what;
    }
}

} // namespace
