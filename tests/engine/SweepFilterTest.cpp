#include "EnginePaths.h"
#include "EngineRender.h"
#include "SweepFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// The state the engine's prepare leaves the filter in.
SweepFilter preparedFilter(double rate = 48000.0)
{
    SweepFilter f;
    f.sampleRate = rate;
    f.driftIncrement = static_cast<float>(6.2831853 * 5.5 / rate);
    return f;
}

bool sameState(const SweepFilter& a, const SweepFilter& b)
{
    return a.state == b.state && a.sweepPhase == b.sweepPhase && a.driftPhase == b.driftPhase &&
           a.countdown == b.countdown && a.coeffA == b.coeffA && a.coeffB == b.coeffB;
}

// Cutoff in Hz that a coefficient set was computed for: a2 / a1 is g = tan(pi f / fs).
double cutoffOf(const std::array<float, 3>& a, double rate)
{
    return std::atan(static_cast<double>(a[1]) / a[0]) * rate / M_PI;
}

// Steady-state gain of the left channel for a sine.
double sineGain(SweepFilter& f, double hz, float position, float resonance, double rate = 48000.0)
{
    double inSum = 0.0, outSum = 0.0;
    const int settle = static_cast<int>(rate * 0.3);
    const int total = settle + static_cast<int>(rate * 0.2);
    for (int n = 0; n < total; ++n)
    {
        const float x = std::sin(static_cast<float>(2.0 * M_PI * hz * n / rate));
        float l = x, r = x;
        f.process(l, r, position, resonance, 0.0f);
        if (n >= settle)
        {
            inSum += static_cast<double>(x) * x;
            outSum += static_cast<double>(l) * l;
        }
    }
    return std::sqrt(outSum / inSum);
}
} // namespace

TEST(SweepFilter, OpenWithoutASweepIsBypassedAndChangesNothing)
{
    for (float position : {1.0f, 0.999f})
    {
        auto f = preparedFilter();
        f.state = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
        const auto before = f;
        for (float x : {0.25f, -1.0f, 3.0f})
        {
            float l = x, r = -x;
            f.process(l, r, position, 0.9f, 0.0f);
            EXPECT_EQ(std::memcmp(&l, &x, sizeof x), 0) << "position " << position;
            EXPECT_EQ(r, -x) << "position " << position;
        }
        EXPECT_TRUE(sameState(f, before)) << "position " << position;
    }
}

TEST(SweepFilter, JustBelowTheBypassThresholdOrWithARateItFilters)
{
    struct Case
    {
        float position, rate;
    };
    for (const Case c : {Case{0.9989f, 0.0f}, Case{1.0f, 1e-4f}})
    {
        auto f = preparedFilter();
        float l = 1.0f, r = 1.0f;
        f.process(l, r, c.position, 0.3f, c.rate);
        EXPECT_NE(l, 1.0f) << "position " << c.position << " rate " << c.rate;
        EXPECT_EQ(f.countdown, 16);
    }
}

TEST(SweepFilter, CoefficientsUpdateOnTheFirstSampleAndThenEvery16)
{
    auto f = preparedFilter();
    float l = 0.0f, r = 0.0f;
    f.process(l, r, 0.0f, 0.0f, 0.0f);
    const auto first = f.coeffA;
    EXPECT_NEAR(cutoffOf(f.coeffA, 48000.0), 150.0, 0.5);
    EXPECT_NEAR(cutoffOf(f.coeffB, 48000.0), 154.5, 0.5);
    for (int n = 0; n < 15; ++n)
        f.process(l, r, 0.5f, 0.0f, 0.0f); // a new position waits for the next update
    EXPECT_EQ(f.coeffA, first);
    f.process(l, r, 0.5f, 0.0f, 0.0f);
    EXPECT_NE(f.coeffA, first);
    EXPECT_NEAR(cutoffOf(f.coeffA, 48000.0), 150.0 * std::sqrt(120.0), 20.0);
}

TEST(SweepFilter, ClosedWithoutResonancePassesDcAtUnitGain)
{
    auto f = preparedFilter();
    float l = 0.0f, r = 0.0f;
    for (int n = 0; n < 48000; ++n)
    {
        l = r = 1.0f;
        f.process(l, r, 0.0f, 0.0f, 0.0f);
    }
    EXPECT_NEAR(l, 1.0f, 1e-4f);
    EXPECT_NEAR(r, 1.0f, 1e-4f);
}

