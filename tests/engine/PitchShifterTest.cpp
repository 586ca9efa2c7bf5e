/*
 * Tests PitchShifter's sizing at prepare, its first step, and its output for silence, a constant
 * and sines, reading its fields directly. The Goertzel helper measures output power at chosen
 * frequencies, so the sine test can compare the octave above the input with the input frequency
 * and its third harmonic.
 */
#include "PitchShifter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Power of x at one frequency (Goertzel).
double powerAt(const std::vector<float>& x, double hz, double rate)
{
    // w is the frequency in radians per sample; for example 1000 Hz at 48 kHz gives w ≈ 0.1309,
    // and the recurrence needs 2cos(w).
    const double w = 2.0 * M_PI * hz / rate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (float v : x)
    {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The squared magnitude of the last two states grows with the length of x, so only signals of
    // equal length are compared.
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}
} // namespace

TEST(PitchShifter, PrepareSizesFourWindowsOf60Milliseconds)
{
    struct Case
    {
        double rate;
        float window;
        int size;
    };
    // The window is 60 ms of samples, and the buffer is the next power of two that holds four
    // windows: 48 kHz gives 2880, 4 × 2880 = 11520, rounded up to 16384.
    for (const Case c : {Case{44100.0, 2646.0f, 16384}, Case{48000.0, 2880.0f, 16384},
                         Case{96000.0, 5760.0f, 32768}, Case{192000.0, 11520.0f, 65536}})
    {
        PitchShifter p;
        p.prepare(c.rate);
        EXPECT_EQ(p.windowLength, c.window) << c.rate;
        EXPECT_EQ(p.size, c.size) << c.rate;
        EXPECT_EQ(p.buffer.size(), static_cast<std::size_t>(c.size)) << c.rate;
        EXPECT_EQ(p.phase, c.window) << c.rate;
        EXPECT_EQ(p.ratio, 2.0f);
        EXPECT_NEAR(p.toneCoeff, 0.7642852f, 1e-7f);
    }
}

TEST(PitchShifter, FirstCallStepsThePhaseBackOneSampleAndReadsSilence)
{
    PitchShifter p;
    p.prepare(48000.0);
    EXPECT_EQ(p.process(1.0f), 0.0f); // both taps lie far behind the one stored sample
    EXPECT_EQ(p.phase, 2879.0f);
    EXPECT_EQ(p.writeIndex, 1);
}

TEST(PitchShifter, SilenceInGivesExactSilenceOut)
{
    PitchShifter p;
    p.prepare(48000.0);
    for (int n = 0; n < 20000; ++n)
        ASSERT_EQ(p.process(0.0f), 0.0f) << "sample " << n;
}

TEST(PitchShifter, AConstantComesOutAtItsOwnLevel)
{
    PitchShifter p;
    p.prepare(48000.0);
    float y = 0.0f;
    for (int n = 0; n < 10000; ++n)
        y = p.process(0.5f);
    for (int n = 0; n < 6000; ++n) // more than two windows: every phase of both taps
    {
        y = p.process(0.5f);
        ASSERT_NEAR(y, 0.5f, 1e-5f) << "sample " << n;
    }
}

TEST(PitchShifter, ASineComesOutOneOctaveUp)
{
    const double rate = 48000.0;
    for (double hz : {220.0, 1000.0, 3000.0})
    {
        PitchShifter p;
        p.prepare(rate);
        std::vector<float> out;
        for (int n = 0; n < 48000; ++n)
        {
            const float y = p.process(std::sin(static_cast<float>(2.0 * M_PI * hz * n / rate)));
            // Skipping 9600 samples, more than three 2880-sample windows, keeps start-up out of
            // the measurement.
            if (n >= 9600)
                out.push_back(y);
        }
        const double octave = powerAt(out, 2.0 * hz, rate);
        EXPECT_GT(octave, 100.0 * powerAt(out, hz, rate)) << hz << " Hz";
        EXPECT_GT(octave, 100.0 * powerAt(out, 3.0 * hz, rate)) << hz << " Hz";
    }
}
