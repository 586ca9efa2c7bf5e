#include "EngineRender.h"
#include "ProcessorSettings.h"
#include "ReverbEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>

// Cost of the engine per stereo frame at 48 kHz, driven the way the plug-in drives it: the settings written
// once per 512-frame block, then processSample per frame. JUCE's own reverb runs on the same input as a
// reference.
namespace
{
constexpr double rate = 48000.0;
constexpr std::size_t blockSize = 512;

const StereoBuffer& testInput()
{
    static const StereoBuffer input = whiteNoise(static_cast<std::size_t>(rate), 0.25f, 0xC0FFEEu);
    return input;
}

// Plain figures from the measured wall time of the whole loop: nanoseconds per stereo frame, and seconds of
// audio processed per second (the realtime factor at 48 kHz).
class FrameCounters
{
public:
    void start() { begin = std::chrono::steady_clock::now(); }

    void report(benchmark::State& state) const
    {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        const double frames = static_cast<double>(state.iterations()) * blockSize;
        state.counters["ns_per_frame"] = seconds * 1e9 / frames;
        state.counters["realtime_factor"] = frames / rate / seconds;
    }

private:
    std::chrono::steady_clock::time_point begin;
};

void runEngine(benchmark::State& state, const ProcessorSettings& settings)
{
    ScopedFlushToZero ftz;
    ReverbEngine engine;
    settings.applyTo(engine);
    engine.prepare(rate);
    const auto& input = testInput();
    StereoBuffer output(blockSize);
    std::size_t position = 0;
    FrameCounters counters;
    counters.start();
    for (auto _ : state)
    {
        settings.applyTo(engine);
        const float* inL = input.left.data() + position;
        const float* inR = input.right.data() + position;
        for (std::size_t n = 0; n < blockSize; ++n)
            engine.processSample(inL[n], inR[n], output.left[n], output.right[n]);
        benchmark::DoNotOptimize(output.left.data());
        benchmark::DoNotOptimize(output.right.data());
        benchmark::ClobberMemory();
        position = (position + blockSize) % (input.size() - blockSize);
    }
    counters.report(state);
}

// The plug-in's defaults: lush 0.5 (modulation and saturation on, shimmer off), sweep open, air 0.4.
void BM_EngineDefaultSettings(benchmark::State& state)
{
    runEngine(state, ProcessorSettings{});
}

// Everything that costs, as the reference render runs it.
void BM_EngineHeaviestSettings(benchmark::State& state)
{
    runEngine(state, heaviestSettings(rate));
}

void BM_JuceReverbReference(benchmark::State& state)
{
    ScopedFlushToZero ftz;
    juce::Reverb reverb;
    reverb.setSampleRate(rate);
    reverb.setParameters(juce::Reverb::Parameters{});
    const auto& input = testInput();
    StereoBuffer work(blockSize);
    std::size_t position = 0;
    FrameCounters counters;
    counters.start();
    for (auto _ : state)
    {
        std::memcpy(work.left.data(), input.left.data() + position, blockSize * sizeof(float));
        std::memcpy(work.right.data(), input.right.data() + position, blockSize * sizeof(float));
        reverb.processStereo(work.left.data(), work.right.data(), static_cast<int>(blockSize));
        benchmark::DoNotOptimize(work.left.data());
        benchmark::ClobberMemory();
        position = (position + blockSize) % (input.size() - blockSize);
    }
    counters.report(state);
}
} // namespace

BENCHMARK(BM_EngineDefaultSettings);
BENCHMARK(BM_EngineHeaviestSettings);
BENCHMARK(BM_JuceReverbReference);

BENCHMARK_MAIN();