TEST(SweepFilter, ResonanceRaisesAPeakAtTheCutoff)
{
    const float position = static_cast<float>(std::log(1000.0 / 150.0) / std::log(120.0)); // 1 kHz
    auto flat = preparedFilter();
    auto resonant = preparedFilter();
    const double gainFlat = sineGain(flat, 1000.0, position, 0.0f);
    const double gainResonant = sineGain(resonant, 1000.0, position, 1.0f);
    EXPECT_LT(gainFlat, 0.6);     // k = 2: -6 dB at the cutoff
    EXPECT_GT(gainResonant, 3.0); // k = 0.1: a peak of more than 10 dB despite the two detuned sets
    auto stopBand = preparedFilter();
    EXPECT_LT(sineGain(stopBand, 8000.0, position, 1.0f), 0.05);
}

TEST(SweepFilter, CutoffsStayBetween40HzAndBelowHalfTheRate)
{
    for (double rate : {44100.0, 48000.0})
    {
        auto f = preparedFilter(rate);
        const float oneSweepPerSecond = static_cast<float>(6.2831853 / rate);
        float l = 0.0f, r = 0.0f;
        for (int n = 0; n < static_cast<int>(rate / 4); ++n) // a quarter sweep: the triangle at 0.5
            f.process(l, r, 1.0f, 0.3f, oneSweepPerSecond);
        EXPECT_NEAR(cutoffOf(f.coeffA, rate), 0.45 * rate, 0.5) << rate;
        EXPECT_NEAR(cutoffOf(f.coeffB, rate), 0.45 * rate, 0.5) << rate;
    }
    auto low = preparedFilter();
    float l = 0.0f, r = 0.0f;
    low.process(l, r, -1.0f, 0.0f, 0.0f); // a position the processor never sends: 150/120 Hz, held at 40
    EXPECT_NEAR(cutoffOf(low.coeffA, 48000.0), 40.0, 0.01);
}

TEST(SweepFilter, ATempoSweepClimbsThreeAndAHalfOctavesAndReturns)
{
    const double rate = 48000.0;
    auto f = preparedFilter(rate);
    const float oneSweepPerSecond = static_cast<float>(6.2831853 / rate);
    float l = 0.0f, r = 0.0f;
    double atHalf = 0.0;
    for (int n = 1; n <= 48000; ++n)
    {
        f.process(l, r, 0.0f, 0.0f, oneSweepPerSecond);
        if (n == 24001) // an update lands here: 1 + 16 k
            atHalf = cutoffOf(f.coeffA, rate) / (1.0 + std::sin(f.driftPhase) * 0.012);
    }
    EXPECT_NEAR(atHalf, 1697.0, 17.0);
    EXPECT_NEAR(cutoffOf(f.coeffA, rate), 150.0, 3.0); // back at the bottom after one second, drift aside
}

TEST(SweepFilter, WhileBypassedThePhasesHoldAndEngagingAgainStartsFromTheSignalAsItIs)
{
    auto f = preparedFilter();
    float l = 0.0f, r = 0.0f;
    for (int n = 0; n < 100; ++n)
        f.process(l, r, 0.5f, 0.3f, 1e-3f);
    const auto engaged = f;
    for (int n = 0; n < 100; ++n)
    {
        l = 0.3f;
        r = -0.2f;
        f.process(l, r, 1.0f, 0.3f, 0.0f);
    }
    EXPECT_TRUE(sameState(f, engaged));
    // Rate 0: the sweep phase keeps its value. The states held from the silence before the bypass would take
    // the output to near 0; instead every stage starts from the steady state of the signal now, so it goes
    // on.
    l = 0.3f;
    r = -0.2f;
    f.process(l, r, 0.5f, 0.3f, 0.0f);
    EXPECT_EQ(f.sweepPhase, engaged.sweepPhase);
    EXPECT_NE(f.driftPhase, engaged.driftPhase);
    EXPECT_NEAR(l, 0.3f, 1e-6f);
    EXPECT_NEAR(r, -0.2f, 1e-6f);
}

