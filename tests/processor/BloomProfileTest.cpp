/*
 * Tests the processor's bloom profile interface: setBloomProfile takes a juce::var array of
 * per-band gains, getBloomProfile returns sixteen doubles, and each accepted call publishes by
 * flipping the active row index that the probe exposes. Most tests first publish a known ramp
 * through the probe, so bands a call leaves alone can be told apart from bands it wrote. The
 * revision test runs its actions in order on one processor, so each row starts from the state the
 * rows before it left.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
// Wrapping the list in a juce::Array makes the var an array even when empty; arrayOf({}) is an
// empty array, not a void var.
juce::var arrayOf(std::initializer_list<juce::var> elements)
{
    return juce::Array<juce::var>(elements);
}

// Fails the test unless the result is a sixteen-element array of doubles; the std::min bound keeps
// a short array from being read past its end, and any missing bands stay zero.
BloomProfile profileOf(const juce::var& value)
{
    BloomProfile profile{};
    EXPECT_TRUE(value.isArray());
    EXPECT_EQ(value.size(), 16);
    for (int band = 0; band < std::min(value.size(), 16); ++band)
    {
        EXPECT_TRUE(value[band].isDouble()) << band;
        // Narrowing back to float is exact because getBloomProfile hands out stored floats widened
        // to double, which the next test checks.
        profile[static_cast<size_t>(band)] = static_cast<float>(static_cast<double>(value[band]));
    }
    return profile;
}

// Every band gets a distinct, exactly representable value, from 0.5 at band 0 up to 0.5 + 15/64 =
// 0.734375 at band 15, so an overwritten band always differs from an untouched one.
BloomProfile rampProfile()
{
    BloomProfile profile;
    for (int band = 0; band < 16; ++band)
        profile[static_cast<size_t>(band)] = 0.5f + band / 64.0f;
    return profile;
}
} // namespace

TEST(BloomProfile, aNewProcessorGivesSixteenOnes)
{
    TondoAudioProcessor processor;
    EXPECT_EQ(profileOf(processor.getBloomProfile()), flatProfile(1.0f));
}

TEST(BloomProfile, gainsReadBackAsTheStoredFloatWidenedToDouble)
{
    TondoAudioProcessor processor;
    juce::Array<juce::var> tenths;
    for (int band = 0; band < 16; ++band)
        tenths.add(0.1);
    processor.setBloomProfile(tenths);

    const auto result = processor.getBloomProfile();
    for (int band = 0; band < 16; ++band)
        EXPECT_EQ(static_cast<double>(result[band]), 0.10000000149011612) << band;
}

TEST(BloomProfile, setBloomProfileReplacesTheLowestBandsWithClampedElements)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Row
    {
        const char* name;
        juce::var gains;
        std::vector<float> expectedLowBands; // bands past these keep the ramp's values
    };
    // Each element is clamped to 0..1, and anything that does not read as a number becomes 0:
    // "loud", void, a nested array and NaN all give 0, while true gives 1; the empty array writes
    // no band but still publishes.
    const Row rows[] = {
        {"empty array", arrayOf({}), {}},
        {"three numbers, clamped", arrayOf({0.2, -1.0, 7.0}), {0.2f, 0.0f, 1.0f}},
        {"ints and bools", arrayOf({1, 0, true}), {1.0f, 0.0f, 1.0f}},
        {"numeric string", arrayOf({juce::String("0.75")}), {0.75f}},
        {"text that is no number", arrayOf({juce::String("loud")}), {0.0f}},
        {"void and nested array", arrayOf({juce::var(), arrayOf({0.5})}), {0.0f, 0.0f}},
        {"infinities", arrayOf({inf, -inf}), {1.0f, 0.0f}},
        {"not a number", arrayOf({static_cast<double>(nan)}), {0.0f}},
    };

    for (const auto& row : rows)
    {
        TondoAudioProcessor processor;
        TondoAudioProcessorProbe::publishBloomProfile(processor, rampProfile());
        const int rowBefore = TondoAudioProcessorProbe::activeBloom(processor);

        processor.setBloomProfile(row.gains);

        BloomProfile expected = rampProfile();
        for (size_t band = 0; band < row.expectedLowBands.size(); ++band)
            expected[band] = row.expectedLowBands[band];
        EXPECT_EQ(profileOf(processor.getBloomProfile()), expected) << row.name;
        // The active row must change after every row, even the empty array, which is how a
        // publication is detected.
        EXPECT_NE(TondoAudioProcessorProbe::activeBloom(processor), rowBefore) << row.name << " publishes";
    }
}

TEST(BloomProfile, anArrayLongerThanSixteenFillsEveryBandFromItsStart)
{
    TondoAudioProcessor processor;
    juce::Array<juce::var> gains;
    for (int i = 0; i < 20; ++i)
        gains.add(i / 20.0);
    processor.setBloomProfile(gains);

    const BloomProfile profile = profileOf(processor.getBloomProfile());
    // Band b gets b/20 narrowed to float, so elements 16 to 19 are dropped rather than shifting
    // the bands.
    for (int band = 0; band < 16; ++band)
        EXPECT_EQ(profile[static_cast<size_t>(band)], static_cast<float>(band / 20.0)) << band;
}

TEST(BloomProfile, anythingButAnArrayIsIgnoredWithoutPublishing)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty("0", 0.1);
    // A DynamicObject with a property named "0" is still not an array, and neither is a
    // comma-separated string, so none of these rows may publish.
    const juce::var rows[] = {juce::var(0.5), juce::var("0.1,0.2"), juce::var(object.release()), juce::var(),
                              juce::var(true)};

    for (const auto& gains : rows)
    {
        TondoAudioProcessor processor;
        TondoAudioProcessorProbe::publishBloomProfile(processor, rampProfile());
        const int rowBefore = TondoAudioProcessorProbe::activeBloom(processor);

        processor.setBloomProfile(gains);

        EXPECT_EQ(profileOf(processor.getBloomProfile()), rampProfile()) << gains.toString();
        EXPECT_EQ(TondoAudioProcessorProbe::activeBloom(processor), rowBefore) << gains.toString();
    }
}

TEST(BloomProfile, twoPublicationsFlipTheRowTwiceAndTheSecondReachesTheAudio)
{
    TondoAudioProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    const int rowBefore = TondoAudioProcessorProbe::activeBloom(processor);

    processor.setBloomProfile(arrayOf({0.1}));
    processor.setBloomProfile(arrayOf({0.9}));

    // Two publications flip the row twice and land back on the starting index, yet the next block
    // still picks up 0.9 on both channels, so the audio reads the latest publication, not the
    // first.
    EXPECT_EQ(TondoAudioProcessorProbe::activeBloom(processor), rowBefore);
    processSilence(processor);
    EXPECT_EQ(TondoAudioProcessorProbe::engine(processor).bloomL.gainTarget[0], 0.9f);
    EXPECT_EQ(TondoAudioProcessorProbe::engine(processor).bloomR.gainTarget[0], 0.9f);
}

TEST(BloomProfile, theInactiveRowIsTheScratchRowOfTheNextPublication)
{
    TondoAudioProcessor processor;
    TondoAudioProcessorProbe::publishBloomProfile(processor, flatProfile(0.25f));
    const int active = TondoAudioProcessorProbe::activeBloom(processor);

    EXPECT_EQ(TondoAudioProcessorProbe::bloomRow(processor, active), flatProfile(0.25f));
    // After one publication from a new processor, only the row not being read was written; the
    // other row still holds the initial ones.
    EXPECT_EQ(TondoAudioProcessorProbe::bloomRow(processor, 1 - active), flatProfile(1.0f));
}

TEST(BloomProfile, theRevisionMovesWithEveryPublicationAndWithNothingElse)
{
    TondoAudioProcessor processor;
    processor.setCurrentProgram(6);
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);

    struct Row
    {
        const char* name;
        std::function<void()> action;
        bool publishes;
    };
    // A publication bumps the revision even when its content is identical or the program is
    // already current; rejected inputs, program 8, a non-state block, reads, saves and processing
    // leave it alone. The restore replays the state saved after program 6.
    const Row rows[] = {
        {"the page's profile",
         [&] {
             processor.setBloomProfile(arrayOf({0.2, 0.4}));
         },
         true},
        {"the same profile again",
         [&] {
             processor.setBloomProfile(arrayOf({0.2, 0.4}));
         },
         true},
        {"an empty array", [&] { processor.setBloomProfile(arrayOf({})); }, true},
        {"the current program chosen again", [&] { processor.setCurrentProgram(6); }, true},
        {"another program", [&] { processor.setCurrentProgram(2); }, true},
        {"a restored state", [&] { processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize())); },
         true},
        {"not an array", [&] { processor.setBloomProfile(juce::var(0.5)); }, false},
        {"a program that does not exist", [&] { processor.setCurrentProgram(8); }, false},
        {"a block that is not a state", [&] { processor.setStateInformation("tondo", 5); }, false},
        {"reading the profile", [&] { processor.getBloomProfile(); }, false},
        {"saving the state",
         [&]
         {
             juce::MemoryBlock block;
             processor.getStateInformation(block);
         },
         false},
        {"processing a block",
         [&]
         {
             processor.prepareToPlay(48000.0, 64);
             processSilence(processor);
         },
         false},
    };

    for (const auto& row : rows)
    {
        const int before = processor.getBloomProfileRevision();
        row.action();
        // Only inequality is checked, so any change of the revision counts as a publication.
        EXPECT_EQ(processor.getBloomProfileRevision() != before, row.publishes) << row.name;
    }
}
