/*
 * Tests ReverbEngine's sample processing end to end. Each test builds ProcessorSettings, writes
 * them into a fresh engine, prepares it at 48 kHz and renders input through renderBlocks or
 * processSample. It then checks output samples, energies or engine fields such as lines,
 * predelayMs, saturation and the line delay and gain values. The helpers share the fixed rate, and
 * settings are always applied before prepare; later applyTo calls without prepare act as changes
 * mid-stream.
 */
#include "EngineRender.h"
#include "ReverbEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr double rate = 48000.0;

// Returns the same engine it was given, so a call can sit directly inside renderBlocks.
ReverbEngine& prepared(ReverbEngine& engine, const ProcessorSettings& s)
{
    s.applyTo(engine);
    engine.prepare(rate);
    return engine;
}

// Sums squares in double from index from to the end; a from at or past the size gives 0.
double energy(const std::vector<float>& x, std::size_t from = 0)
{
    double sum = 0.0;
    for (std::size_t n = from; n < x.size(); ++n)
        sum += static_cast<double>(x[n]) * x[n];
    return sum;
}

// Index of the first sample whose magnitude exceeds the threshold, or -1.
long onset(const std::vector<float>& x, float threshold)
{
    for (std::size_t n = 0; n < x.size(); ++n)
        if (std::fabs(x[n]) > threshold)
            return static_cast<long>(n);
    return -1;
}

// Default settings with mix 1, so the output holds only the wet signal.
ProcessorSettings wetOnly()
{
    ProcessorSettings s;
    s.mix = 1.0f;
    return s;
}
} // namespace

