/*
 * Pins the processor's seventeen parameters as a host sees them: their order, ids, names, ranges,
 * skews, defaults and display texts. The floatRows table lists the thirteen float parameters by
 * host index, and separate tests cover the choice and bool parameters at indices 13 to 16. Values
 * are read both through the host-facing normalised interface and as plain values through the
 * support helpers, so a change on either side of the layout shows here.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// One expected float parameter: its host index, id, display name, range ends, skew and plain
// default.
struct FloatRow
{
    int index;
    const char* id;
    const char* name;
    float start;
    float end;
    float skew;
    float defaultValue;
};

// clang-format off
const FloatRow floatRows[] = {
    {0,  "mix",       "Mix",        0.0f,    1.0f,     1.0f, 0.3f},
    {1,  "decay",     "Decay",      0.1f,    20.0f,    0.3f, 3.0f},
    {2,  "lush",      "Lush",       0.0f,    1.0f,     1.0f, 0.5f},
    {3,  "size",      "Size",       0.3f,    2.0f,     1.0f, 1.0f},
    {4,  "predelay",  "Pre-delay",  0.0f,    250.0f,   0.6f, 18.0f},
    {5,  "width",     "Width",      0.0f,    1.0f,     1.0f, 1.0f},
    {6,  "damp",      "Damping",    1000.0f, 16000.0f, 0.4f, 9000.0f},
    {7,  "sendhp",    "Send HP",    20.0f,   600.0f,   0.4f, 120.0f},
    {8,  "bassdecay", "Bass Decay", 0.3f,    1.0f,     1.0f, 0.85f},
    {9,  "duck",      "Duck",       0.0f,    1.0f,     1.0f, 0.0f},
    {10, "air",       "Air",        0.0f,    1.0f,     1.0f, 0.4f},
    {11, "sweep",     "Sweep",      0.0f,    1.0f,     1.0f, 1.0f},
    {12, "sweepres",  "Sweep Res",  0.0f,    1.0f,     1.0f, 0.35f},
};
// clang-format on

juce::RangedAudioParameter& parameterAt(TondoAudioProcessor& processor, int index)
{
    // Returns the parameter at a host index as a ranged parameter, and records a test failure if
    // that entry is not one.
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[index]);
    EXPECT_NE(parameter, nullptr) << "parameter " << index;
    return *parameter;
}
} // namespace

TEST(ParameterLayout, offersSeventeenParametersWithVersionHintOneAndNoLabelOrCategory)
{
    TondoAudioProcessor processor;
    // ASSERT stops the test on a wrong count, so the loop below never indexes past the list.
    ASSERT_EQ(processor.getParameters().size(), 17);

    for (int i = 0; i < 17; ++i)
    {
        auto& parameter = parameterAt(processor, i);
        // Every parameter must carry version hint 1 and an empty label, and the streamed id names
        // the one that fails.
        EXPECT_EQ(parameter.getVersionHint(), 1) << parameter.getParameterID();
        EXPECT_EQ(parameter.getLabel(), "") << parameter.getParameterID();
        EXPECT_EQ(parameter.getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE(parameter.isAutomatable());
        EXPECT_FALSE(parameter.isMetaParameter());
        EXPECT_FALSE(parameter.isOrientationInverted());
    }
}

TEST(ParameterLayout, floatParametersHaveTheirRangesSkewsAndDefaultsInHostOrder)
{
    TondoAudioProcessor processor;

    for (const auto& row : floatRows)
    {
        // The cast to AudioParameterFloat both checks the type at this index and exposes its range
        // for the checks below.
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*>(processor.getParameters()[row.index]);
        ASSERT_NE(parameter, nullptr) << row.id;
        EXPECT_EQ(parameter->getParameterID(), row.id);
        // 100 characters is long enough that none of these names is shortened.
        EXPECT_EQ(parameter->getName(100), row.name);
        EXPECT_FLOAT_EQ(parameter->range.start, row.start) << row.id;
        EXPECT_FLOAT_EQ(parameter->range.end, row.end) << row.id;
        EXPECT_FLOAT_EQ(parameter->range.skew, row.skew) << row.id;
        // An interval of 0 means the range is continuous, with no snapping to steps.
        EXPECT_EQ(parameter->range.interval, 0.0f) << row.id;
        EXPECT_FALSE(parameter->range.symmetricSkew) << row.id;
        // The tolerance grows with the range end. It is 1e-4 for mix, whose end is 1, and 1.6 for
        // damp, whose end is 16000.
        EXPECT_NEAR(parameter->get(), row.defaultValue, 1e-4f * std::max(1.0f, row.end)) << row.id;
        EXPECT_NEAR(plainValue(processor, row.id), row.defaultValue, 1e-4f * std::max(1.0f, row.end))
            << row.id;
    }
}

TEST(ParameterLayout, choiceAndBoolParametersCloseTheListWithDecayDivLast)
{
    TondoAudioProcessor processor;
    const auto& parameters = processor.getParameters();

    auto* sweeprate = dynamic_cast<juce::AudioParameterChoice*>(parameters[13]);
    ASSERT_NE(sweeprate, nullptr);
    EXPECT_EQ(sweeprate->getParameterID(), "sweeprate");
    EXPECT_EQ(sweeprate->getName(100), "Sweep Rate");
    EXPECT_EQ(sweeprate->choices,
              juce::StringArray({"Off", "1/4", "1/2", "1 bar", "2 bar", "4 bar", "8 bar"}));
    // Index 0, "Off", is the default sweep rate.
    EXPECT_EQ(sweeprate->getIndex(), 0);

    auto* freeze = dynamic_cast<juce::AudioParameterBool*>(parameters[14]);
    ASSERT_NE(freeze, nullptr);
    EXPECT_EQ(freeze->getParameterID(), "freeze");
    EXPECT_EQ(freeze->getName(100), "Freeze");
    EXPECT_FALSE(freeze->get());

    auto* syncDecay = dynamic_cast<juce::AudioParameterBool*>(parameters[15]);
    ASSERT_NE(syncDecay, nullptr);
    EXPECT_EQ(syncDecay->getParameterID(), "syncDecay");
    EXPECT_EQ(syncDecay->getName(100), "Sync Decay");
    EXPECT_FALSE(syncDecay->get());

    auto* decayDiv = dynamic_cast<juce::AudioParameterChoice*>(parameters[16]);
    ASSERT_NE(decayDiv, nullptr);
    EXPECT_EQ(decayDiv->getParameterID(), "decayDiv");
    EXPECT_EQ(decayDiv->getName(100), "Decay Div");
    EXPECT_EQ(decayDiv->choices, juce::StringArray({"1/4", "1/2", "1 bar", "2 bar", "4 bar", "8 bar"}));
    // Index 2 is "1 bar". A choice's plain value is its index, so it reads as 2.0.
    EXPECT_EQ(decayDiv->getIndex(), 2);
    EXPECT_EQ(plainValue(processor, "decayDiv"), 2.0f);
}

TEST(ParameterLayout, skewedRangesPlaceTheMiddleOfTheTravelLowInTheRange)
{
    TondoAudioProcessor processor;

    // For one skewed parameter: the plain value at normalised 0.5, and the normalised position of
    // its default.
    struct Row
    {
        const char* id;
        float plainAtHalf;
        float defaultPosition;
    };
    // JUCE's skew maps normalised p to start + (end - start) * p^(1/skew). For decay, 0.1 + 19.9 *
    // 0.5^(1/0.3) ≈ 0.1 + 19.9 * 0.0992 ≈ 2.074. Its default 3.0 sits at ((3.0 - 0.1) / 19.9)^0.3
    // ≈ 0.561.
    const Row rows[] = {
        {"decay", 2.0743f, 0.5611f},
        {"predelay", 78.745f, 0.2063f},
        {"damp", 3651.65f, 0.7777f},
        {"sendhp", 122.53f, 0.4950f},
    };

    for (const auto& row : rows)
    {
        auto* parameter = processor.apvts.getParameter(row.id);
        // The tolerance is relative to the expected plain value, so it scales from decay's 2 up to
        // damp's 3652.
        EXPECT_NEAR(parameter->convertFrom0to1(0.5f), row.plainAtHalf, row.plainAtHalf * 1e-4f) << row.id;
        EXPECT_NEAR(parameter->getDefaultValue(), row.defaultPosition, 1e-4f) << row.id;
    }
}

TEST(ParameterLayout, boolParametersStoreOneWhenOnAndHostsSeeTheFrameworksTexts)
{
    TondoAudioProcessor processor;

    setPlainValue(processor, "freeze", 1.0f);
    EXPECT_EQ(plainValue(processor, "freeze"), 1.0f);

    auto* freeze = processor.apvts.getParameter("freeze");
    // These texts come from JUCE's bool parameter, not from any text function the processor
    // supplies.
    EXPECT_EQ(freeze->getText(1.0f, 100), "On");
    EXPECT_EQ(freeze->getText(0.0f, 100), "Off");

    auto* mix = processor.apvts.getParameter("mix");
    // The float default is shown with seven decimals, while the choice shows its label for index
    // 2.
    EXPECT_EQ(mix->getText(mix->getDefaultValue(), 100), "0.3000000");
    auto* decayDiv = processor.apvts.getParameter("decayDiv");
    EXPECT_EQ(decayDiv->getText(decayDiv->getDefaultValue(), 100), "1 bar");
}
