/*
 * Tests a 16-band gain bank. Unprepared it is silent; prepared it reproduces its input. prepare
 * derives coefficients that depend on the rate and falls back to 48 kHz. Target gains are clamped
 * to 0..1 and reached only through a glide applied per sample. The helpers build a prepared bank
 * and measure a sine's level through it.
 */
#include "BloomBank.h"
#include "EngineMath.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace
{
BloomBank preparedBank(double rate = 48000.0)
{
    BloomBank bank;
    bank.prepare(rate);
    return bank;
}

std::array<float, 16> allGains(float g)
{
    std::array<float, 16> gains;
    gains.fill(g);
    return gains;
}

// RMS of the bank's output for a sine, after the gains and filters have settled.
double sineLevel(BloomBank& bank, float hz, double rate)
{
    // The period is whole samples, for example 48000 / 1150 gives 41, so the window is close to 20
    // full cycles and the mean of sin² is close to 0.5.
    const auto period = static_cast<int>(rate / hz);
    double sum = 0.0;
    // 0.2 s is about 16 of the glide's 12 ms time constants. It also lets the tone from a previous
    // call on the same bank die away.
    const int settle = static_cast<int>(rate * 0.2);
    const int measure = period * 20;
    for (int n = 0; n < settle + measure; ++n)
    {
        const float y =
            bank.processSample(std::sin(6.2831853f * hz * static_cast<float>(n) / static_cast<float>(rate)));
        if (n >= settle)
            sum += static_cast<double>(y) * y;
    }
    return std::sqrt(sum / measure);
}
} // namespace

TEST(BloomBank, IsSilentUntilPreparedAndTransparentAfterwards)
{
    BloomBank unprepared;
    EXPECT_EQ(unprepared.processSample(1.0f), 0.0f); // all gains 0 at construction

    auto bank = preparedBank();
    std::uint32_t seed = 99u;
    for (int n = 0; n < 48000; ++n)
    {
        const float x = nextNoise(seed);
        ASSERT_NEAR(bank.processSample(x), x, 2e-6f) << "sample " << n;
    }
}

TEST(BloomBank, PrepareDerivesCoefficientsForTheRate)
{
    auto bank = preparedBank(48000.0);
    EXPECT_NEAR(bank.splitCoeff[0], 0.01422f, 1e-5f);
    // This matches 1 - exp(-1/576), with 576 = 0.012 s × 48000. Such a glide covers half its
    // distance after 12 × ln 2 ≈ 8.3 ms, the figure checked further down.
    EXPECT_NEAR(bank.gainSmoothingCoeff, 0.0017346f, 1e-7f);
    for (int k = 1; k < 15; ++k)
        EXPECT_GT(bank.splitCoeff[k], bank.splitCoeff[k - 1]) << "splits rise with k";
    for (int k = 0; k < 16; ++k)
    {
        EXPECT_EQ(bank.gain[k], 1.0f);
        EXPECT_EQ(bank.gainTarget[k], 1.0f);
    }
}

TEST(BloomBank, RatesThatAreNotPositiveFallBackTo48k)
{
    const auto reference = preparedBank(48000.0);
    // NaN is included so that a rate which fails every comparison also takes the fallback.
    for (double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN()})
    {
        const auto bank = preparedBank(rate);
        EXPECT_EQ(bank.sampleRate, 48000.0) << "rate " << rate;
        EXPECT_EQ(bank.splitCoeff, reference.splitCoeff) << "rate " << rate;
        EXPECT_EQ(bank.gainSmoothingCoeff, reference.gainSmoothingCoeff) << "rate " << rate;
    }
}

TEST(BloomBank, TargetsAreClampedAndTakeEffectOnlyThroughTheGlide)
{
    auto bank = preparedBank();
    std::array<float, 17> gains;
    gains.fill(0.5f);
    gains[0] = -0.5f;
    gains[15] = 1.7f;
    gains[16] = std::numeric_limits<float>::quiet_NaN(); // beyond the 16 the bank reads
    bank.setTargetGains(gains.data());
    EXPECT_EQ(bank.gainTarget[0], 0.0f);
    EXPECT_EQ(bank.gainTarget[15], 1.0f);
    EXPECT_EQ(bank.gainTarget[7], 0.5f);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(bank.gain[k], 1.0f) << "gains move only per sample";
}

TEST(BloomBank, AllTargetsAtZeroFadeTheOutputWithA12MillisecondGlide)
{
    auto bank = preparedBank();
    const auto zeros = allGains(0.0f);
    bank.setTargetGains(zeros.data());
    // With all gains equal the bands still telescope, so a constant input reads the common gain directly.
    int halfway = -1;
    for (int n = 0; n < 2000 && halfway < 0; ++n)
        if (bank.processSample(1.0f) <= 0.5f)
            halfway = n + 1;
    EXPECT_NEAR(halfway / 48.0, 8.3, 0.1) << "milliseconds to half level";
}

TEST(BloomBank, TheTopBandAloneAtZeroPassesDcButSoftensAStepsEdge)
{
    auto bank = preparedBank();
    auto gains = allGains(1.0f);
    gains[15] = 0.0f;
    bank.setTargetGains(gains.data());
    for (int n = 0; n < 48000; ++n)
        bank.processSample(0.0f); // let the gain settle at 0
    // This is the first sample of a step once the top band's gain has settled at 0. The other
    // bands give less than 0.8 of it, yet the settled level shows that DC still passes whole.
    const float edge = bank.processSample(1.0f);
    EXPECT_LT(edge, 0.8f);
    float settled = 0.0f;
    for (int n = 0; n < 48000; ++n)
        settled = bank.processSample(1.0f);
    EXPECT_NEAR(settled, 1.0f, 1e-5f);
}

TEST(BloomBank, LoweringOneBandCutsItsRegionAndSparesDistantOnes)
{
    // Band 8 lies between the 980 Hz and 1340 Hz splits.
    auto bank = preparedBank();
    auto gains = allGains(1.0f);
    gains[8] = 0.0f;
    bank.setTargetGains(gains.data());
    const double inBand = sineLevel(bank, 1150.0f, 48000.0);
    // All three calls share one bank, so filter state carries from one tone into the next; each
    // call's settle period absorbs the change.
    const double farBelow = sineLevel(bank, 100.0f, 48000.0);
    const double farAbove = sineLevel(bank, 10000.0f, 48000.0);
    // The RMS of a unit sine.
    const double full = std::sqrt(0.5);
    EXPECT_LT(inBand, 0.85 * full);
    EXPECT_GT(farBelow, 0.95 * full);
    EXPECT_GT(farAbove, 0.95 * full);
}