namespace
{
// One way of switching the filter between bypass (fully open, no tempo sweep) and engaged, as a user does
// with the Sweep and Sweep Rate controls.
struct SweepToggle
{
    const char* what;
    bool startsEngaged;
    float engagedSweep;
    bool engagedSweepsWithTempo; // "1/4" at 120 BPM while engaged, else "Off"
};

const SweepToggle sweepToggles[] = {
    {"Sweep Rate Off to 1/4 at Sweep 1.0, first from the states prepare cleared", false, 1.0f, true},
    {"Sweep 0.9 to 1.0 and back", true, 0.9f, false},
    {"Sweep Rate 1/4 to Off and back at Sweep 1.0", true, 1.0f, true},
};

constexpr std::size_t blockFrames = 256;

// Largest step from one sample to the next in either channel over frames from .. to - 1.
float largestStep(const StereoBuffer& x, std::size_t from, std::size_t to)
{
    float step = 0.0f;
    for (std::size_t n = std::max<std::size_t>(from, 1); n < to && n < x.size(); ++n)
        step = std::max({step, std::fabs(x.left[n] - x.left[n - 1]), std::fabs(x.right[n] - x.right[n - 1])});
    return step;
}

struct EngageSteps
{
    float engaging;  // the largest step within 10 ms of any engagement
    float elsewhere; // the largest step away from every switch
};

// A sine at -12 dBFS into the reverb at mix 1; the settings are written every block, the filter switches
// between bypassed and engaged every half second after a lead of a second and a half, and engages three
// times.
EngageSteps stepsAroundEngaging(const SweepToggle& toggle, double rate, double sineHz, bool widePath)
{
    ReverbEngine engine;
    engine.setWidePathAllowed(widePath);
    ProcessorSettings s;
    s.mix = 1.0f;
    auto setEngaged = [&](bool engaged)
    {
        s.sweep = engaged ? toggle.engagedSweep : 1.0f;
        s.sweepRateRadians = engaged && toggle.engagedSweepsWithTempo ? sweepRateFor(0.5, rate) : 0.0f;
    };
    setEngaged(toggle.startsEngaged);
    s.applyTo(engine);
    engine.prepare(rate);

    auto blocksFor = [&](double seconds)
    { return static_cast<std::size_t>(std::ceil(seconds * rate / static_cast<double>(blockFrames))); };
    std::vector<std::size_t> switches; // first frame of each stretch after the lead
    std::vector<bool> engages;
    std::size_t frames = blocksFor(1.5) * blockFrames;
    bool engaged = toggle.startsEngaged;
    for (int k = 0; k < 6; ++k)
    {
        engaged = !engaged;
        switches.push_back(frames);
        engages.push_back(engaged);
        frames += blocksFor(0.5) * blockFrames;
    }

    StereoBuffer input(frames);
    for (std::size_t n = 0; n < frames; ++n)
        input.left[n] = input.right[n] =
            static_cast<float>(0.25118864 * std::sin(2.0 * M_PI * sineHz * static_cast<double>(n) / rate));

    ScopedFlushToZero ftz;
    StereoBuffer out(frames);
    std::size_t next = 0;
    for (std::size_t n = 0; n < frames; n += blockFrames)
    {
        if (next < switches.size() && n == switches[next])
            setEngaged(engages[next++]);
        s.applyTo(engine);
        processFrames(engine, &input.left[n], &input.right[n], &out.left[n], &out.right[n], blockFrames);
    }

    // Moving the position glides (10 ms), so Sweep 1.0 -> 0.9 engages a few samples after its switch, and
    // 0.9 -> 1.0 bypasses some 50 ms after its switch: every switch keeps 100 ms out of the comparison.
    const auto within = [&](double seconds) { return static_cast<std::size_t>(seconds * rate); };
    EngageSteps steps{0.0f, 0.0f};
    std::size_t from = within(0.5);
    for (std::size_t k = 0; k < switches.size(); ++k)
    {
        if (engages[k])
            steps.engaging =
                std::max(steps.engaging, largestStep(out, switches[k], switches[k] + within(0.01)));
        steps.elsewhere = std::max(steps.elsewhere, largestStep(out, from, switches[k]));
        from = switches[k] + within(0.1);
    }
    steps.elsewhere = std::max(steps.elsewhere, largestStep(out, from, frames));
    return steps;
}

class SweepEngaging : public EnginePathTest
{
};
} // namespace

TEST_P(SweepEngaging, EngagingFromBypassContinuesTheSignalWithoutAStep)
{
    // Bypassed, the filter holds its states; engaging, it must start from the signal as it is then, not from
    // states that belong to another moment or to silence.
    for (const auto& toggle : sweepToggles)
    {
        std::printf("%s: largest step within 10 ms of engaging / largest step elsewhere\n", toggle.what);
        for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0})
            for (double sineHz : {110.0, 1000.0})
            {
                const auto steps = stepsAroundEngaging(toggle, rate, sineHz, GetParam() == EnginePath::wide);
                const double ratio = steps.engaging / steps.elsewhere;
                std::printf("  %6.0f Hz, sine at %4.0f Hz: %.2f\n", rate, sineHz, ratio);
                EXPECT_LE(ratio, 1.5) << toggle.what << ", " << rate << " Hz, sine at " << sineHz << " Hz";
            }
    }
}

INSTANTIATE_TEST_SUITE_P(EnginePaths, SweepEngaging, everyEnginePath, enginePathName);
