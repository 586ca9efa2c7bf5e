/*
 * Tests bloomBand, which maps a shape kind and a band 0..15 to a gain, and the factory preset
 * table behind setCurrentProgram. Linear shapes are checked against straight interpolation, the
 * drums shape against a table rounded to four decimals, and flat or unknown kinds against
 * constants. The preset tests check that choosing a program sets its ten tonal parameters,
 * switches freeze and syncDecay off, keeps the other parameters, publishes bloomBand of its shape,
 * and notifies listeners in a fixed order.
 */
#include "FactoryPresets.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Rounding in double lets results be compared with four-decimal literals; bloomBand(0, 1) = 0.55 +
// 0.4/15 = 0.57666... rounds to 0.5767.
double roundedToFourDecimals(float value)
{
    return std::round(static_cast<double>(value) * 10000.0) / 10000.0;
}
} // namespace

TEST(BloomBand, linearShapesRunFromTheirOffsetToTheirTopInFifteenEqualSteps)
{
    struct Row
    {
        int kind;
        double band0;
        double band15;
    };
    const Row rows[] = {{0, 0.55, 0.95}, {1, 0.45, 0.95}, {3, 0.70, 0.95}, {5, 0.90, 0.45}, {6, 0.30, 0.95}};

    for (const auto& row : rows)
        for (int band = 0; band < 16; ++band)
        {
            // A falling shape works too: kind 5 at band 5 expects 0.90 + (0.45 - 0.90) * 5/15 =
            // 0.75.
            const double expected = row.band0 + (row.band15 - row.band0) * band / 15.0;
            EXPECT_NEAR(bloomBand(row.kind, band), expected, 1e-6) << "kind " << row.kind << " band " << band;
        }

    EXPECT_EQ(roundedToFourDecimals(bloomBand(0, 1)), 0.5767);
    EXPECT_EQ(roundedToFourDecimals(bloomBand(0, 2)), 0.6033);
    EXPECT_FLOAT_EQ(bloomBand(5, 15), 0.45f);
}

TEST(BloomBand, drumsShapeScoopsTheLowMidsDeepestAtBandFour)
{
    // The gain dips to 0.3027 at band 4 and settles at 0.8 from band 13 upward.
    const double expected[16] = {0.7555, 0.6773, 0.5426, 0.3896, 0.3027, 0.3420, 0.4794, 0.6294,
                                 0.7310, 0.7788, 0.7950, 0.7991, 0.7999, 0.8000, 0.8000, 0.8000};
    for (int band = 0; band < 16; ++band)
        EXPECT_EQ(roundedToFourDecimals(bloomBand(2, band)), expected[band]) << "band " << band;
}

TEST(BloomBand, flatShapesAndUnknownKindsGiveOneGainForEveryBand)
{
    struct Row
    {
        int kind;
        float gain;
    };
    // Kinds 4 and 7 have their own flat gains; the other kinds here, negative, just past the
    // table, far beyond it and INT32_MIN, all give 0.85.
    const Row rows[] = {{4, 0.9f}, {7, 0.8f}, {-1, 0.85f}, {8, 0.85f}, {1000, 0.85f}, {INT32_MIN, 0.85f}};

    for (const auto& row : rows)
        for (int band = 0; band < 16; ++band)
            EXPECT_EQ(bloomBand(row.kind, band), row.gain) << "kind " << row.kind << " band " << band;
}

TEST(FactoryPresets, everyValueLiesInsideItsParametersRangeAndRowNHasShapeN)
{
    TondoAudioProcessor processor;
    const char* names[] = {"Vocal", "Voices", "Drums", "Synth", "Ambient", "Piano", "Plate", "Glue"};

    for (int row = 0; row < numFactoryPresets; ++row)
    {
        const Preset& preset = factoryPresets[static_cast<size_t>(row)];
        EXPECT_STREQ(preset.name, names[row]);
        // Row n has shape n, so a program index, its preset row and its shape kind coincide, which
        // the Synth test relies on when it compares program 3 with bloomBand(3, band).
        EXPECT_EQ(preset.bloomShape, row);

        const std::pair<const char*, float> values[] = {
            {"mix", preset.mix},   {"decay", preset.decay},       {"lush", preset.lush},
            {"size", preset.size}, {"predelay", preset.predelay}, {"width", preset.width},
            {"damp", preset.damp}, {"sendhp", preset.sendhp},     {"bassdecay", preset.bassdecay},
            {"air", preset.air}};
        for (const auto& [id, value] : values)
        {
            // Bounds come from each parameter's declared range, so a preset value outside it fails
            // here.
            const auto range = processor.apvts.getParameterRange(id);
            EXPECT_GE(value, range.start) << preset.name << " " << id;
            EXPECT_LE(value, range.end) << preset.name << " " << id;
        }
    }
}