// memcmp compares bit patterns, so with mix 0 the dry output must match the input exactly, even
// with lush, sweep and duck active; the last check reads a delay line to show the wet network
// still ran.
TEST(ReverbEngineProcess, MixZeroPassesTheInputBitForBitWhileTheTailRuns)
{
    ProcessorSettings s;
    s.mix = 0.0f;
    s.lush = 1.0f;
    s.sweep = 0.3f;
    s.sweepRateRadians = sweepRateFor(2.0, rate);
    s.duck = 1.0f;
    ReverbEngine engine;
    prepared(engine, s);
    const auto input = whiteNoise(24000, 0.9f);
    const auto out = renderBlocks(engine, s, input);
    EXPECT_EQ(std::memcmp(out.left.data(), input.left.data(), input.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(out.right.data(), input.right.data(), input.size() * sizeof(float)), 0);
    EXPECT_GT(std::fabs(engine.lines[0].buffer[100]), 1e-6f) << "the wet path keeps running";
}

TEST(ReverbEngineProcess, SilenceInGivesSilenceOutAfterPrepare)
{
    ProcessorSettings heavy = wetOnly();
    heavy.lush = 1.0f;
    heavy.air = 1.0f;
    heavy.sweep = 0.2f;
    heavy.sweepres = 1.0f;
    heavy.sweepRateRadians = sweepRateFor(0.5, rate);
    // Both plain wet-only and heavily modulated settings get one second of zeros and must stay at
    // the level of the tiny write offset.
    for (const auto& s : {wetOnly(), heavy})
    {
        ReverbEngine engine;
        prepared(engine, s);
        const auto out = renderBlocks(engine, s, StereoBuffer(48000));
        for (std::size_t n = 0; n < out.size(); ++n)
        {
            // Only the 1e-20 that every line write carries can circulate.
            ASSERT_LT(std::fabs(out.left[n]), 1e-15f) << "sample " << n;
            ASSERT_LT(std::fabs(out.right[n]), 1e-15f) << "sample " << n;
        }
    }
}

TEST(ReverbEngineProcess, OutputDependsOnlyOnInputAndSettingsAfterPrepare)
{
    ProcessorSettings s = wetOnly();
    s.lush = 1.0f;
    s.duck = 0.3f;
    s.sweep = 0.6f;
    s.sweepRateRadians = sweepRateFor(1.0, rate);
    const auto input = whiteNoise(48000, 0.7f, 42u);

    // Two fresh engines with identical settings and input must give identical vectors, so nothing
    // outside prepare's reset may leak into the output.
    ReverbEngine a, b;
    const auto outA = renderBlocks(prepared(a, s), s, input);
    const auto outB = renderBlocks(prepared(b, s), s, input);
    EXPECT_EQ(outA.left, outB.left);
    EXPECT_EQ(outA.right, outB.right);

    // The same engine, prepared again after a different history, repeats itself exactly.
    renderBlocks(a, s, whiteNoise(10000, 1.0f, 7u));
    // Re-preparing after 10000 samples of other noise must reproduce outA, so prepare has to clear
    // every buffer and phase that the render uses.
    const auto again = renderBlocks(prepared(a, s), s, input);
    EXPECT_EQ(again.left, outA.left);
    EXPECT_EQ(again.right, outA.right);
}

TEST(ReverbEngineProcess, OutputDoesNotDependOnTheBlockSize)
{
    ProcessorSettings s = wetOnly();
    s.lush = 0.8f;
    const auto input = whiteNoise(20000, 0.5f);
    ReverbEngine reference;
    const auto expected = renderBlocks(prepared(reference, s), s, input, 512);
    // Block sizes of 1, 64, 333 and 4096 must all match the 512-sample render exactly, so the
    // settings written per block must not change the sample-level result.
    for (std::size_t block : {1u, 64u, 333u, 4096u})
    {
        ReverbEngine engine;
        const auto out = renderBlocks(prepared(engine, s), s, input, block);
        EXPECT_EQ(out.left, expected.left) << "block " << block;
        EXPECT_EQ(out.right, expected.right) << "block " << block;
    }
}

TEST(ReverbEngineProcess, PreDelayShiftsTheTailsOnsetAndIsLimitedToTheBuffer)
{
    struct Case
    {
        float predelayMs;
        long shiftSamples;
    };
    // 0 ms still delays by one sample; the engine holds longer settings at the buffer length minus 4.
    const Case cases[] = {{0.0f, 0}, {100.0f, 4799}, {250.0f, 11999}, {1000.0f, 16380 - 1}};
    long baseline = -1;
    for (const auto& c : cases)
    {
        ProcessorSettings s = wetOnly();
        s.lush = 0.0f;
        ReverbEngine engine;
        s.applyTo(engine);
        engine.predelayMs.target = c.predelayMs; // past the processor's 250 ms clamp on purpose
        engine.prepare(rate);
        StereoBuffer in = impulse(30000);
        StereoBuffer out(in.size());
        for (std::size_t n = 0; n < in.size(); ++n)
            engine.processSample(in.left[n], in.right[n], out.left[n], out.right[n]);
        // The first left sample above 1e-9 marks the tail's onset.
        const long start = onset(out.left, 1e-9f);
        ASSERT_GE(start, 0);
        // The first case sets the baseline, so each expected shift is relative to 0 ms.
        if (baseline < 0)
            baseline = start;
        EXPECT_EQ(start - baseline, c.shiftSamples) << c.predelayMs << " ms";
    }
}

TEST(ReverbEngineProcess, APreDelayTargetThatIsNotFiniteForOneBlockDoesNotStick)
{
    // One block's target that is not a number or infinite must not leave the glide stuck: with the next
    // finite target the pre-delay is that target again, and the tail starts exactly when it would have.
    auto onsetAfter = [](float firstBlockTarget)
    {
        ProcessorSettings s = wetOnly();
        s.lush = 0.0f;
        s.predelay = 100.0f;
        ReverbEngine engine;
        prepared(engine, s);
        float l, r;
        // The bad target is written straight to the field for 256 silent samples before applyTo
        // restores 100 ms.
        engine.predelayMs.target = firstBlockTarget;
        for (int n = 0; n < 256; ++n)
            engine.processSample(0.0f, 0.0f, l, r);
        s.applyTo(engine);
        StereoBuffer in = impulse(12000);
        StereoBuffer out(in.size());
        for (std::size_t n = 0; n < in.size(); ++n)
            engine.processSample(in.left[n], in.right[n], out.left[n], out.right[n]);
        EXPECT_EQ(engine.predelayMs.current, 100.0f) << "after a first block at " << firstBlockTarget;
        return onset(out.left, 1e-9f);
    };
    const long expected = onsetAfter(100.0f);
    // 100 ms is 4800 samples, so a good run's onset cannot come earlier.
    ASSERT_GE(expected, 4800);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()})
        EXPECT_EQ(onsetAfter(bad), expected) << "after a first block at " << bad;
}

