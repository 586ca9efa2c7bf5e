#include "EnginePaths.h"
#include "EngineRender.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

// The per-sample path runs its independent filters four or eight at a time, on either instruction-set path.
// These hashes were recorded from the plain one-filter-at-a-time form of the same arithmetic; any change to
// the operations or their order shows up here, on each path. They depend on the platform's single-precision
// sin, cos, tan, exp and pow, so they are checked on the platform they were recorded on only.
#if defined(__GLIBC__) && defined(__x86_64__)

namespace
{
std::uint64_t fnv1a(const StereoBuffer& b)
{
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t n = 0; n < b.size(); ++n)
        for (float v : {b.left[n], b.right[n]})
        {
            std::uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            for (int k = 0; k < 4; ++k)
            {
                h ^= (bits >> (8 * k)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    return h;
}

class ReferenceRender : public EnginePathTest
{
};
} // namespace

TEST_P(ReferenceRender, OutputMatchesTheRecordedReferenceBitForBit)
{
    ProcessorSettings defaults;

    ProcessorSettings heavy = heaviestSettings(48000.0);

    ProcessorSettings shaped;
    shaped.mix = 1.0f;
    shaped.lush = 0.75f;
    shaped.bloom = {1, 0.8f, 0.6f, 0.4f, 0.2f, 0, 0.3f, 1, 1, 0.5f, 0.5f, 0.1f, 0.9f, 1, 0, 0.7f};
    shaped.size = 0.4f;
    shaped.decay = 1.5f;
    shaped.sweepres = 1.0f;

    // Each row: the unfrozen render, then the frozen stretch. A frozen loop reads its lines and allpasses at
    // whole samples, its freeze amount lands on exactly 1 and the freeze blends its saturation out, so that
    // it holds its tail without loss and lets no input in: the frozen hashes were recorded anew with those
    // changes; the unfrozen ones are unchanged.
    const std::uint64_t expected[][2] = {
        {0xc452eb10b98426baull, 0x2239f3bbcf7a6a6dull}, {0xb977c66c757253acull, 0x7c690ef5d3d5c29full},
        {0xd84777daf7dc57e6ull, 0xce7f7bc25ff19ea8ull}, {0xd7d71cdf17154cb7ull, 0x1959e872997ab80bull},
        {0x785c073ca45e4a5bull, 0x9102044f4ddfdf88ull}, {0x8542da1b2cf23c84ull, 0xb44d918a808fd44full},
        {0x2adc8ba88dee8ad2ull, 0xf286abc1c31b2d34ull}, {0x782e1ac9e143adefull, 0x932a4113f12f93f7ull},
        {0x7b5a782fa191dc23ull, 0x70b44a31e6598c28ull},
    };

    int row = 0;
    for (const auto* settings : {&defaults, &heavy, &shaped})
    {
        for (double rate : {44100.0, 48000.0, 96000.0})
        {
            // One second of noise and half a second of tail, then a frozen, resized stretch with new input.
            auto input = whiteNoise(static_cast<std::size_t>(rate * 1.5), 0.5f);
            for (auto n = static_cast<std::size_t>(rate); n < input.size(); ++n)
                input.left[n] = input.right[n] = 0.0f;
            ProcessorSettings s = *settings;
            ReverbEngine engine;
            choosePath(engine);
            s.applyTo(engine);
            engine.prepare(rate);
            const auto first = renderBlocks(engine, s, input, 256);
            s.freeze = true;
            s.size = 1.1f;
            s.decay = 5.0f;
            const auto second = renderBlocks(engine, s, whiteNoise(20000, 0.3f, 77u), 100);
            EXPECT_EQ(fnv1a(first), expected[row][0]) << "row " << row << " at " << rate << " Hz";
            EXPECT_EQ(fnv1a(second), expected[row][1]) << "row " << row << " (frozen) at " << rate << " Hz";
            ++row;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EnginePaths, ReferenceRender, everyEnginePath, enginePathName);

#endif
