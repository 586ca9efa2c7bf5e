/*
 * Checks how ReverbEngine::prepare sizes its buffers, derives rate-dependent values and resets
 * state. Helpers gather each ring's length, each allpass's integer delay and each buffer's data
 * pointer. Tests can then compare lengths with per-rate tables, compare pointers across prepares
 * to detect reallocation, and check that every stored sample is zero. runNoise fills an engine
 * with signal under lush, sweep and duck, so a later prepare has state to clear. Settings are
 * applied before prepare, and engines prepared differently are compared through
 * expectSameEngineState.
 */
#include "EngineRender.h"
#include "EngineState.h"
#include "ReverbEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Lengths come back in array order, so index i lines up with entry i of the expected tables.
template <typename Ring, std::size_t N> std::vector<std::size_t> lengthsOf(const std::array<Ring, N>& rings)
{
    std::vector<std::size_t> lengths;
    for (const auto& ring : rings)
        lengths.push_back(ring.buffer.size());
    return lengths;
}

// The integer delay is separate from the buffer length: at 48 kHz a 256-sample buffer holds a
// 142-sample delay.
template <std::size_t N> std::vector<int> delaysOf(const std::array<Allpass, N>& allpasses)
{
    std::vector<int> delays;
    for (const auto& ap : allpasses)
        delays.push_back(ap.delaySamples);
    return delays;
}

// Every buffer's storage, to check that preparing again does not reallocate.
std::vector<const float*> storageOf(const ReverbEngine& e)
{
    // The order is fixed (lines, left then right diffusers, loop allpasses A then B, pre-delays,
    // chorus, shimmer), so two calls can be compared element by element.
    std::vector<const float*> p;
    for (const auto& r : e.lines)
        p.push_back(r.buffer.data());
    for (const auto* group : {&e.inputDiffusersL, &e.inputDiffusersR})
        for (const auto& ap : *group)
            p.push_back(ap.buffer.data());
    for (const auto* group : {&e.loopAllpassA, &e.loopAllpassB})
        for (const auto& ap : *group)
            p.push_back(ap.buffer.data());
    for (const auto* r : {&e.predelayL, &e.predelayR, &e.chorusL, &e.chorusR})
        p.push_back(r->buffer.data());
    p.push_back(e.shimmer.buffer.data());
    return p;
}

bool everyBufferSilent(const ReverbEngine& e)
{
    // An empty buffer counts as silent, and -0.0f compares equal to 0.0f, so it counts as silence
    // too.
    auto silent = [](const std::vector<float>& b)
    {
        for (float v : b)
            if (v != 0.0f)
                return false;
        return true;
    };
    bool ok = silent(e.predelayL.buffer) && silent(e.predelayR.buffer) && silent(e.chorusL.buffer) &&
              silent(e.chorusR.buffer) && silent(e.shimmer.buffer);
    // The && stops scanning once any buffer has been found non-zero.
    for (const auto& r : e.lines)
        ok = ok && silent(r.buffer);
    for (const auto* group : {&e.inputDiffusersL, &e.inputDiffusersR})
        for (const auto& ap : *group)
            ok = ok && silent(ap.buffer);
    for (const auto* group : {&e.loopAllpassA, &e.loopAllpassB})
        for (const auto& ap : *group)
            ok = ok && silent(ap.buffer);
    return ok;
}

void runNoise(ReverbEngine& engine, int frames)
{
    // Turning on shimmer, sweep and ducking makes every stage write its buffers. A sweep rate of
    // 1e-4 radians per sample is one cycle in about 62832 samples.
    ProcessorSettings s;
    s.lush = 1.0f;
    s.sweep = 0.5f;
    s.sweepRateRadians = 1e-4f;
    s.duck = 0.5f;
    renderBlocks(engine, s, whiteNoise(static_cast<std::size_t>(frames), 0.5f));
}

using Lengths = std::vector<std::size_t>;
} // namespace

