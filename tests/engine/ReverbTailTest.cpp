#include "AudioAnalysis.h"
#include "EngineRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr double rate = 48000.0;

// Reverb time of the stereo impulse response in one octave band: both channels' band energies add up.
double bandReverbTime(const StereoBuffer& response, double centreHz)
{
    std::vector<double> left(response.left.begin(), response.left.end());
    std::vector<double> right(response.right.begin(), response.right.end());
    const auto bandL = audio_analysis::octaveBand(left, centreHz, rate);
    const auto bandR = audio_analysis::octaveBand(right, centreHz, rate);
    // The energies add, so one signal of sqrt(L^2 + R^2) carries the stereo energy into the integration.
    std::vector<double> combined(bandL.size());
    for (std::size_t n = 0; n < combined.size(); ++n)
        combined[n] = std::sqrt(bandL[n] * bandL[n] + bandR[n] * bandR[n]);
    return audio_analysis::reverbTimeT30(combined, rate);
}

// Settings under which the loop gain alone sets the decay: bass decays like the rest, damping far above the
// band, lush 0 (no modulation, no shimmer, the plug-in's minimum saturation of 0.3, which is linear at these
// levels).
ProcessorSettings measuringSettings(float decaySeconds)
{
    ProcessorSettings s;
    s.mix = 1.0f;
    s.decay = decaySeconds;
    s.lush = 0.0f;
    s.size = 1.0f;
    s.bassdecay = 1.0f;
    s.damp = 16000.0f;
    s.air = 0.0f;
    return s;
}

} // namespace

TEST(ReverbTail, MeasuredReverbTimeAtOneKilohertzMatchesTheDecaySetting)
{
    for (float decay : {1.0f, 3.0f, 10.0f})
    {
        const auto frames = static_cast<std::size_t>((1.1 * decay + 0.5) * rate);
        const auto response = renderFresh(measuringSettings(decay), impulse(frames), rate);
        const double measured = bandReverbTime(response, 1000.0);
        std::printf("decay %.1f s: T30 at 1 kHz %.3f s\n", decay, measured);
        EXPECT_NEAR(measured, decay, 0.15 * decay) << "decay setting " << decay << " s";
    }
}

TEST(ReverbTail, DefaultSettingsReverbTimePerOctaveBand)
{
    // The plug-in's defaults, with the mix at 1 so that only the tail is measured. Printed, not asserted: the
    // figures describe the sound (bass decay and damping shorten the ends), they are not a contract.
    ProcessorSettings s;
    s.mix = 1.0f;
    const auto response = renderFresh(s, impulse(static_cast<std::size_t>(4.0 * rate)), rate);
    for (double centre : {125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0})
    {
        const double t30 = bandReverbTime(response, centre);
        std::printf("default settings (decay 3 s): T30 at %5.0f Hz = %.3f s\n", centre, t30);
        EXPECT_GT(t30, 0.0) << "the tail must decay measurably at " << centre << " Hz";
    }
}

namespace
{
// Fills a tail with half a second of noise, freezes it, and returns 10.5 s of the frozen output.
StereoBuffer frozenTail(ProcessorSettings s, float noiseLevel, float saturationOverride = -1.0f)
{
    ReverbEngine engine;
    auto write = [&](const ProcessorSettings& settings)
    {
        settings.applyTo(engine);
        if (saturationOverride >= 0.0f)
            engine.saturation.target = saturationOverride;
    };
    write(s);
    engine.prepare(rate);
    ScopedFlushToZero ftz;
    float l, r;
    const auto noise = whiteNoise(static_cast<std::size_t>(0.5 * rate), noiseLevel);
    for (std::size_t n = 0; n < noise.size(); ++n)
    {
        if (n % 256 == 0)
            write(s);
        engine.processSample(noise.left[n], noise.right[n], l, r);
    }
    s.freeze = true;
    StereoBuffer held(static_cast<std::size_t>(10.5 * rate) + 1);
    for (std::size_t n = 0; n < held.size(); ++n)
    {
        if (n % 256 == 0)
            write(s);
        engine.processSample(0.0f, 0.0f, held.left[n], held.right[n]);
    }
    return held;
}

// Level change in dB from 1 s to 10 s after freezing, over half-second windows (a frozen tail beats, so
// shorter windows wander by a few tenths of a dB).
double frozenChangeDb(const std::vector<double>& left, const std::vector<double>& right)
{
    auto level = [&](double t)
    {
        const auto from = static_cast<std::size_t>(t * rate);
        const auto count = static_cast<std::size_t>(0.5 * rate);
        double sum = 0.0;
        for (std::size_t n = from; n < from + count; ++n)
            sum += left[n] * left[n] + right[n] * right[n];
        return sum;
    };
    return 10.0 * std::log10(level(10.0) / level(1.0));
}

std::vector<double> toDouble(const std::vector<float>& x)
{
    return std::vector<double>(x.begin(), x.end());
}
} // namespace

