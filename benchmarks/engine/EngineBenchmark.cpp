#include "EngineRender.h"
#include "ProcessorSettings.h"
#include "ReverbEngine.h"
#include "reference/ReverbEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>

// Cost of the engine per stereo frame at 48 kHz, driven the way the plug-in drives it: the settings written
// once per 512-frame block, then the block's frames. The earlier engine (benchmarks/engine/reference) and
// JUCE's own reverb run on the same input as references; compare figures of the same run only.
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

enum class Path
{
    automatic, // the wide path where the CPU has AVX2
    baseline,
};

void setPath(ReverbEngine& engine, Path path)
{
    engine.setWidePathAllowed(path == Path::automatic);
}

void setPath(tondo_reference::ReverbEngine&, Path) {}

template <typename Engine>
void runEngine(benchmark::State& state, const ProcessorSettings& settings, Path path)
{
    ScopedFlushToZero ftz;
    Engine engine;
    setPath(engine, path);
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
        processFrames(engine, input.left.data() + position, input.right.data() + position, output.left.data(),
                      output.right.data(), blockSize);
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
    runEngine<ReverbEngine>(state, ProcessorSettings{}, Path::automatic);
}

// Everything that costs, as the reference render runs it.
void BM_EngineHeaviestSettings(benchmark::State& state)
{
    runEngine<ReverbEngine>(state, heaviestSettings(rate), Path::automatic);
}

// The same on the baseline path, which CPUs without AVX2 take.
void BM_EngineHeaviestSettingsBaselinePath(benchmark::State& state)
{
    runEngine<ReverbEngine>(state, heaviestSettings(rate), Path::baseline);
}

// The earlier engine, frame by frame as the plug-in drove it: the yardstick for the figures above.
void BM_ReferenceEngineDefaultSettings(benchmark::State& state)
{
    runEngine<tondo_reference::ReverbEngine>(state, ProcessorSettings{}, Path::automatic);
}

void BM_ReferenceEngineHeaviestSettings(benchmark::State& state)
{
    runEngine<tondo_reference::ReverbEngine>(state, heaviestSettings(rate), Path::automatic);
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
BENCHMARK(BM_EngineHeaviestSettingsBaselinePath);
BENCHMARK(BM_ReferenceEngineDefaultSettings);
BENCHMARK(BM_ReferenceEngineHeaviestSettings);
BENCHMARK(BM_JuceReverbReference);

BENCHMARK_MAIN();
