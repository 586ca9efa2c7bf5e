// The host's bypass, switched in process() as hosts automate it: while it is on the output is the
// dry input, and the reverb goes on listening, like an outboard unit whose output is switched
// away. When it goes off, the tail is the one of what came in meanwhile, never a stale one.

#include "ModuleSignals.h"
#include "Vst3Module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

// A module at 48 kHz that is fed in blocks of 10 ms and reports the loudest output sample and
// whether every output sample equalled its input sample.
struct BypassHost
{
    Vst3Module module{TONDO_VST3_BUNDLE};
    Steinberg::Vst::ParamID bypass = Steinberg::Vst::kNoParamId;
    uint32_t seed = 11u;

    struct Result
    {
        float peak = 0.0f;
        bool dry = true;
    };

    bool start()
    {
        bypass = module.parameterId("");
        return module.isLoaded() && bypass != Steinberg::Vst::kNoParamId &&
               module.activate(sampleRate, blockSize);
    }

    // Switches the bypass with the first block, then runs seconds of noise or silence through.
    Result run(bool bypassed, bool withNoise, double seconds)
    {
        Result result;
        const int blocks = static_cast<int>(seconds * sampleRate) / blockSize;
        for (int block = 0; block < blocks; ++block)
        {
            const auto input = withNoise ? noise(blockSize, seed++) : std::vector<float>(blockSize, 0.0f);
            std::vector<float> outLeft, outRight;
            std::vector<Vst3Module::ParameterChange> changes;
            if (block == 0)
                changes.push_back({bypass, bypassed ? 1.0 : 0.0});
            module.processStereo(input, input, outLeft, outRight, blockSize, changes);
            result.peak = std::max({result.peak, peak(outLeft), peak(outRight)});
            result.dry = result.dry && outLeft == input && outRight == input;
        }
        return result;
    }
};
} // namespace

TEST(ModuleBypass, whileBypassedTheOutputIsTheDryInput)
{
    BypassHost host;
    ASSERT_TRUE(host.start()) << host.module.error();

    EXPECT_FALSE(host.run(false, true, 0.5).dry) << "the reverb before the bypass";
    const auto bypassed = host.run(true, true, 1.0);
    EXPECT_TRUE(bypassed.dry);
    EXPECT_GT(bypassed.peak, 0.1f);
    EXPECT_FALSE(host.run(false, true, 0.5).dry) << "the reverb after the bypass";
}

TEST(ModuleBypass, noTailFromBeforeABypassComesBackAfterIt)
{
    BypassHost host;
    ASSERT_TRUE(host.start()) << host.module.error();

    host.run(false, true, 0.5);
    ASSERT_GT(host.run(false, false, 0.1).peak, 0.05f) << "a tail sounds when the input stops";

    // Eight seconds bypassed on silence: the three-second tail dies away meanwhile.
    EXPECT_EQ(host.run(true, false, 8.0).peak, 0.0f);
    EXPECT_LT(host.run(false, false, 0.1).peak, 1e-4f) << "the first 100 ms after the bypass";
}

TEST(ModuleBypass, theReverbHearsWhatComesInWhileBypassed)
{
    BypassHost host;
    ASSERT_TRUE(host.start()) << host.module.error();

    host.run(true, true, 1.0);
    EXPECT_GT(host.run(false, false, 0.1).peak, 0.05f) << "the tail of the bypassed input, at once";
}