TEST(ReverbEnginePrepare, AConstructedEngineHoldsItsInitialSettingsAndNoStorage)
{
    ReverbEngine e;
    EXPECT_EQ(e.sampleRate, 48000.0);
    EXPECT_EQ(e.roomSize, 1.0f);
    EXPECT_EQ(e.decaySeconds, 2.0f);
    EXPECT_EQ(e.dampingHz, 6000.0f);
    EXPECT_EQ(e.wetGain, 3.0f);
    EXPECT_EQ(e.sendHighPassHz, 120.0f);
    EXPECT_EQ(e.smoothingCoeff, 0.01f);
    // Checking both current and target means no smoothed value starts with a glide pending.
    const std::pair<const Smoothed*, float> smoothed[] = {
        {&e.wetMix, 0.3f},        {&e.stereoWidth, 1.0f}, {&e.modDepth, 4.0f},      {&e.predelayMs, 18.0f},
        {&e.bassDecay, 0.85f},    {&e.duckAmount, 0.0f},  {&e.freezeAmount, 0.0f},  {&e.saturation, 0.0f},
        {&e.lushAmount, 0.0f},    {&e.airAmount, 0.0f},   {&e.sweepPosition, 1.0f}, {&e.sweepResonance, 0.3f},
        {&e.shimmerAmount, 0.0f},
    };
    for (const auto& [s, value] : smoothed)
    {
        EXPECT_EQ(s->current, value);
        EXPECT_EQ(s->target, value);
    }
    EXPECT_EQ(e.duckAttackCoeff, 0.05f);
    EXPECT_EQ(e.duckReleaseCoeff, 0.001f);
    EXPECT_EQ(e.modReferenceLength, 2880.0f);
    EXPECT_EQ(e.loopAllpassBModDepth, 12.0f);
    EXPECT_EQ(e.inputDiffusersL[0].gain, 0.7f);
    EXPECT_EQ(e.inputDiffusersR[3].gain, 0.7f);
    EXPECT_EQ(e.loopAllpassA[0].gain, 0.5f);
    EXPECT_EQ(e.loopAllpassB[7].gain, 0.5f);
    EXPECT_EQ(e.lineDamping[0].coeff, 0.5f);
    EXPECT_EQ(e.dcBlockL.r, 0.9995f);
    EXPECT_EQ(e.shimmer.toneCoeff, 0.76f);
    EXPECT_EQ(e.shimmer.ratio, 2.0f);
    EXPECT_EQ(e.sweepFilter.coeffB[0], 1.0f);
    // Before prepare, no line is marked left; prepare assigns the pattern checked in
    // DerivesRateDependentValues.
    EXPECT_EQ(e.lineIsLeft, (std::array<bool, 8>{}));
    // Every buffer pointer is expected to be null, as no storage exists before prepare.
    EXPECT_TRUE(storageOf(e) == std::vector<const float*>(storageOf(e).size(), nullptr));
}

TEST(ReverbEnginePrepare, BufferLengthsFollowTheRate)
{
    struct Case
    {
        double rate;
        Lengths lines, diffusers, loopA, loopB;
        std::vector<int> delaysL, delaysR;
        std::size_t predelay, shimmer, chorus;
    };
    const Case cases[] = {
        {48000.0,
         {4096, 4096, 8192, 8192, 8192, 16384, 16384, 16384},
         {256, 128, 512, 512},
         {256, 256, 256, 512, 256, 512, 256, 512},
         {128, 256, 128, 256, 256, 256, 128, 256},
         {142, 107, 379, 277},
         {149, 113, 397, 283},
         16384,
         16384,
         4096},
        {44100.0,
         {4096, 4096, 4096, 8192, 8192, 8192, 16384, 16384},
         {256, 128, 512, 512},
         {256, 256, 256, 512, 256, 256, 256, 512},
         {128, 256, 128, 256, 128, 256, 128, 256},
         {130, 98, 348, 254},
         {136, 103, 364, 260},
         16384,
         16384,
         4096},
        {96000.0,
         {8192, 8192, 16384, 16384, 16384, 32768, 32768, 32768},
         {512, 256, 1024, 1024},
         {512, 512, 512, 1024, 512, 1024, 512, 1024},
         {256, 512, 256, 512, 256, 512, 256, 512},
         {284, 214, 758, 554},
         {298, 226, 794, 566},
         32768,
         32768,
         8192},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz");
        ReverbEngine e;
        e.prepare(c.rate);
        EXPECT_EQ(lengthsOf(e.lines), c.lines);
        EXPECT_EQ(lengthsOf(e.inputDiffusersL), c.diffusers);
        EXPECT_EQ(lengthsOf(e.inputDiffusersR), c.diffusers);
        EXPECT_EQ(delaysOf(e.inputDiffusersL), c.delaysL);
        EXPECT_EQ(delaysOf(e.inputDiffusersR), c.delaysR);
        EXPECT_EQ(lengthsOf(e.loopAllpassA), c.loopA);
        EXPECT_EQ(lengthsOf(e.loopAllpassB), c.loopB);
        EXPECT_EQ(e.predelayL.buffer.size(), c.predelay);
        EXPECT_EQ(e.predelayR.buffer.size(), c.predelay);
        EXPECT_EQ(e.shimmer.buffer.size(), c.shimmer);
        EXPECT_EQ(e.chorusL.buffer.size(), c.chorus);
        EXPECT_EQ(e.chorusR.buffer.size(), c.chorus);
        // The mask is length − 1 (4095 for a 4096-sample line), which wraps indices into a
        // power-of-two ring.
        EXPECT_EQ(e.lines[0].mask, static_cast<int>(c.lines[0]) - 1);
        // Newly sized buffers must start at zero.
        EXPECT_TRUE(everyBufferSilent(e));
    }
}