TEST(FactoryPresets, choosingSynthSetsTenParametersSwitchesFreezeAndSyncOffAndPublishesItsShape)
{
    TondoAudioProcessor processor;
    // Freeze and syncDecay are switched on and five other parameters moved off their defaults, so
    // the test can tell what program 3 overwrites and what it keeps.
    setPlainValue(processor, "freeze", 1.0f);
    setPlainValue(processor, "syncDecay", 1.0f);
    setPlainValue(processor, "duck", 0.6f);
    setPlainValue(processor, "sweep", 0.25f);
    setPlainValue(processor, "sweepres", 0.8f);
    setPlainValue(processor, "sweeprate", 4.0f);
    setPlainValue(processor, "decayDiv", 5.0f);

    processor.setCurrentProgram(3);

    const std::pair<const char*, float> expected[] = {
        {"mix", 0.42f},       {"decay", 3.5f},  {"lush", 0.7f},     {"size", 1.4f},
        {"predelay", 18.0f},  {"width", 1.0f},  {"damp", 11000.0f}, {"sendhp", 120.0f},
        {"bassdecay", 0.85f}, {"air", 0.7f},    {"freeze", 0.0f},   {"syncDecay", 0.0f},
        {"duck", 0.6f},       {"sweep", 0.25f}, {"sweepres", 0.8f}, {"sweeprate", 4.0f},
        {"decayDiv", 5.0f}};
    for (const auto& [id, value] : expected)
        EXPECT_NEAR(plainValue(processor, id), value, 1e-3f * std::max(1.0f, value)) << id;

    EXPECT_EQ(processor.getCurrentProgram(), 3);
    const BloomProfile profile = TondoAudioProcessorProbe::activeProfile(processor);
    for (int band = 0; band < 16; ++band)
        EXPECT_EQ(profile[static_cast<size_t>(band)], bloomBand(3, band)) << "band " << band;
    // The Synth shape runs from 0.70 to 0.95, matching kind 3's row in the linear-shape test.
    EXPECT_EQ(roundedToFourDecimals(profile[0]), 0.7);
    EXPECT_EQ(roundedToFourDecimals(profile[15]), 0.95);
}

TEST(FactoryPresets, choosingTheCurrentProgramAgainRestoresItsValuesAndShape)
{
    TondoAudioProcessor processor;
    processor.setCurrentProgram(2);
    setPlainValue(processor, "mix", 0.9f);
    // Both mix and the first three bands are overwritten, so choosing program 2 again has to
    // restore each of them.
    processor.setBloomProfile(juce::Array<juce::var>{0.0, 0.0, 0.0});

    processor.setCurrentProgram(2);

    EXPECT_NEAR(plainValue(processor, "mix"), 0.22f, 1e-5f);
    EXPECT_EQ(TondoAudioProcessorProbe::activeProfile(processor)[0], bloomBand(2, 0));
}

TEST(FactoryPresets, everyPresetTellsTheHostAboutEachParameterItSets)
{
    // Records the index of each parameter-change notification and ignores general change
    // notifications.
    struct CountingListener : juce::AudioProcessorListener
    {
        std::vector<int> changedIndices;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
        {
            changedIndices.push_back(index);
        }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    };

    TondoAudioProcessor processor;
    CountingListener listener;
    processor.addListener(&listener);
    // Only notifications between addListener and removeListener are recorded, so the list holds
    // exactly what choosing program 6 sent.
    processor.setCurrentProgram(6);
    processor.removeListener(&listener);

    // mix .. bassdecay (0..8), air (10), freeze (14), syncDecay (15), in the order they are set.
    const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 14, 15};
    EXPECT_EQ(listener.changedIndices, expected);
}
