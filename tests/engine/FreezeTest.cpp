#include "AudioAnalysis.h"
#include "EnginePaths.h"
#include "EngineRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

// Freeze engaged and released while the reverb plays, at the rates hosts use most: a frozen tail must keep
// its level and colour for as long as it is held, no input may reach a frozen loop, and the change in either
// direction must not click.

namespace
{
const double rates[] = {44100.0, 48000.0, 88200.0, 96000.0};

std::size_t frames(double seconds, double rate)
{
    return static_cast<std::size_t>(seconds * rate);
}

// Drives one engine block by block, as the plug-in does, with settings that can change between calls.
struct Player
{
    ReverbEngine engine;
    ProcessorSettings settings;
    float saturationOverride = -1.0f; // 0 or more: replaces the saturation that the settings give
    std::size_t blockPosition = 0;

    Player(const ProcessorSettings& s, double rate) : settings(s)
    {
        settings.applyTo(engine);
        engine.prepare(rate);
    }

    // Appends the output for the input to out (when given).
    void play(const StereoBuffer& input, StereoBuffer* out = nullptr)
    {
        ScopedFlushToZero ftz;
        StereoBuffer block(256);
        for (std::size_t n = 0; n < input.size();)
        {
            if (blockPosition % 256 == 0)
            {
                settings.applyTo(engine);
                if (saturationOverride >= 0.0f)
                    engine.saturation.target = saturationOverride;
            }
            // The frames up to the next settings write, as one block (the same output as frame by frame).
            const std::size_t count = std::min(256 - blockPosition % 256, input.size() - n);
            processFrames(engine, &input.left[n], &input.right[n], block.left.data(), block.right.data(),
                          count);
            if (out != nullptr)
            {
                out->left.insert(out->left.end(), block.left.begin(), block.left.begin() + count);
                out->right.insert(out->right.end(), block.right.begin(), block.right.begin() + count);
            }
            blockPosition += count;
            n += count;
        }
    }
};

// Energy of both channels over count frames from `from`, optionally in the octave band around centreHz (0 for
// broadband). The band filter starts a quarter of a second early, so it has settled when the window begins.
double windowEnergy(const StereoBuffer& x, std::size_t from, std::size_t count, double centreHz, double rate)
{
    const std::size_t lead = centreHz > 0.0 ? std::min(from, frames(0.25, rate)) : 0;
    double sum = 0.0;
    for (const auto* channel : {&x.left, &x.right})
    {
        std::vector<double> part(channel->begin() + static_cast<long>(from - lead),
                                 channel->begin() + static_cast<long>(from + count));
        if (centreHz > 0.0)
            part = audio_analysis::octaveBand(part, centreHz, rate);
        for (std::size_t n = lead; n < part.size(); ++n)
            sum += part[n] * part[n];
    }
    return sum;
}

double decibels(double energyRatio)
{
    return 10.0 * std::log10(energyRatio);
}

const double bands[] = {0.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0}; // 0: broadband
using BandLevels = std::array<double, std::size(bands)>;

// A loud tail frozen while it sounds: the plug-in's defaults with the mix at 1 and the given lush, two
// seconds of noise, then freeze and silence in. Returns the energy, broadband and per octave band, of the
// half second of output that starts at each of the given times after freezing (ascending).
std::vector<BandLevels> frozenEnergies(Player& player, double rate, float noiseAmplitude,
                                       const std::vector<double>& secondsAfterFreezing)
{
    player.play(whiteNoise(frames(2.0, rate), noiseAmplitude));
    player.settings.freeze = true;
    const StereoBuffer second(frames(1.0, rate));
    std::size_t played = 0;
    std::vector<BandLevels> energies;
    for (double t : secondsAfterFreezing)
    {
        // Each window is recorded with a quarter second before it, over which the band filters settle.
        const std::size_t lead = frames(0.25, rate);
        const std::size_t windowStart = frames(t, rate) - lead;
        for (; played + second.size() <= windowStart; played += second.size())
            player.play(second);
        player.play(StereoBuffer(windowStart - played));
        StereoBuffer window;
        player.play(StereoBuffer(lead + frames(0.5, rate)), &window);
        played = windowStart + window.size();
        BandLevels e{};
        for (std::size_t b = 0; b < std::size(bands); ++b)
            e[b] = windowEnergy(window, lead, frames(0.5, rate), bands[b], rate);
        energies.push_back(e);
    }
    return energies;
}

class FrozenTail : public EnginePathTest
{
protected:
    // Checks that the level of a frozen tail, broadband and in every band, stays within 1 dB of its level one
    // second after freezing, at each later time.
    void expectHeld(double rate, float noiseAmplitude, float lush, const std::vector<double>& laterSeconds)
    {
        ProcessorSettings s;
        s.mix = 1.0f;
        s.lush = lush;
        Player player(s, rate);
        choosePath(player.engine);
        std::vector<double> times{1.0};
        times.insert(times.end(), laterSeconds.begin(), laterSeconds.end());
        const auto energies = frozenEnergies(player, rate, noiseAmplitude, times);
        std::printf("%6.0f Hz, noise %.1f, lush %.1f: frozen at %.1f dBFS RMS\n", rate, noiseAmplitude, lush,
                    decibels(energies[0][0] / (2.0 * static_cast<double>(frames(0.5, rate)))));
        for (std::size_t k = 1; k < times.size(); ++k)
        {
            BandLevels change{};
            std::printf("  change from 1 s to %3.0f s, dB:", times[k]);
            for (std::size_t b = 0; b < std::size(bands); ++b)
            {
                change[b] = decibels(energies[k][b] / energies[0][b]);
                std::printf(" %6.2f", change[b]);
            }
            std::printf("   (broadband, then 250 Hz .. 16 kHz)\n");
            for (std::size_t b = 0; b < std::size(bands); ++b)
                EXPECT_NEAR(change[b], 0.0, 1.0)
                    << rate << " Hz, noise " << noiseAmplitude << ", lush " << lush << ", " << times[k]
                    << " s, band " << bands[b] << " Hz (0: broadband)";
        }
    }
};
} // namespace