TEST(ReverbEnginePrepare, DerivesRateDependentValues)
{
    ReverbEngine e;
    e.prepare(48000.0);
    EXPECT_NEAR(e.dcBlockL.r, 0.99921f, 1e-5f);
    EXPECT_EQ(e.dcBlockR.r, e.dcBlockL.r);
    // At 48 kHz the smoothing time constant is 480 samples, i.e. 10 ms.
    EXPECT_NEAR(e.smoothingCoeff, 1.0f - std::exp(-1.0f / 480.0f), 1e-9f);
    EXPECT_EQ(e.modReferenceLength, 0.0617f * 48000.0f);
    // 384 and 240 samples are 8 ms and 5 ms at 48 kHz.
    EXPECT_EQ(e.chorusBaseDelay, 384.0f);
    EXPECT_EQ(e.chorusDepth, 240.0f);
    EXPECT_EQ(e.loopAllpassBModDepth, 12.0f);
    EXPECT_EQ(e.lineIsLeft, (std::array<bool, 8>{true, false, false, true, false, true, true, false}));
    EXPECT_EQ(e.inputSign, (std::array<float, 8>{1, -1, 1, -1, 1, -1, 1, -1}));
    // Start phases above π are stored one turn of 2π lower, so 3.6 and 4.2 become about −2.68 and
    // −2.08.
    EXPECT_EQ(e.lfoPhase[6], 3.6f - 6.2831855f);
    EXPECT_EQ(e.lfoPhase[7], 4.2f - 6.2831855f);
    // 0.21 cycles per second become radians per sample: 0.21 × 2π / 48000.
    EXPECT_NEAR(e.lfoIncrement[0], 0.21 * 6.2831853 / 48000.0, 1e-10);
    EXPECT_NEAR(e.noiseIncrement[7], 1.61 / 48000.0, 1e-10);
    EXPECT_NEAR(e.noiseFrom[0], -0.730604f, 1e-6f);
    EXPECT_NEAR(e.noiseTo[0], -0.743824f, 1e-6f);
    EXPECT_NEAR(e.noiseFrom[1], -0.068273f, 1e-6f);
    EXPECT_NEAR(e.noiseTo[1], 0.115426f, 1e-6f);
    // One-pole split coefficients follow 1 − exp(−2π f / rate), at 350 Hz for the bass split and
    // 4500 Hz for the air split.
    EXPECT_NEAR(e.bassSplit[0].coeff, 1.0f - std::exp(-6.2831855f * 350.0f / 48000.0f), 1e-7f);
    EXPECT_NEAR(e.airSplit[1].coeff, 1.0f - std::exp(-6.2831855f * 4500.0f / 48000.0f), 1e-7f);
    EXPECT_EQ(e.sweepFilter.sampleRate, 48000.0);
    EXPECT_EQ(e.sweepFilter.countdown, 0);

    ReverbEngine e44;
    e44.prepare(44100.0);
    // Loop allpass lengths are kept fractional, not rounded to whole samples.
    EXPECT_NEAR(e44.loopAllpassALength[0], 120.35625f, 1e-4f);
    EXPECT_NEAR(e44.loopAllpassBLength[0], 67.06875f, 1e-4f);
}

