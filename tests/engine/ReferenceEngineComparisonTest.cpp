#include "EnginePaths.h"
#include "EngineRender.h"
#include "reference/ReverbEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

// The per-sample path is organised for speed (block-local ring positions, neighbouring ring points loaded
// together, passes over stretches of frames, eight lanes on the wide path), but its arithmetic is that of the
// earlier, plainer engine kept in benchmarks/engine/reference. Under random automation of every setting,
// freeze, the bloom profile and the odd non-finite pre-delay included, with random block lengths and both
// ways of calling the engine, the output must equal the reference's bit for bit on each path, at each rate
// and across a prepare at another rate.
namespace
{
class Automation
{
public:
    explicit Automation(std::uint32_t seed) : random(seed) {}

    // A few settings change in most blocks, sometimes beyond their ranges (the block writes clamp them).
    void step(ProcessorSettings& s, double rate)
    {
        if (chance(0.3))
            s.mix = uniform(-0.1f, 1.1f);
        if (chance(0.1))
            s.decay = uniform(0.05f, 20.0f);
        if (chance(0.2))
            s.lush = uniform(-0.1f, 1.1f);
        if (chance(0.1))
            s.size = uniform(0.2f, 2.2f);
        if (chance(0.2))
            s.predelay = uniform(-5.0f, 260.0f);
        else if (chance(0.01))
            s.predelay = chance(0.5) ? std::numeric_limits<float>::quiet_NaN()
                                     : std::numeric_limits<float>::infinity();
        if (chance(0.2))
            s.width = uniform(0.0f, 1.0f);
        if (chance(0.2))
            s.damp = uniform(200.0f, 30000.0f);
        if (chance(0.1))
            s.sendhp = uniform(10.0f, 700.0f);
        if (chance(0.2))
            s.bassdecay = uniform(0.2f, 1.0f);
        if (chance(0.2))
            s.duck = uniform(0.0f, 1.0f);
        if (chance(0.2))
            s.air = uniform(0.0f, 1.0f);
        if (chance(0.2))
            s.sweep = chance(0.3) ? 1.0f : uniform(0.0f, 1.0f);
        if (chance(0.2))
            s.sweepres = uniform(0.0f, 1.0f);
        if (chance(0.1))
            s.sweepRateRadians = chance(0.5) ? 0.0f : sweepRateFor(uniform(0.1f, 8.0f), rate);
        if (chance(0.06))
            s.freeze = !s.freeze;
        if (chance(0.05))
            for (auto& gain : s.bloom)
                gain = uniform(-0.2f, 1.2f);
    }

    std::size_t blockLength() { return std::uniform_int_distribution<std::size_t>(1, 700)(random); }
    int callStyle() { return std::uniform_int_distribution<int>(0, 2)(random); }

    // Noise of changing level, with silent stretches and full-scale bursts.
    void fill(float* left, float* right, std::size_t frames)
    {
        const float level = chance(0.15) ? 0.0f : chance(0.1) ? 1.0f : uniform(0.0f, 0.5f);
        for (std::size_t n = 0; n < frames; ++n)
        {
            left[n] = level * uniform(-1.0f, 1.0f);
            right[n] = chance(0.02) ? left[n] : level * uniform(-1.0f, 1.0f);
        }
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random) < p; }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }

    std::mt19937 random;
};

class ReferenceEngineComparison : public EnginePathTest
{
};
} // namespace

TEST_P(ReferenceEngineComparison, RandomAutomationGivesTheReferenceOutputBitForBit)
{
    struct Run
    {
        double rate;
        double rateAfterPrepare;
    };
    // 47999.3 Hz gives the shimmer a window that is not a whole number of samples. At 22.05 kHz some loop
    // allpasses are shorter than a stretch of frames, and at 2 kHz some input diffusers are shorter than the
    // group of frames they would otherwise run in.
    for (const Run run :
         {Run{44100.0, 48000.0}, Run{48000.0, 96000.0}, Run{96000.0, 47999.3}, Run{22050.0, 2000.0}})
    {
        SCOPED_TRACE(testing::Message()
                     << "at " << run.rate << " Hz, then " << run.rateAfterPrepare << " Hz");
        Automation automation(static_cast<std::uint32_t>(run.rate));
        ProcessorSettings settings;
        tondo_reference::ReverbEngine reference;
        ReverbEngine engine;
        choosePath(engine);
        settings.applyTo(reference);
        settings.applyTo(engine);
        reference.prepare(run.rate);
        engine.prepare(run.rate);

        ScopedFlushToZero ftz;
        const auto framesPerRate = static_cast<std::size_t>(3.0 * run.rate);
        std::vector<float> inL(700), inR(700), refL(700), refR(700), outL(700), outR(700);
        std::size_t frame = 0;
        bool prepared = false;
        for (double rate = run.rate; frame < 2 * framesPerRate;)
        {
            if (!prepared && frame >= framesPerRate)
            {
                rate = run.rateAfterPrepare;
                reference.prepare(rate);
                engine.prepare(rate);
                prepared = true;
            }
            automation.step(settings, rate);
            settings.applyTo(reference);
            settings.applyTo(engine);
            const std::size_t frames = automation.blockLength();
            automation.fill(inL.data(), inR.data(), frames);
            processFrames(reference, inL.data(), inR.data(), refL.data(), refR.data(), frames);
            switch (automation.callStyle())
            {
            case 0: // one block, in place
                std::memcpy(outL.data(), inL.data(), frames * sizeof(float));
                std::memcpy(outR.data(), inR.data(), frames * sizeof(float));
                engine.processBlock(outL.data(), outR.data(), outL.data(), outR.data(),
                                    static_cast<int>(frames));
                break;
            case 1: // one block, separate buffers
                engine.processBlock(inL.data(), inR.data(), outL.data(), outR.data(),
                                    static_cast<int>(frames));
                break;
            default: // frame by frame
                for (std::size_t n = 0; n < frames; ++n)
                    engine.processSample(inL[n], inR[n], outL[n], outR[n]);
                break;
            }
            for (std::size_t n = 0; n < frames; ++n)
            {
                std::uint32_t bits[4];
                std::memcpy(&bits[0], &refL[n], 4);
                std::memcpy(&bits[1], &refR[n], 4);
                std::memcpy(&bits[2], &outL[n], 4);
                std::memcpy(&bits[3], &outR[n], 4);
                ASSERT_TRUE(bits[0] == bits[2] && bits[1] == bits[3])
                    << "frame " << frame + n << ": reference " << refL[n] << ", " << refR[n] << " but "
                    << outL[n] << ", " << outR[n];
            }
            frame += frames;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EnginePaths, ReferenceEngineComparison, everyEnginePath, enginePathName);
