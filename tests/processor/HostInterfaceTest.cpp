/*
 * Checks what the processor reports to a host: its fixed name, a twelve-second tail, no MIDI, one
 * bus each way, the program table, and how preparing and stopping affect the engine. Each test
 * builds its own processor and drives it only through host calls. Internal state is read through
 * TondoAudioProcessorProbe and the support helpers setPlainValue, plainValue and flatProfile. The
 * program tests show that an index outside the table is ignored without any notification. They
 * also show that a new instance names Vocal without loading it.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <utility>

TEST(HostInterface, reportsItsNameTailMidiAndEditor)
{
    // A freshly built processor with no prepareToPlay yet, so these are the values a host sees
    // before any setup.
    TondoAudioProcessor processor;
    EXPECT_EQ(processor.getName(), "tondo");
    EXPECT_EQ(processor.getTailLengthSeconds(), 12.0);
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_FALSE(processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ(processor.getLatencySamples(), 0);
    EXPECT_EQ(processor.getBypassParameter(), nullptr);
}

TEST(HostInterface, tailStaysTwelveSecondsWhateverTheRateAndSettings)
{
    TondoAudioProcessor processor;
    // The longest decay and freeze turned on are the settings most likely to stretch a tail, and
    // the reported length must not follow them.
    setPlainValue(processor, "decay", 20.0f);
    setPlainValue(processor, "freeze", 1.0f);
    for (const double rate : {22050.0, 44100.0, 192000.0})
    {
        // Preparing again at each rate shows the reported tail does not depend on the sample rate
        // either.
        processor.prepareToPlay(rate, 256);
        EXPECT_EQ(processor.getTailLengthSeconds(), 12.0) << rate;
    }
}

TEST(HostInterface, declaresOneStereoInputAndOneStereoOutputBus)
{
    TondoAudioProcessor processor;
    ASSERT_EQ(processor.getBusCount(true), 1);
    ASSERT_EQ(processor.getBusCount(false), 1);
    EXPECT_EQ(processor.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor.getBus(true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ(processor.getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(processor.getBus(true, 0)->isEnabled());
    // The bus set is fixed, so a host may neither add an input bus nor remove the output bus.
    EXPECT_FALSE(processor.canAddBus(true));
    EXPECT_FALSE(processor.canRemoveBus(false));
}

TEST(HostInterface, acceptsOnlyMonoToMonoAndStereoToStereo)
{
    using Set = juce::AudioChannelSet;
    // One candidate layout: the bus sets on each side and whether the processor must accept it.
    struct Row
    {
        const char* name;
        juce::Array<Set> inputs;
        juce::Array<Set> outputs;
        bool accepted;
    };
    // Only the first two rows may pass. The others cover mismatched widths, disabled or missing
    // buses, and multichannel sets. That includes two discrete channels, which have stereo's
    // channel count but not its layout.
    const Row rows[] = {
        {"mono to mono", {Set::mono()}, {Set::mono()}, true},
        {"stereo to stereo", {Set::stereo()}, {Set::stereo()}, true},
        {"mono to stereo", {Set::mono()}, {Set::stereo()}, false},
        {"stereo to mono", {Set::stereo()}, {Set::mono()}, false},
        {"disabled to stereo", {Set::disabled()}, {Set::stereo()}, false},
        {"stereo to disabled", {Set::stereo()}, {Set::disabled()}, false},
        {"no input bus to mono", {}, {Set::mono()}, false},
        {"no buses", {}, {}, false},
        {"two discrete channels", {Set::discreteChannels(2)}, {Set::discreteChannels(2)}, false},
        {"5.1 surround", {Set::create5point1()}, {Set::create5point1()}, false},
        {"LCR", {Set::createLCR()}, {Set::createLCR()}, false},
    };

    TondoAudioProcessor processor;
    for (const auto& row : rows)
    {
        // A default-built layout has no buses, so an empty array in a row leaves that side with no
        // bus at all.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = row.inputs;
        layout.outputBuses = row.outputs;
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout), row.accepted) << row.name;
    }
}

TEST(HostInterface, aNewInstanceReportsVocalWithoutApplyingIt)
{
    TondoAudioProcessor processor;
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getProgramName(processor.getCurrentProgram()), "Vocal");
    EXPECT_NEAR(plainValue(processor, "mix"), 0.3f, 1e-6f); // the layout's default, not Vocal's 0.25
    // Row 0 of the two bloom rows is active, and both rows still hold a flat profile at gain 1.0,
    // so no preset shape has been published.
    EXPECT_EQ(TondoAudioProcessorProbe::activeBloom(processor), 0);
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(TondoAudioProcessorProbe::bloomRow(processor, row), flatProfile(1.0f)) << "row " << row;
}

TEST(HostInterface, namesEightProgramsAndNothingOutsideThem)
{
    TondoAudioProcessor processor;
    EXPECT_EQ(processor.getNumPrograms(), 8);

    // -1 and 8 sit just outside 0..7, and the int extremes are the largest and smallest indices a
    // host can pass. Each must give an empty name.
    const std::pair<int, const char*> rows[] = {{0, "Vocal"},   {1, "Voices"}, {2, "Drums"},  {3, "Synth"},
                                                {4, "Ambient"}, {5, "Piano"},  {6, "Plate"},  {7, "Glue"},
                                                {-1, ""},       {8, ""},       {INT_MAX, ""}, {INT_MIN, ""}};
    for (const auto& [index, name] : rows)
        EXPECT_EQ(processor.getProgramName(index), name) << index;

    // The rename is ignored, so program names stay fixed whatever a host sends.
    processor.changeProgramName(0, "Mine");
    EXPECT_EQ(processor.getProgramName(0), "Vocal");
}

TEST(HostInterface, programIndicesOutsideTheTableChangeNothingAndTellTheHostNothing)
{
    // Counts parameter-change notifications, so the test can show that a refused index sends none
    // to the host.
    struct Listener : juce::AudioProcessorListener
    {
        int parameterChanges = 0;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override
        {
            ++parameterChanges;
        }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    };

    TondoAudioProcessor processor;
    // Program 5 and a non-default mix give a known state to compare against after the out-of-range
    // calls.
    processor.setCurrentProgram(5);
    setPlainValue(processor, "mix", 0.77f);
    const BloomProfile profileBefore = TondoAudioProcessorProbe::activeProfile(processor);
    const int rowBefore = TondoAudioProcessorProbe::activeBloom(processor);

    Listener listener;
    processor.addListener(&listener);
    for (const int index : {-1, 8, INT_MAX, INT_MIN})
        processor.setCurrentProgram(index);
    processor.removeListener(&listener);

    EXPECT_EQ(processor.getCurrentProgram(), 5);
    EXPECT_NEAR(plainValue(processor, "mix"), 0.77f, 1e-6f);
    // Neither the profile nor which row is active may change, so a refused index does not
    // republish the bloom.
    EXPECT_EQ(TondoAudioProcessorProbe::activeProfile(processor), profileBefore);
    EXPECT_EQ(TondoAudioProcessorProbe::activeBloom(processor), rowBefore);
    EXPECT_EQ(listener.parameterChanges, 0);
}

TEST(HostInterface, everyProgramInTheTableBecomesCurrent)
{
    TondoAudioProcessor processor;
    // Walking down from 7 changes the program at each step and ends on 0, the value a new instance
    // starts with.
    for (int index = 7; index >= 0; --index)
    {
        processor.setCurrentProgram(index);
        EXPECT_EQ(processor.getCurrentProgram(), index);
    }
}

TEST(HostInterface, preparingStoresTheRateAndSizesTheEngineForItWhateverTheBlockSize)
{
    TondoAudioProcessor processor;
    auto& engine = TondoAudioProcessorProbe::engine(processor);
    // Before any prepareToPlay, the processor holds 48 kHz as its rate.
    EXPECT_EQ(TondoAudioProcessorProbe::currentSampleRate(processor), 48000.0);

    processor.prepareToPlay(44100.0, 512);
    EXPECT_EQ(TondoAudioProcessorProbe::currentSampleRate(processor), 44100.0);
    EXPECT_EQ(engine.sampleRate, 44100.0);
    // lines[7] holds 16384 samples at 44.1 kHz and 32768 at 96 kHz. The block size plays no part,
    // as the two different sizes passed show.
    EXPECT_EQ(engine.lines[7].buffer.size(), 16384u);

    processor.prepareToPlay(96000.0, 64);
    EXPECT_EQ(TondoAudioProcessorProbe::currentSampleRate(processor), 96000.0);
    EXPECT_EQ(engine.sampleRate, 96000.0);
    EXPECT_EQ(engine.lines[7].buffer.size(), 32768u);

    // A rate the engine cannot be sized for is the engine's rate for the sweep as well.
    const std::pair<double, double> replaced[] = {{1e12, 768000.0}, {std::nan(""), 48000.0}};
    // Each pair is a requested rate and the rate both the processor and the engine must end up
    // with. 1e12 is cut to 768000, and NaN falls back to the 48000 default.
    for (const auto& [rate, prepared] : replaced)
    {
        processor.prepareToPlay(rate, 64);
        EXPECT_EQ(TondoAudioProcessorProbe::currentSampleRate(processor), prepared) << rate;
        EXPECT_EQ(engine.sampleRate, prepared) << rate;
    }
}

TEST(HostInterface, stoppingAndRestartingWithoutPreparingLetsTheTailSoundOn)
{
    TondoAudioProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    setPlainValue(processor, "mix", 1.0f);

    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    buffer.clear();
    // A unit impulse on both channels at sample 0, with mix at its maximum, is the only input the
    // engine ever gets.
    buffer.setSample(0, 0, 1.0f);
    buffer.setSample(1, 0, 1.0f);
    // Twenty blocks of 256 samples, 5120 in all or about 107 ms at 48 kHz. The buffer is cleared
    // after each block, so later blocks feed silence.
    for (int block = 0; block < 20; ++block)
    {
        processor.processBlock(buffer, midi);
        buffer.clear();
    }

    // Neither reset nor releaseResources may clear the engine's lines. The following block of
    // silent input must still carry the tail above 1e-4.
    processor.reset();
    processor.releaseResources();
    processor.processBlock(buffer, midi);

    EXPECT_GT(buffer.getMagnitude(0, 0, 256), 1e-4f);
}
