/*
 * Loads the built plug-in through a JUCE host and checks it as a host sees it: its description,
 * its parameters and their default texts, its factory programs, a saved state restored into a
 * second instance, the bus layouts it accepts and the sound an impulse leaves. Each test gets a
 * freshly loaded instance from the fixture, prepared at 48 kHz for 512-sample blocks. The hosttest
 * helpers look parameters up by name and read back the saved state's attributes and PARAM
 * children. Tests that change the layout or load a second instance release and prepare those
 * instances themselves.
 */
#include "HostedInstance.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using hosttest::loadBundle;
using hosttest::parameterNamed;
using hosttest::pluginState;
using hosttest::processBlocks;

// Fixture giving each test its own instance, so a program change or state restore in one test
// never reaches another.
class HostedPlugin : public testing::Test
{
protected:
    void SetUp() override
    {
        instance = loadBundle();
        // A failed ASSERT here ends SetUp and gtest skips the test body; instance stays null,
        // which is why TearDown checks it before releasing.
        ASSERT_NE(instance, nullptr);
        instance->prepareToPlay(48000.0, 512);
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace

TEST_F(HostedPlugin, presentsItselfAsTondoByQuietfieldworksAReverbEffect)
{
    const auto description = instance->getPluginDescription();
    EXPECT_EQ(description.name, "tondo");
    EXPECT_EQ(description.manufacturerName, "quietfieldworks");
    EXPECT_EQ(description.category, "Fx|Reverb");
    EXPECT_EQ(description.version, "1.0.0");
    EXPECT_EQ(description.pluginFormatName, "VST3");
    EXPECT_FALSE(description.isInstrument);
    EXPECT_EQ(description.numInputChannels, 2);
    EXPECT_EQ(description.numOutputChannels, 2);

    EXPECT_FALSE(instance->acceptsMidi());
    EXPECT_FALSE(instance->producesMidi());
    // The 12-second tail is compared exactly, as a double.
    EXPECT_EQ(instance->getTailLengthSeconds(), 12.0);
    EXPECT_EQ(instance->getLatencySamples(), 0);
}

TEST_F(HostedPlugin, showsSeventeenParametersInOrderThenBypassAndProgram)
{
    // Nineteen rows in host order, the seventeen plug-in parameters then Bypass and Program; each
    // text pins the exact digits the parameter prints, so a change to a default or range that
    // moves even the seventh decimal fails here.
    const std::pair<const char*, const char*> expected[] = {
        {"Mix", "0.3000000"},        {"Decay", "3.0000000"},      {"Lush", "0.5000000"},
        {"Size", "1.0000000"},       {"Pre-delay", "18.0000000"}, {"Width", "1.0000000"},
        {"Damping", "9000.0000000"}, {"Send HP", "120.0000076"},  {"Bass Decay", "0.8500000"},
        {"Duck", "0.0000000"},       {"Air", "0.4000000"},        {"Sweep", "1.0000000"},
        {"Sweep Res", "0.3500000"},  {"Sweep Rate", "Off"},       {"Freeze", "Off"},
        {"Sync Decay", "Off"},       {"Decay Div", "1 bar"},      {"Bypass", "Off"},
        {"Program", "Vocal"}};

    const auto& parameters = instance->getParameters();
    ASSERT_EQ(parameters.size(), 19);
    for (int i = 0; i < 19; ++i)
    {
        const auto [name, text] = expected[i];
        EXPECT_EQ(parameters[i]->getName(100), name) << i;
        // Checks the default both as the text of getDefaultValue and as the current value, so a
        // fresh instance must sit at its defaults.
        EXPECT_EQ(parameters[i]->getText(parameters[i]->getDefaultValue(), 100), text) << name;
        EXPECT_EQ(parameters[i]->getCurrentValueAsText(), text) << name;
        EXPECT_EQ(parameters[i]->getLabel(), "") << name;
    }
}

TEST_F(HostedPlugin, offersTheEightFactoryPresetsAsPrograms)
{
    const char* names[] = {"Vocal", "Voices", "Drums", "Synth", "Ambient", "Piano", "Plate", "Glue"};
    ASSERT_EQ(instance->getNumPrograms(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(instance->getProgramName(i), names[i]);
    // Program 0 is the first name in the list, so a fresh instance starts on it.
    EXPECT_EQ(instance->getCurrentProgram(), 0);
}

// What the plug-in holds after the change, read back through its saved state; the host's view of
// the same parameters is HostProgramChangeTest's.
TEST_F(HostedPlugin, choosingAProgramSetsItsParametersAndBloomShape)
{
    // Index 3 in the list above is the fourth program, which the Program parameter's text must
    // then match.
    instance->setCurrentProgram(3);
    processBlocks(*instance, 1);

    EXPECT_EQ(instance->getCurrentProgram(), 3);
    EXPECT_EQ(parameterNamed(*instance, "Program")->getCurrentValueAsText(), "Synth");

    const auto state = pluginState(*instance);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getStringAttribute("program"), "3");

    const std::pair<const char*, double> values[] = {
        {"mix", 0.42},  {"decay", 3.5},   {"lush", 0.7},   {"size", 1.4},       {"predelay", 18},
        {"width", 1.0}, {"damp", 11000},  {"sendhp", 120}, {"bassdecay", 0.85}, {"air", 0.7},
        {"freeze", 0},  {"syncDecay", 0}, {"duck", 0},     {"sweeprate", 0},    {"decayDiv", 2}};
    for (const auto& [id, value] : values)
    {
        const auto* param = state->getChildByAttribute("id", id);
        ASSERT_NE(param, nullptr) << id;
        // The tolerance scales with large values: damp at 11000 allows 11, mix at 0.42 allows
        // 0.001.
        EXPECT_NEAR(param->getDoubleAttribute("value"), value, 1e-3 * std::max(1.0, value)) << id;
    }

    const auto bloom = state->getStringAttribute("bloom");
    // The saved bloom shape is checked only at its ends, a run starting 0.7000, 0.7167, 0.7333 and
    // ending at 0.9500.
    EXPECT_TRUE(bloom.startsWith("0.7000,0.7167,0.7333")) << bloom;
    EXPECT_TRUE(bloom.endsWith(",0.9500")) << bloom;
}

TEST_F(HostedPlugin, aStateSavedByTheHostRestoresParametersProgramAndBloomInANewInstance)
{
    instance->setCurrentProgram(2);
    processBlocks(*instance, 1);
    parameterNamed(*instance, "Duck")->setValueNotifyingHost(0.25f);
    parameterNamed(*instance, "Freeze")->setValueNotifyingHost(1.0f);
    processBlocks(*instance, 1);

    juce::MemoryBlock saved;
    instance->getStateInformation(saved);

    auto restored = loadBundle();
    ASSERT_NE(restored, nullptr);
    // State is restored before prepareToPlay, the order in which a host loads a saved session.
    restored->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    restored->prepareToPlay(48000.0, 512);
    processBlocks(*restored, 1);

    EXPECT_EQ(restored->getCurrentProgram(), 2);
    EXPECT_EQ(parameterNamed(*restored, "Duck")->getCurrentValueAsText(), "0.2500000");
    EXPECT_EQ(parameterNamed(*restored, "Freeze")->getCurrentValueAsText(), "On");
    // Air was never set in this test, so its 0.45 can only come from the restored program.
    EXPECT_EQ(parameterNamed(*restored, "Air")->getCurrentValueAsText(), "0.4500000") << "Drums' air";

    const auto original = pluginState(*instance);
    const auto copy = pluginState(*restored);
    ASSERT_NE(copy, nullptr);
    // Walks the original's PARAM children, so every parameter it saved must reappear in the copy
    // within 1e-5.
    for (auto* param : original->getChildWithTagNameIterator("PARAM"))
    {
        const auto id = param->getStringAttribute("id");
        const auto* restoredParam = copy->getChildByAttribute("id", id);
        ASSERT_NE(restoredParam, nullptr) << id;
        EXPECT_NEAR(restoredParam->getDoubleAttribute("value"), param->getDoubleAttribute("value"), 1e-5)
            << id;
    }
    EXPECT_EQ(copy->getStringAttribute("bloom"), original->getStringAttribute("bloom"));
    EXPECT_TRUE(copy->getStringAttribute("bloom").startsWith("0.7555,0.6773")) << "the Drums shape";
    EXPECT_EQ(copy->getStringAttribute("program"), "2");
    // The second instance is not the fixture's, so TearDown would not release it.
    restored->releaseResources();
}

TEST_F(HostedPlugin, acceptsMonoAndStereoLayoutsAndRefusesTheRest)
{
    using Set = juce::AudioChannelSet;
    struct Row
    {
        const char* name;
        Set input;
        Set output;
        bool accepted;
    };
    const Row rows[] = {
        {"stereo to stereo", Set::stereo(), Set::stereo(), true},
        {"mono to mono", Set::mono(), Set::mono(), true},
        {"mono to stereo", Set::mono(), Set::stereo(), false},
        {"stereo to mono", Set::stereo(), Set::mono(), false},
        {"5.1 to 5.1", Set::create5point1(), Set::create5point1(), false},
        {"quadraphonic", Set::quadraphonic(), Set::quadraphonic(), false},
    };

    // Layouts are queried on an unprepared instance; TearDown's later releaseResources follows
    // this one.
    instance->releaseResources();
    for (const auto& row : rows)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(row.input);
        layout.outputBuses.add(row.output);
        // Each layout holds one input and one output bus, so only matching mono or stereo pairs
        // may pass.
        EXPECT_EQ(instance->checkBusesLayoutSupported(layout), row.accepted) << row.name;
    }
}

TEST_F(HostedPlugin, anImpulseLeavesADecayingStereoTailWithOnlyFiniteSamples)
{
    constexpr int blockSize = 512;
    // 48000 * 3 / 512 is 281 after integer division, so 143872 samples, just under three seconds,
    // are rendered.
    constexpr int numBlocks = 48000 * 3 / blockSize;
    juce::AudioBuffer<float> rendered(2, numBlocks * blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;

    hosttest::onAudioThread(
        [&]
        {
            for (int block = 0; block < numBlocks; ++block)
            {
                buffer.clear();
                if (block == 0)
                {
                    // The impulse is a single full-scale sample at the start of block 0 on both
                    // channels; every later block is silent input.
                    buffer.setSample(0, 0, 1.0f);
                    buffer.setSample(1, 0, 1.0f);
                }
                instance->processBlock(buffer, midi);
                for (int channel = 0; channel < 2; ++channel)
                    rendered.copyFrom(channel, block * blockSize, buffer, channel, 0, blockSize);
            }
        });

    // Every sample of both channels must be finite before any level is measured.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < rendered.getNumSamples(); ++i)
            ASSERT_TRUE(std::isfinite(rendered.getSample(channel, i))) << channel << ":" << i;

    // Energy in successive half-second windows after the first 100 ms: present, then falling.
    const int window = 24000;
    // Starting from the largest float lets the first window pass the falling check with any level.
    float previous = std::numeric_limits<float>::max();
    // With 143872 samples this gives five windows starting at 4800, 28800, 52800, 76800 and
    // 100800; a window that would end past the buffer is not measured.
    for (int start = 4800; start + window <= rendered.getNumSamples(); start += window)
    {
        const float level = rendered.getRMSLevel(0, start, window) + rendered.getRMSLevel(1, start, window);
        EXPECT_GT(level, 0.0f) << "window at " << start;
        EXPECT_LT(level, previous) << "window at " << start;
        previous = level;
    }

    // A reverb, not a copy: the two channels of the tail differ.
    float difference = 0.0f;
    // Sums the channel difference from 0.1 s to 1 s after the impulse.
    for (int i = 4800; i < 48000; ++i)
        difference += std::abs(rendered.getSample(0, i) - rendered.getSample(1, i));
    EXPECT_GT(difference, 1e-3f);
    EXPECT_GT(rendered.getMagnitude(0, 4800, 24000), 1e-4f);
}

TEST_F(HostedPlugin, processesAMonoLayoutThroughTheHost)
{
    instance->releaseResources();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::mono());
    layout.outputBuses.add(juce::AudioChannelSet::mono());
    ASSERT_TRUE(instance->setBusesLayout(layout));
    // Prepared again after the layout change, at 44100 Hz for 256-sample blocks.
    instance->prepareToPlay(44100.0, 256);

    juce::AudioBuffer<float> buffer(1, 256);
    hosttest::onAudioThread(
        [&]
        {
            juce::MidiBuffer midi;
            buffer.clear();
            buffer.setSample(0, 0, 1.0f);
            instance->processBlock(buffer, midi);
            for (int block = 0; block < 40; ++block)
            {
                buffer.clear();
                instance->processBlock(buffer, midi);
            }
        });
    // Only the last of the 41 blocks stays in buffer, samples 10240 to 10495 after the impulse,
    // about 0.23 s in, so this shows the tail still sounds there.
    EXPECT_GT(buffer.getMagnitude(0, 0, 256), 1e-5f);
}