TEST(ReverbEngineProcess, MonoInputStillGivesAStereoTailWhoseWidthFollowsTheSetting)
{
    // Share of side energy in the total, for width 0 and width 1.
    double difference[2] = {};
    for (int w = 0; w < 2; ++w)
    {
        ProcessorSettings s = wetOnly();
        s.width = static_cast<float>(w);
        StereoBuffer in = whiteNoise(24000, 0.5f);
        // Right copies left, so any side signal comes from the engine itself.
        in.right = in.left;
        ReverbEngine engine;
        const auto out = renderBlocks(prepared(engine, s), s, in);
        std::vector<float> side(out.size());
        for (std::size_t n = 0; n < out.size(); ++n)
            side[n] = out.left[n] - out.right[n];
        difference[w] = energy(side) / (energy(out.left) + energy(out.right));
    }
    EXPECT_GT(difference[0], 1e-3) << "width 0 keeps a side gain of 0.2";
    // Width 1 must give more than four times the side share of width 0.
    EXPECT_GT(difference[1], 4.0 * difference[0]);
}

TEST(ReverbEngineProcess, FreezeShutsNewInputOutOfTheTail)
{
    ProcessorSettings s = wetOnly();
    s.freeze = true;
    ReverbEngine engine;
    prepared(engine, s);
    // Freeze is on from prepare, so the input must never reach the output or any delay line.
    const auto out = renderBlocks(engine, s, whiteNoise(24000, 1.0f));
    for (float v : out.left)
        ASSERT_LT(std::fabs(v), 1e-15f);
    for (const auto& line : engine.lines)
        for (float v : line.buffer)
            ASSERT_LT(std::fabs(v), 1e-15f);
}

TEST(ReverbEngineProcess, SaturationBelowItsThresholdLeavesTheLoopLinear)
{
    const auto input = whiteNoise(12000, 4.0f); // loud enough that the clipper would act
    auto render = [&](float saturation)
    {
        ProcessorSettings s = wetOnly();
        s.lush = 0.0f;
        ReverbEngine engine;
        s.applyTo(engine);
        engine.saturation.target = saturation;
        engine.prepare(rate);
        StereoBuffer out(input.size());
        for (std::size_t n = 0; n < input.size(); ++n)
            engine.processSample(input.left[n], input.right[n], out.left[n], out.right[n]);
        return out.left;
    };
    // 0.001 must leave the output identical to saturation 0 while 0.0011 must change it, which
    // pins the threshold between the two values.
    const auto linear = render(0.0f);
    EXPECT_EQ(render(0.001f), linear);
    EXPECT_NE(render(0.0011f), linear);
}

TEST(ReverbEngineProcess, ShimmerAtZeroFeedsNothingBackWhileTheShifterRuns)
{
    ProcessorSettings s = wetOnly();
    s.lush = 0.5f; // shimmer level 0
    ReverbEngine engine;
    renderBlocks(prepared(engine, s), s, whiteNoise(12000, 0.5f));
    // At lush 0.5 the feedback stays exactly 0 while shimmer.tone2 has moved; at lush 1 the
    // feedback becomes nonzero.
    EXPECT_EQ(engine.shimmerFeedback, 0.0f);
    EXPECT_NE(engine.shimmer.tone2, 0.0f);

    s.lush = 1.0f;
    ReverbEngine shimmering;
    renderBlocks(prepared(shimmering, s), s, whiteNoise(12000, 0.5f));
    EXPECT_NE(shimmering.shimmerFeedback, 0.0f);
}