TEST(ReverbTail, FreezeHoldsTheBodyOfTheTailAtThePluginsDefaults)
{
    ProcessorSettings s;
    s.mix = 1.0f;
    const auto held = frozenTail(s, 0.1f); // about -15 dBFS of noise
    const auto left = toDouble(held.left);
    const auto right = toDouble(held.right);
    std::printf("frozen tail, 1 s to 10 s: broadband %.2f dB\n", frozenChangeDb(left, right));
    for (double centre : {250.0, 1000.0, 4000.0})
    {
        const double change = frozenChangeDb(audio_analysis::octaveBand(left, centre, rate),
                                             audio_analysis::octaveBand(right, centre, rate));
        std::printf("frozen tail, 1 s to 10 s: %4.0f Hz band %.2f dB\n", centre, change);
        // A frozen loop reads at whole samples and its saturation is blended out, so no band darkens or fades.
        EXPECT_NEAR(change, 0.0, 1.0) << centre << " Hz";
    }
}

TEST(ReverbTail, AFrozenLoopWithWholeSampleDelaysAndNoSaturationLosesNothing)
{
    // At 48 kHz and size 1.25 every line and loop allpass delay is a whole number of samples, so nothing in
    // the frozen loop filters: the loop gain, damping and bass factor are exactly 1.
    ProcessorSettings s;
    s.mix = 1.0f;
    s.size = 1.25f;
    const auto held = frozenTail(s, 0.5f, 0.0f);
    const double change = frozenChangeDb(toDouble(held.left), toDouble(held.right));
    std::printf("frozen lossless loop, 1 s to 10 s: %.3f dB\n", change);
    EXPECT_NEAR(change, 0.0, 0.5);
}

TEST(ReverbTail, LoudNoiseForAMinuteAtTheHeaviestSettingsStaysFiniteAndBounded)
{
    ProcessorSettings s;
    s.mix = 1.0f;
    s.lush = 1.0f;
    s.decay = 20.0f;
    s.size = 2.0f;
    s.duck = 0.0f;
    ReverbEngine engine;
    s.applyTo(engine);
    engine.prepare(rate);

    const auto second = static_cast<std::size_t>(rate);
    float peak = 0.0f;
    bool finite = true;
    std::uint32_t seed = 0xBADC0DEu;
    for (int block = 0; block < 60; ++block)
    {
        StereoBuffer input(second);
        for (std::size_t n = 0; n < second; ++n)
        {
            input.left[n] = nextNoise(seed);
            input.right[n] = nextNoise(seed);
        }
        const auto out = renderBlocks(engine, s, input);
        for (std::size_t n = 0; n < second; ++n)
        {
            finite = finite && std::isfinite(out.left[n]) && std::isfinite(out.right[n]);
            peak = std::max({peak, std::fabs(out.left[n]), std::fabs(out.right[n])});
        }
    }
    std::printf("60 s of full-scale noise at lush 1, decay 20 s, size 2: output peak %.3f\n", peak);
    EXPECT_TRUE(finite);
    // Full-scale noise in, a wet gain of 3 and a dense tail: a peak of a few units, nowhere near a runaway.
    EXPECT_LT(peak, 16.0f);
    for (const auto& line : engine.lines)
        for (float v : line.buffer)
            ASSERT_LT(std::fabs(v), 8.0f);
}