// A frozen loop must lose nothing, whatever its level: nothing that takes from the loop, damping, loop gain,
// interpolation or the saturation that lush sets, may act on it.
TEST_P(FrozenTail, ALoudFrozenTailHoldsItsLevelBroadbandAndInEveryOctaveBandForThirtySeconds)
{
    struct Case
    {
        double rate;
        float noiseAmplitude; // 0.5 freezes near -10 dBFS, 0.1 near -25 dBFS
        float lush;           // the loop's saturation runs from 0.3 at lush 0 to 0.7 at lush 1
    };
    const Case cases[] = {{44100.0, 0.5f, 1.0f},
                          {48000.0, 0.5f, 0.0f},
                          {88200.0, 0.5f, 0.5f},
                          {96000.0, 0.5f, 1.0f},
                          {48000.0, 0.1f, 0.5f}};
    for (const Case& c : cases)
        expectHeld(c.rate, c.noiseAmplitude, c.lush, {30.0});
}

TEST_P(FrozenTail, ALoudFrozenTailHoldsItsLevelForTenMinutes)
{
    expectHeld(48000.0, 0.5f, 1.0f, {120.0, 600.0});
}

INSTANTIATE_TEST_SUITE_P(EnginePaths, FrozenTail, everyEnginePath, enginePathName);

TEST(Freeze, AReverbFrozenWhilePlayingLetsNoInputInAndReleasesExactly)
{
    // An empty reverb is frozen while it plays silence; then 20 s of full-scale noise arrive. Nothing of it
    // may reach the frozen loop: only the tiny offset that keeps the lines out of the denormal range
    // circulates.
    for (double rate : rates)
    {
        ProcessorSettings s;
        s.mix = 1.0f;
        Player player(s, rate);
        player.play(StereoBuffer(frames(0.2, rate)));
        player.settings.freeze = true;
        player.play(StereoBuffer(frames(0.5, rate)));
        EXPECT_EQ(player.engine.freezeAmount.current, 1.0f) << rate << " Hz: the freeze glide lands on 1";

        StereoBuffer out;
        player.play(whiteNoise(frames(20.0, rate), 1.0f), &out);
        float peak = 0.0f;
        for (std::size_t n = out.size() - frames(1.0, rate); n < out.size(); ++n)
            peak = std::max({peak, std::fabs(out.left[n]), std::fabs(out.right[n])});
        std::printf("%6.0f Hz: output after 20 s of full-scale noise into a frozen empty reverb: %.1f dBFS\n",
                    rate, peak > 0.0f ? 20.0 * std::log10(peak) : -999.0);
        EXPECT_LT(peak, 1e-6f) << rate << " Hz: below -120 dBFS";

        // Released, the glide lands on exactly 0 again, so the loop is the unfrozen loop once more, and the
        // input is heard.
        player.settings.freeze = false;
        StereoBuffer released;
        player.play(whiteNoise(frames(1.5, rate), 1.0f), &released);
        EXPECT_EQ(player.engine.freezeAmount.current, 0.0f) << rate << " Hz: the release glide lands on 0";
        EXPECT_GT(windowEnergy(released, frames(1.0, rate), frames(0.5, rate), 0.0, rate), 1.0)
            << rate << " Hz";
    }
}