TEST(ReverbEngineProcess, DuckingScalesTheWetSignalByTheDuckDepthUnderALoudInput)
{
    // Full-scale noise holds the envelope above 2/3, so the full depth applies. Ducking comes after the
    // network, so the ducked tail is the unducked tail times the duck gain.
    const auto input = whiteNoise(24000, 1.0f);
    std::vector<float> out[3];
    const float depths[3] = {0.0f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i)
    {
        ProcessorSettings s = wetOnly();
        s.lush = 0.0f;
        s.air = 0.0f;
        s.duck = depths[i];
        ReverbEngine engine;
        out[i] = renderBlocks(prepared(engine, s), s, input).left;
    }
    // The first quarter second is skipped so the envelope and tail have settled before energies
    // are compared.
    const std::size_t settled = 12000;
    // Depth 0.5 halves the amplitude, so the energy ratio is 0.25; depth 1 removes nearly
    // everything.
    EXPECT_NEAR(energy(out[1], settled) / energy(out[0], settled), 0.25, 0.02);
    EXPECT_LT(energy(out[2], settled) / energy(out[0], settled), 1e-3);
}

TEST(ReverbEngineProcess, AirRaisesTheHighsOfTheWetSignal)
{
    auto highEnergy = [](float air)
    {
        ProcessorSettings s = wetOnly();
        s.air = air;
        ReverbEngine engine;
        const auto out = renderBlocks(prepared(engine, s), s, whiteNoise(24000, 0.5f)).left;
        // A crude high-pass: the first difference weighs the top octave most.
        double e = 0.0;
        for (std::size_t n = 1; n < out.size(); ++n)
            e += std::pow(static_cast<double>(out[n]) - out[n - 1], 2.0);
        return e;
    };
    // Air at 1 must more than double the first-difference energy compared with air at 0.
    EXPECT_GT(highEnergy(1.0f), 2.0 * highEnergy(0.0f));
}

TEST(ReverbEngineProcess, RoomSizeAndDecayChangesGlideInsteadOfJumping)
{
    ProcessorSettings s = wetOnly();
    ReverbEngine engine;
    prepared(engine, s);
    // Copies of the current delays and gains before the change, used to check the first smoothing
    // step.
    const auto before = engine.lineDelayCurrent;
    const auto gainBefore = engine.lineGainCurrent;
    // The fields are written directly and updateDelayTimes recomputes the targets; one sample
    // later each current value must be exactly one smoothing step along, (target - before) * k +
    // before. For example, before 1000, target 2000 and k 0.01 give 1010.
    engine.roomSize = 2.0f;
    engine.decaySeconds = 10.0f;
    engine.updateDelayTimes();
    float l, r;
    engine.processSample(0.0f, 0.0f, l, r);
    const float k = engine.smoothingCoeff;
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(engine.lineDelayCurrent[i], (engine.lineDelayTarget[i] - before[i]) * k + before[i]);
        EXPECT_EQ(engine.lineGainCurrent[i], (engine.lineGainTarget[i] - gainBefore[i]) * k + gainBefore[i]);
        // That first step must stay under 1 % of the old delay, so the change glides rather than
        // jumps.
        EXPECT_LT(engine.lineDelayCurrent[i] - before[i], 0.01f * before[i]) << "line " << i;
    }
    for (int n = 0; n < 4800; ++n) // ten time constants
        engine.processSample(0.0f, 0.0f, l, r);
    // After the 4800 samples each delay must be within 0.1 % of its target.
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(engine.lineDelayCurrent[i], engine.lineDelayTarget[i], 1e-3f * engine.lineDelayTarget[i]);
}