TEST(ReverbEnginePrepare, LineDelaysAndLoopGainsFollowRoomSizeAndDecay)
{
    const float delays48k[] = {1137.6f, 1512.0f, 1972.8f, 2558.4f, 3259.2f, 3806.4f, 4315.2f, 4881.6f};
    const float gains[] = {0.90798f, 0.87624f, 0.85182f, 0.80640f, 0.77462f, 0.73948f, 0.72115f, 0.68216f};
    ReverbEngine e48, e44;
    e48.prepare(48000.0);
    e44.prepare(44100.0);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_NEAR(e48.lineDelayTarget[i], delays48k[i], 2e-3f) << "line " << i;
        EXPECT_NEAR(e48.lineGainTarget[i], gains[i], 1e-5f) << "line " << i;
        // Line delays in samples scale with the rate, so the delays in seconds, and hence the
        // expected gains, are the same at 44.1 kHz and 48 kHz.
        EXPECT_NEAR(e44.lineDelayTarget[i], delays48k[i] * 44100.0f / 48000.0f, 2e-3f) << "line " << i;
        EXPECT_NEAR(e44.lineGainTarget[i], gains[i], 1e-5f) << "line " << i;
        // Prepare snaps the current delays and gains to their targets.
        EXPECT_EQ(e48.lineDelayCurrent[i], e48.lineDelayTarget[i]) << "no glide right after prepare";
        EXPECT_EQ(e48.lineGainCurrent[i], e48.lineGainTarget[i]) << "no glide right after prepare";
    }

    struct Case
    {
        float roomSize;
        int line;
        float expected;
    };
    const Case cases[] = {
        {0.3f, 0, 341.28f},
        {0.3f, 7, 1464.48f},
        {0.001f, 0, 4.0f},
        {-1.0f, 3, 4.0f},
        {100.0f, 0, 4096.0f - 8.0f},
        {100.0f, 7, 16384.0f - 8.0f},
        {std::numeric_limits<float>::quiet_NaN(), 2,
         4.0f}, // a broken setting cannot push a read outside the line
    };
    for (const auto& c : cases)
    {
        e48.roomSize = c.roomSize;
        e48.updateDelayTimes();
        EXPECT_NEAR(e48.lineDelayTarget[c.line], c.expected, 1e-3f)
            << "room size " << c.roomSize << " line " << c.line;
        // Even for extreme or NaN sizes, the loop gain stays below 1.
        EXPECT_LT(e48.lineGainTarget[c.line], 1.0f);
    }
}

