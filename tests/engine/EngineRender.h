#pragma once

#include "ProcessorSettings.h"
#include "ReverbEngine.h"

#include <algorithm>
#include <cstdint>
#include <vector>
#include <xmmintrin.h>

// Flush-to-zero and denormals-are-zero for a scope, as the plug-in holds them around every block.
class ScopedFlushToZero
{
public:
    ScopedFlushToZero() : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8040u); }
    ~ScopedFlushToZero() { _mm_setcsr(saved); }
    ScopedFlushToZero(const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

private:
    unsigned int saved;
};

struct StereoBuffer
{
    std::vector<float> left;
    std::vector<float> right;

    explicit StereoBuffer(std::size_t frames = 0) : left(frames, 0.0f), right(frames, 0.0f) {}
    std::size_t size() const { return left.size(); }
};

// A run of frames through the engine: the present engine takes them as one block, the earlier reference
// engine (benchmarks/engine/reference) frame by frame, as the plug-in drove it.
inline void processFrames(ReverbEngine& engine, const float* inL, const float* inR, float* outL, float* outR,
                          std::size_t frames)
{
    engine.processBlock(inL, inR, outL, outR, static_cast<int>(frames));
}

template <typename Engine>
void processFrames(Engine& engine, const float* inL, const float* inR, float* outL, float* outR,
                   std::size_t frames)
{
    for (std::size_t n = 0; n < frames; ++n)
        engine.processSample(inL[n], inR[n], outL[n], outR[n]);
}

// Runs the engine over the input the way the plug-in does: the settings are written at the start of every
// block of blockSize frames, then the block's frames go through the engine.
template <typename Engine>
StereoBuffer renderBlocks(Engine& engine, const ProcessorSettings& settings, const StereoBuffer& input,
                          std::size_t blockSize = 256)
{
    ScopedFlushToZero ftz;
    StereoBuffer output(input.size());
    for (std::size_t n = 0; n < input.size(); n += blockSize)
    {
        settings.applyTo(engine);
        const std::size_t frames = std::min(blockSize, input.size() - n);
        processFrames(engine, &input.left[n], &input.right[n], &output.left[n], &output.right[n], frames);
    }
    return output;
}

// A fresh engine: the settings written, prepared at the rate, then the input rendered.
inline StereoBuffer renderFresh(const ProcessorSettings& settings, const StereoBuffer& input,
                                double sampleRate = 48000.0)
{
    ReverbEngine engine;
    settings.applyTo(engine);
    engine.prepare(sampleRate);
    return renderBlocks(engine, settings, input);
}

inline StereoBuffer impulse(std::size_t frames)
{
    StereoBuffer buffer(frames);
    if (frames > 0)
        buffer.left[0] = buffer.right[0] = 1.0f;
    return buffer;
}

// Seeded white noise, uniform in -amplitude .. amplitude, independent on the two channels.
inline StereoBuffer whiteNoise(std::size_t frames, float amplitude, std::uint32_t seed = 0x1234567u)
{
    StereoBuffer buffer(frames);
    for (std::size_t n = 0; n < frames; ++n)
    {
        buffer.left[n] = amplitude * nextNoise(seed);
        buffer.right[n] = amplitude * nextNoise(seed);
    }
    return buffer;
}
