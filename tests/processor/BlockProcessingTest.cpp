/*
 * Checks how the processor turns the host tempo, divisions and parameters into engine settings
 * during a block, reading the engine directly through the probe. Also checks that audio output is
 * sample-exact across mono and stereo, different block splits, bypass, non-finite input, a
 * poisoned engine and an unprepared processor. The fixture prepares at 48 kHz with 512-sample
 * blocks and installs the fake play head. Settings are read only after processSilence, because the
 * processor writes them into the engine during a block.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// No real tempo is negative, so this marker cannot collide with a table row. The loop maps it to a
// play head with no tempo.
constexpr double noTempo = -1.0; // the play head gives a position without a tempo

class BlockProcessing : public testing::Test
{
protected:
    void SetUp() override
    {
        processor.prepareToPlay(48000.0, 512);
        processor.setPlayHead(&playHead);
    }

    // The play head is a member declared after the processor and is destroyed first, so the
    // processor's pointer to it is cleared here.
    void TearDown() override { processor.setPlayHead(nullptr); }

    ReverbEngine& engine() { return TondoAudioProcessorProbe::engine(processor); }

    TondoAudioProcessor processor;
    FakePlayHead playHead;
};

// A short burst of deterministic noise followed by silence: enough to fill the reverb.
std::vector<float> testSignal(int numSamples, unsigned int seed)
{
    // Samples past 2000 stay zero, so a longer signal ends in silence for the reverb to ring into.
    std::vector<float> signal(static_cast<size_t>(numSamples), 0.0f);
    for (int i = 0; i < std::min(numSamples, 2000); ++i)
    {
        // A 32-bit linear congruential step. Unsigned wraparound is well defined, so the seed
        // fixes the whole sequence.
        seed = seed * 1664525u + 1013904223u;
        // The top 23 bits, 0 to 2^23 - 1, minus 2^22 and divided by 2^22, land in [-1, 1).
        // Example: 0 gives -1.0, and 2^22 gives 0.0.
        signal[static_cast<size_t>(i)] =
            static_cast<float>(static_cast<int>(seed >> 9) - (1 << 22)) / (1 << 22);
    }
    return signal;
}

bool allFinite(const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(channel, i)))
                return false;
    return true;
}
} // namespace

TEST_F(BlockProcessing, syncedDecayFollowsTheDivisionAndTheHostTempoWithinTheEnginesLimits)
{
    struct Row
    {
        double bpm;
        int division;
        float decaySeconds;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The rows fit a synced decay of 0.5 s × 2^division × 120 / bpm, held to 0.1 to 60 s.
    // Examples: 90 BPM at division 2 gives 2 × 120 / 90 = 2.6667; 20 BPM at division 5 gives 96,
    // held at 60; 700 BPM at division 0 gives 0.0857, held at 0.1.
    const Row rows[] = {
        {120.0, 0, 0.5f},   {120.0, 1, 1.0f},      {120.0, 2, 2.0f}, {120.0, 3, 4.0f}, {120.0, 4, 8.0f},
        {120.0, 5, 16.0f},  {90.0, 2, 2.6666667f}, {20.0, 5, 60.0f}, // 96 s, held at the engine's limit
        {700.0, 0, 0.1f},                                            // 0.0857 s, held at the lower limit
        {1.0, 0, 60.0f},                                             // exactly 1 BPM is a real tempo
        {0.5, 2, 2.0f},                                              // below 1 BPM counts as 120
        {noTempo, 2, 2.0f}, // a position without a tempo counts as 120
        {nan, 2, 2.0f},     // a tempo that is not a number counts as 120
        {inf, 2, 2.0f},     // so does an infinite one
    };

    setPlainValue(processor, "syncDecay", 1.0f);
    // The decay knob is set to 7 s, a value no row expects, so each passing row shows that sync
    // ignores it.
    setPlainValue(processor, "decay", 7.0f);
    for (const auto& row : rows)
    {
        playHead.bpm = row.bpm == noTempo ? std::nullopt : std::optional<double>(row.bpm);
        setPlainValue(processor, "decayDiv", static_cast<float>(row.division));
        processSilence(processor);
        EXPECT_FLOAT_EQ(engine().decaySeconds, row.decaySeconds)
            << row.bpm << " BPM, division " << row.division;
    }
}

TEST_F(BlockProcessing, withoutAPlayHeadOrAPositionTheTempoIs120)
{
    setPlainValue(processor, "syncDecay", 1.0f);
    setPlainValue(processor, "decayDiv", 3.0f);

    // Two ways of getting no tempo: no play head at all, then a play head that reports no
    // position.
    processor.setPlayHead(nullptr);
    processSilence(processor);
    EXPECT_FLOAT_EQ(engine().decaySeconds, 4.0f);

    playHead.hasPosition = false;
    processor.setPlayHead(&playHead);
    processSilence(processor);
    EXPECT_FLOAT_EQ(engine().decaySeconds, 4.0f);
}

TEST_F(BlockProcessing, withSyncOffTheDecayParameterRulesWhateverTheDivisionAndTempo)
{
    setPlainValue(processor, "decayDiv", 5.0f);
    for (const float decay : {0.1f, 3.0f, 20.0f})
        for (const double bpm : {40.0, 200.0})
        {
            playHead.bpm = bpm;
            setPlainValue(processor, "decay", decay);
            processSilence(processor);
            // The tolerance is relative: 1e-5 of the expected decay.
            EXPECT_NEAR(engine().decaySeconds, decay, decay * 1e-5f) << decay << " s at " << bpm << " BPM";
        }
}

TEST_F(BlockProcessing, syncedDecayIgnoresTheDecayKnobAndFollowsATempoChangeAtTheNextBlock)
{
    setPlainValue(processor, "syncDecay", 1.0f);
    setPlainValue(processor, "decayDiv", 2.0f);
    playHead.bpm = 120.0;
    processSilence(processor);
    setPlainValue(processor, "decay", 15.0f);
    // The knob moved to 15 s while synced has no effect on the synced decay.
    processSilence(processor);
    EXPECT_FLOAT_EQ(engine().decaySeconds, 2.0f);

    playHead.bpm = 60.0;
    processSilence(processor);
    // Halving the tempo to 60 BPM doubles the decay from 2 s to 4 s from the very next block.
    EXPECT_FLOAT_EQ(engine().decaySeconds, 4.0f);

    setPlainValue(processor, "syncDecay", 0.0f);
    processSilence(processor);
    // Turning sync off brings back the 15 s set while it was on, so the knob's value was kept all
    // along.
    EXPECT_NEAR(engine().decaySeconds, 15.0f, 1e-4f);
}

TEST_F(BlockProcessing, sweepRateTurnsOneCycleOfTheDivisionIntoRadiansPerSample)
{
    struct Row
    {
        double sampleRate;
        double bpm;
        int division;
        float radians;
    };
    // Radians per sample are 2π over one cycle's length in samples, and division 0 stops the
    // sweep. At 120 BPM, division 1 lasts 0.5 s, 2 lasts 1 s, 3 lasts 2 s, and 6 lasts 16 s.
    // Example: division 3 at 48 kHz is 96000 samples.
    const Row rows[] = {
        {48000.0, 120.0, 0, 0.0f},
        {48000.0, 120.0, 3, static_cast<float>(6.2831853 / 96000.0)},
        {44100.0, 120.0, 1, static_cast<float>(6.2831853 / 22050.0)},
        {48000.0, 60.0, 6, static_cast<float>(6.2831853 / (32.0 * 48000.0))},
        {48000.0, 0.5, 2, static_cast<float>(6.2831853 / 48000.0)}, // 120 BPM fallback
    };

    for (const auto& row : rows)
    {
        // Preparing again for each row changes the sample rate the engine converts at.
        processor.prepareToPlay(row.sampleRate, 512);
        playHead.bpm = row.bpm;
        setPlainValue(processor, "sweeprate", static_cast<float>(row.division));
        processSilence(processor);
        EXPECT_FLOAT_EQ(engine().sweepRateRadians, row.radians)
            << row.sampleRate << " Hz, " << row.bpm << " BPM, division " << row.division;
    }

    // Pins two of the expected values to literal numbers, so an error in the table's arithmetic
    // would show up.
    EXPECT_NEAR(static_cast<float>(6.2831853 / 96000.0), 6.544984e-5f, 1e-11f);
    EXPECT_NEAR(static_cast<float>(6.2831853 / 22050.0), 2.849517e-4f, 1e-10f);
}

TEST_F(BlockProcessing, lushDrivesModulationShimmerSaturationAndChorus)
{
    struct Row
    {
        float lush;
        float modDepth;
        float shimmer;
        float saturation;
        float lushAmount;
    };
    // The rows fit a mod depth of 20 × lush, saturation of 0.3 + 0.4 × lush and a lush amount
    // equal to lush. Shimmer is 0 at 0 and at 0.5, then 1.6 × (lush - 0.5), so 0.75 gives 0.4.
    const Row rows[] = {
        {0.0f, 0.0f, 0.0f, 0.3f, 0.0f},
        {0.5f, 10.0f, 0.0f, 0.5f, 0.5f},
        {0.75f, 15.0f, 0.4f, 0.6f, 0.75f},
        {1.0f, 20.0f, 0.8f, 0.7f, 1.0f},
    };

    for (const auto& row : rows)
    {
        setPlainValue(processor, "lush", row.lush);
        processSilence(processor);
        EXPECT_FLOAT_EQ(engine().modDepth.target, row.modDepth) << "lush " << row.lush;
        EXPECT_FLOAT_EQ(engine().shimmerAmount.target, row.shimmer) << "lush " << row.lush;
        EXPECT_FLOAT_EQ(engine().saturation.target, row.saturation) << "lush " << row.lush;
        EXPECT_FLOAT_EQ(engine().lushAmount.target, row.lushAmount) << "lush " << row.lush;
    }
}

TEST_F(BlockProcessing, filterCoefficientsFollowDampingAndSendHighPassAtTheEnginesRate)
{
    struct Row
    {
        double sampleRate;
        float damp;
        float sendhp;
        float dampingCoeff;
        float sendCoeff;
    };
    // In the second row 16000 Hz is above 0.49 × 22050 = 10804.5 Hz, so the damping coefficient
    // comes from the held frequency.
    const Row rows[] = {
        {48000.0, 9000.0f, 120.0f, 0.692136f, 0.0155852f},
        {22050.0, 16000.0f, 120.0f, 0.953984f, 0.0336162f}, // damping held at 0.49 fs = 10804.5 Hz
    };

    for (const auto& row : rows)
    {
        processor.prepareToPlay(row.sampleRate, 512);
        setPlainValue(processor, "damp", row.damp);
        setPlainValue(processor, "sendhp", row.sendhp);
        processSilence(processor);

        // dampingHz keeps the requested frequency even when it is held; only the coefficient
        // reflects the limit.
        EXPECT_NEAR(engine().dampingHz, row.damp, row.damp * 1e-5f);
        EXPECT_NEAR(engine().sendHighPassHz, row.sendhp, 1e-3f);
        for (const auto& filter : engine().lineDamping)
            EXPECT_NEAR(filter.coeff, row.dampingCoeff, 2e-6f) << row.sampleRate;
        for (const auto& filter : engine().sendHighPass)
            EXPECT_NEAR(filter.coeff, row.sendCoeff, 2e-6f) << row.sampleRate;
    }
}

TEST_F(BlockProcessing, parametersReachTheEnginesTargetsAndSettings)
{
    const std::pair<const char*, float> settings[] = {
        {"mix", 0.8f},  {"size", 1.7f}, {"predelay", 120.0f}, {"width", 0.4f},    {"bassdecay", 0.5f},
        {"duck", 0.9f}, {"air", 0.2f},  {"sweep", 0.3f},      {"sweepres", 0.6f}, {"freeze", 1.0f}};
    for (const auto& [id, value] : settings)
        setPlainValue(processor, id, value);
    processSilence(processor);

    auto& e = engine();
    EXPECT_NEAR(e.wetMix.target, 0.8f, 1e-6f);
    EXPECT_NEAR(e.roomSize, 1.7f, 1e-6f);
    EXPECT_NEAR(e.predelayMs.target, 120.0f, 1e-3f);
    EXPECT_NEAR(e.stereoWidth.target, 0.4f, 1e-6f);
    EXPECT_NEAR(e.bassDecay.target, 0.5f, 1e-6f);
    EXPECT_NEAR(e.duckAmount.target, 0.9f, 1e-6f);
    EXPECT_NEAR(e.airAmount.target, 0.2f, 1e-6f);
    EXPECT_NEAR(e.sweepPosition.target, 0.3f, 1e-6f);
    EXPECT_NEAR(e.sweepResonance.target, 0.6f, 1e-6f);
    EXPECT_EQ(e.freezeAmount.target, 1.0f);

    // The line targets follow the room size and decay written in the same block.
    const float expectedDelay = ReverbEngine::lineDelaysMs[0] * 0.001f * 48000.0f * e.roomSize;
    EXPECT_NEAR(e.lineDelayTarget[0], expectedDelay, 1e-2f);
}

TEST_F(BlockProcessing, theActiveBloomProfileReachesBothBanksAtTheNextBlock)
{
    BloomProfile profile;
    // A ramp of gains from 0 to 0.9375 in steps of 1/16, so every band has its own value.
    for (int band = 0; band < 16; ++band)
        profile[static_cast<size_t>(band)] = band / 16.0f;
    // The profile is published directly rather than through a parameter, and the engine takes it
    // at the next block.
    TondoAudioProcessorProbe::publishBloomProfile(processor, profile);

    processSilence(processor);

    for (int band = 0; band < 16; ++band)
    {
        // Exact equality: each target is the published gain itself, with no arithmetic in between.
        EXPECT_EQ(engine().bloomL.gainTarget[band], profile[static_cast<size_t>(band)]) << band;
        EXPECT_EQ(engine().bloomR.gainTarget[band], profile[static_cast<size_t>(band)]) << band;
    }
}

TEST_F(BlockProcessing, anEmptyBlockStillWritesEverySetting)
{
    setPlainValue(processor, "mix", 0.65f);
    setPlainValue(processor, "lush", 1.0f);
    TondoAudioProcessorProbe::publishBloomProfile(processor, flatProfile(0.25f));

    // Two channels and zero samples: the block has no audio, yet the settings still reach the
    // engine.
    processSilence(processor, 2, 0);

    EXPECT_NEAR(engine().wetMix.target, 0.65f, 1e-6f);
    // Lush at 1 gives a shimmer of 0.8, the same as the lush table.
    EXPECT_FLOAT_EQ(engine().shimmerAmount.target, 0.8f);
    EXPECT_EQ(engine().bloomL.gainTarget[7], 0.25f);

    processSilence(processor, 0, 32); // no channels: settings written, no sample touched
    EXPECT_NEAR(engine().wetMix.target, 0.65f, 1e-6f);
}

TEST_F(BlockProcessing, aMonoBlockFeedsItsChannelToBothInputsAndKeepsTheLeftOutput)
{
    TondoAudioProcessor stereo;
    stereo.prepareToPlay(48000.0, 512);
    // Width is set on both processors to 0.5, so a difference in stereo handling would show in the
    // left output.
    setPlainValue(processor, "width", 0.5f);
    setPlainValue(stereo, "width", 0.5f);

    const auto signal = testSignal(4096, 7u);
    juce::AudioBuffer<float> mono(1, 512);
    juce::AudioBuffer<float> twin(2, 512);
    juce::MidiBuffer midi;

    for (int offset = 0; offset < 4096; offset += 512)
    {
        for (int i = 0; i < 512; ++i)
        {
            const float x = signal[static_cast<size_t>(offset + i)];
            mono.setSample(0, i, x);
            twin.setSample(0, i, x);
            twin.setSample(1, i, x);
        }
        processor.processBlock(mono, midi);
        stereo.processBlock(twin, midi);

        // Only the left output is compared, and it must equal the stereo twin's bit for bit.
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(mono.getSample(0, i), twin.getSample(0, i)) << "sample " << offset + i;
    }
}

TEST_F(BlockProcessing, outputDoesNotDependOnHowTheAudioIsSplitIntoBlocks)
{
    TondoAudioProcessor other;
    other.prepareToPlay(48000.0, 512);
    const auto signal = testSignal(4096, 11u);

    juce::AudioBuffer<float> whole(2, 4096);
    for (int channel = 0; channel < 2; ++channel)
        whole.copyFrom(channel, 0, signal.data(), 4096);
    juce::AudioBuffer<float> pieces(whole);
    juce::MidiBuffer midi;

    processor.processBlock(whole, midi);
    for (int offset = 0; offset < 4096; offset += 64)
    {
        // The piece refers to 64 frames of pieces' own channels starting at offset, so processing
        // writes into pieces in place.
        juce::AudioBuffer<float> piece(pieces.getArrayOfWritePointers(), 2, offset, 64);
        other.processBlock(piece, midi);
    }

    // One block of 4096 samples and 64 blocks of 64 must match bit for bit.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ(whole.getSample(channel, i), pieces.getSample(channel, i)) << channel << ":" << i;
}

// A bypassed block leaves the dry input in the buffer, and the engine hears it all the same: once
// the bypass ends, the output is exactly what it would have been had the host never bypassed.
TEST_F(BlockProcessing, aBypassedBlockKeepsItsInputWhileTheEngineRunsOnIt)
{
    for (const int numChannels : {1, 2})
    {
        SCOPED_TRACE(testing::Message() << numChannels << " channels");
        TondoAudioProcessor bypassed, never;
        bypassed.prepareToPlay(48000.0, 512);
        never.prepareToPlay(48000.0, 512);
        const auto signal = testSignal(4096, 5u);
        juce::MidiBuffer midi;

        for (int offset = 0; offset < 4096; offset += 512)
        {
            juce::AudioBuffer<float> a(numChannels, 512), b(numChannels, 512);
            for (int channel = 0; channel < numChannels; ++channel)
            {
                a.copyFrom(channel, 0, signal.data() + offset, 512);
                b.copyFrom(channel, 0, signal.data() + offset, 512);
            }
            // A copy of the input is kept so a bypassed block can be compared against it after
            // processing.
            const juce::AudioBuffer<float> input(a);
            // The first four blocks are bypassed and the last four are processed.
            const bool bypass = offset < 2048;

            if (bypass)
                bypassed.processBlockBypassed(a, midi);
            else
                bypassed.processBlock(a, midi);
            never.processBlock(b, midi);

            for (int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ(a.getSample(channel, i), (bypass ? input : b).getSample(channel, i))
                        << channel << ":" << offset + i;
        }
    }
}

TEST_F(BlockProcessing, channelsAboveTheSecondAreNeverTouched)
{
    juce::AudioBuffer<float> buffer(3, 256);
    buffer.clear();
    buffer.setSample(0, 0, 1.0f);
    buffer.setSample(2, 10, 0.5f);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);

    EXPECT_EQ(buffer.getSample(2, 10), 0.5f);
    // Samples 0 to 9 of the third channel are still zero, and the 0.5 at sample 10 is unchanged.
    EXPECT_EQ(buffer.getMagnitude(2, 0, 10), 0.0f);
}

TEST_F(BlockProcessing, nonFiniteInputSamplesAreHeardAsSilence)
{
    TondoAudioProcessor clean;
    clean.prepareToPlay(48000.0, 512);
    setPlainValue(processor, "mix", 0.7f);
    setPlainValue(clean, "mix", 0.7f);

    const float poison[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    const auto signal = testSignal(8192, 3u);
    juce::MidiBuffer midi;

    for (int offset = 0; offset < 8192; offset += 512)
    {
        juce::AudioBuffer<float> dirty(2, 512);
        juce::AudioBuffer<float> reference(2, 512);
        for (int i = 0; i < 512; ++i)
        {
            const int n = offset + i;
            // The left channel is poisoned at n = 5, 102, 199 and so on, and the right at n = 1,
            // 90, 179 and so on. The poison cycles through NaN, +inf and -inf.
            const bool poisoned = n % 97 == 5;
            const float x = signal[static_cast<size_t>(n)];
            dirty.setSample(0, i, poisoned ? poison[n % 3] : x);
            dirty.setSample(1, i, n % 89 == 1 ? poison[(n + 1) % 3] : -x);
            // The reference holds zeros wherever the dirty buffer holds poison, so equal outputs
            // show that non-finite samples are heard as zero.
            reference.setSample(0, i, poisoned ? 0.0f : x);
            reference.setSample(1, i, n % 89 == 1 ? 0.0f : -x);
        }

        processor.processBlock(dirty, midi);
        clean.processBlock(reference, midi);

        ASSERT_TRUE(allFinite(dirty)) << "block at " << offset;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ(dirty.getSample(channel, i), reference.getSample(channel, i))
                    << channel << ":" << offset + i;
    }
}

TEST_F(BlockProcessing, anEngineGoneNonFiniteIsSilencedAndRecoversByItself)
{
    setPlainValue(processor, "mix", 0.5f);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, 512);

    // Poison the feedback network directly, as a numerical fault inside the engine would.
    for (auto& line : engine().lines)
        std::fill(line.buffer.begin(), line.buffer.end(), std::numeric_limits<float>::quiet_NaN());
    // The storage address is recorded to show that recovery clears the engine in place rather than
    // reallocating.
    const float* storageBefore = engine().lines[0].buffer.data();

    buffer.clear();
    processor.processBlock(buffer, midi);
    EXPECT_TRUE(allFinite(buffer)) << "the poisoned block reaches the host as silence";

    const auto signal = testSignal(512, 5u);
    for (int block = 0; block < 4; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom(channel, 0, signal.data(), 512);
        processor.processBlock(buffer, midi);
        ASSERT_TRUE(allFinite(buffer)) << "block " << block;
    }

    // After four blocks of signal following the poisoned block, the left output is clearly audible
    // again.
    EXPECT_GT(buffer.getMagnitude(0, 0, 512), 1e-3f) << "the reverb sounds again";
    EXPECT_EQ(engine().lines[0].buffer.data(), storageBefore) << "recovery keeps the engine's storage";
    for (const auto& line : engine().lines)
        for (const float sample : line.buffer)
            ASSERT_TRUE(std::isfinite(sample));
}

TEST(BlockProcessingUnprepared, aBlockBeforeAnyPrepareIsSilenceAndThePreparedProcessorSoundsAfterwards)
{
    TondoAudioProcessor processor;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, 256);
    const auto signal = testSignal(256, 9u);
    for (int channel = 0; channel < 2; ++channel)
        buffer.copyFrom(channel, 0, signal.data(), 256);

    processor.processBlock(buffer, midi);
    // Before prepareToPlay the whole block comes back silent on every channel, even though the
    // input was noise.
    EXPECT_EQ(buffer.getMagnitude(0, 256), 0.0f);

    processor.prepareToPlay(48000.0, 256);
    for (int channel = 0; channel < 2; ++channel)
        buffer.copyFrom(channel, 0, signal.data(), 256);
    processor.processBlock(buffer, midi);
    // The same processor, once prepared, passes audible output for the same input.
    EXPECT_GT(buffer.getMagnitude(0, 256), 1e-3f);
}