TEST(Freeze, FreezingResizingWhileFrozenAndReleasingDoNotClick)
{
    // A tail of a low tone has almost nothing above 4 kHz, so a click, a step in any read position, stands
    // out there: a step of a tenth of a sample in one line lifts the peak above 4 kHz by some 20 dB. A frozen
    // loop reads at whole samples, yet changing the room size while frozen must still move its reads smoothly
    // (and whatever a frozen loop picks up, it keeps). The quiet tone runs without saturation, so that
    // nothing but a click reaches 4 kHz; the loud one runs with the saturation that lush 0 sets, which
    // freezing blends out and releasing blends back in, as smoothly as the rest of the loop.
    struct Run
    {
        const char* what;
        double rate;
        double amplitude;
        float saturation; // below 0: as the settings give
    };
    const Run runs[] = {{"quiet tone, no saturation", 44100.0, 0.1, 0.0f},
                        {"quiet tone, no saturation", 48000.0, 0.1, 0.0f},
                        {"loud tone, saturated", 44100.0, 0.5, -1.0f},
                        {"loud tone, saturated", 48000.0, 0.5, -1.0f}};
    struct Event
    {
        const char* what;
        double
            maxHighPeakDb; // peak above 4 kHz in the quarter second after the event, against the tail's peak
    };
    // A resize glides every line's delay, which bends the tone's pitch: that alone makes some high content.
    const Event events[] = {{"freezing", -60.0}, {"resizing while frozen", -45.0}, {"releasing", -60.0}};
    for (const Run& run : runs)
    {
        const double rate = run.rate;
        ProcessorSettings s;
        s.mix = 1.0f;
        s.lush = 0.0f;
        s.air = 0.0f;
        s.damp = 1000.0f;
        s.decay = 10.0f;
        Player player(s, rate);
        player.saturationOverride = run.saturation;
        // The tone fades in and keeps playing, so that the only sudden events are the ones under test.
        std::size_t toneFrames = 0;
        auto tone = [&](double seconds)
        {
            StereoBuffer b(frames(seconds, rate));
            for (std::size_t n = 0; n < b.size(); ++n, ++toneFrames)
            {
                const double t = static_cast<double>(toneFrames) / rate;
                const double fade = t < 0.1 ? 0.5 - 0.5 * std::cos(M_PI * t / 0.1) : 1.0;
                b.left[n] = b.right[n] =
                    static_cast<float>(run.amplitude * fade * std::sin(2.0 * M_PI * 300.0 * t));
            }
            return b;
        };

        StereoBuffer out;
        player.play(tone(1.5), &out);
        std::size_t at[std::size(events)];
        at[0] = out.size();
        player.settings.freeze = true;
        player.play(tone(1.0), &out);
        at[1] = out.size();
        player.settings.size = 1.02f;
        player.play(tone(1.0), &out);
        at[2] = out.size();
        player.settings.freeze = false;
        player.play(tone(1.0), &out);

        std::vector<double> highs[2] = {{out.left.begin(), out.left.end()},
                                        {out.right.begin(), out.right.end()}};
        for (auto& h : highs)
        {
            audio_analysis::Biquad sections[2] = {
                audio_analysis::Biquad::pass(true, 4000.0, 0.54119610, rate),
                audio_analysis::Biquad::pass(true, 4000.0, 1.30656296, rate)};
            for (auto& v : h)
                for (auto& section : sections)
                    v = section.process(v);
        }
        auto peakOver = [&](const std::vector<double>* signals, std::size_t from, double seconds)
        {
            double peak = 0.0;
            for (int c = 0; c < 2; ++c)
                for (std::size_t n = from; n < from + frames(seconds, rate); ++n)
                    peak = std::max(peak, std::fabs(signals[c][n]));
            return peak;
        };
        const std::vector<double> full[2] = {{out.left.begin(), out.left.end()},
                                             {out.right.begin(), out.right.end()}};
        const double tailPeak = peakOver(full, at[0] - frames(0.25, rate), 0.25);
        for (std::size_t e = 0; e < std::size(events); ++e)
        {
            const double highPeakDb = 20.0 * std::log10(peakOver(highs, at[e], 0.25) / tailPeak);
            std::printf("%s, %6.0f Hz, %s: peak above 4 kHz %.1f dB against the tail's peak\n", run.what,
                        rate, events[e].what, highPeakDb);
            EXPECT_LT(highPeakDb, events[e].maxHighPeakDb)
                << run.what << ", " << rate << " Hz, " << events[e].what;
        }
    }
}