// Zero, negative and non-finite rates must give both the same state and the same output as a 48
// kHz prepare.
TEST(ReverbEnginePrepare, RatesThatAreNotPositiveOrNotFinitePrepareAs48k)
{
    for (double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
    {
        SCOPED_TRACE(testing::Message() << "rate " << rate);
        ReverbEngine reference, e;
        reference.prepare(48000.0);
        e.prepare(rate);
        expectSameEngineState(e, reference);

        ProcessorSettings s;
        const auto input = whiteNoise(4800, 0.5f);
        // Only the left channel is compared here; the full state comparison is above.
        EXPECT_EQ(renderBlocks(e, s, input).left, renderBlocks(reference, s, input).left);
    }
}

// Buffers at a gigahertz would take seconds to fill and more memory than a host has; their sizes
// would not even fit an int.
TEST(ReverbEnginePrepare, RatesAboveTheHighestArePreparedAtTheHighest)
{
    // Any rate above the maximum, up to the largest double, must prepare exactly as the maximum
    // does.
    ReverbEngine reference;
    reference.prepare(ReverbEngine::maxSampleRate);
    EXPECT_EQ(ReverbEngine::maxSampleRate, 768000.0);
    for (double rate : {768000.5, 1e9, 1e12, std::numeric_limits<double>::max()})
    {
        SCOPED_TRACE(testing::Message() << "rate " << rate);
        ReverbEngine e;
        e.prepare(rate);
        EXPECT_EQ(e.sampleRate, ReverbEngine::maxSampleRate);
        expectSameEngineState(e, reference);
    }
}

TEST(ReverbEnginePrepare, PreparingAgainResetsEverythingButTheSettings)
{
    ProcessorSettings s;
    s.decay = 7.0f;
    s.size = 1.4f;
    s.damp = 4000.0f;
    s.mix = 0.8f;
    s.bloom[3] = 0.2f;

    // The used engine is prepared at 44.1 kHz and filled with signal, then prepared at 48 kHz. It
    // must end up identical to a fresh engine given the same settings.
    ReverbEngine used, fresh;
    s.applyTo(used);
    used.prepare(44100.0);
    runNoise(used, 20000);
    // Settings are applied again before the second prepare, as for the fresh engine, so both
    // prepare from the same stored settings.
    s.applyTo(used);
    used.prepare(48000.0);

    s.applyTo(fresh);
    fresh.prepare(48000.0);
    expectSameEngineState(used, fresh);

    EXPECT_EQ(used.decaySeconds, 7.0f);
    EXPECT_EQ(used.roomSize, 1.4f);
    // The smoothed mix starts at its target after prepare, with no glide.
    EXPECT_EQ(used.wetMix.current, 0.8f);       // snapped to the surviving target
    EXPECT_EQ(used.bloomL.gain[3], 1.0f);       // bloom restarts transparent ...
    EXPECT_EQ(used.bloomL.gainTarget[3], 1.0f); // ... until the next block's targets arrive
    EXPECT_TRUE(everyBufferSilent(used));
}

// Buffers sized at 96 kHz are reused at 48 kHz and 44.1 kHz and again at 96 kHz, and each prepare
// still zeroes the signal runNoise left in them.
TEST(ReverbEnginePrepare, PreparingAgainAtTheSameOrALowerRateKeepsEveryBuffersStorage)
{
    ReverbEngine e;
    e.prepare(96000.0);
    const auto storage = storageOf(e);
    runNoise(e, 5000);
    for (double rate : {96000.0, 48000.0, 44100.0, 96000.0})
    {
        e.prepare(rate);
        EXPECT_EQ(storageOf(e), storage) << rate << " Hz";
        EXPECT_TRUE(everyBufferSilent(e)) << rate << " Hz";
    }
}

TEST(ReverbEnginePrepare, PreparingAtAHigherRateGrowsTheBuffersAndSilencesThem)
{
    ReverbEngine e;
    e.prepare(48000.0);
    runNoise(e, 5000);
    e.prepare(96000.0);
    // Growing to 96 kHz gives the same lengths as a fresh prepare at that rate.
    EXPECT_EQ(lengthsOf(e.lines), (Lengths{8192, 8192, 16384, 16384, 16384, 32768, 32768, 32768}));
    EXPECT_TRUE(everyBufferSilent(e));
}

TEST(ReverbEnginePrepare, CoefficientRulesClampTheCornerFrequency)
{
    ReverbEngine e;
    e.prepare(48000.0);
    EXPECT_NEAR(e.dampingCoefficient(9000.0f), 0.692136f, 1e-6f);
    EXPECT_NEAR(e.sendHighPassCoefficient(120.0f), 0.0155852f, 1e-7f);
    // Damping corners are clamped to between 20 Hz and 0.49 × rate (23520 Hz at 48 kHz). The send
    // high-pass corner has a 5 Hz floor.
    EXPECT_EQ(e.dampingCoefficient(5.0f), e.dampingCoefficient(20.0f));
    EXPECT_EQ(e.dampingCoefficient(40000.0f), e.dampingCoefficient(0.49f * 48000.0f));
    EXPECT_EQ(e.sendHighPassCoefficient(1.0f), e.sendHighPassCoefficient(5.0f));
    e.prepare(22050.0);
    // At 22.05 kHz, 16000 Hz is above 0.49 × 22050 = 10804.5, so that bound is used.
    EXPECT_NEAR(e.dampingCoefficient(16000.0f), 0.953984f, 1e-6f);

    // prepare applies the same rules to the stored settings
    e.dampingHz = 3000.0f;
    // Prepare recomputes the damping and send high-pass coefficients from the stored corner
    // frequencies.
    e.sendHighPassHz = 300.0f;
    e.prepare(44100.0);
    EXPECT_EQ(e.lineDamping[5].coeff, e.dampingCoefficient(3000.0f));
    EXPECT_EQ(e.sendHighPass[1].coeff, e.sendHighPassCoefficient(300.0f));
}
