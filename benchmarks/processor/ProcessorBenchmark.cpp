// processBlock through the audio processor at 48 kHz against the bare engine running the same
// settings: the difference is what the per-block glue costs (17 parameter look-ups, the play-head
// query, ten exponentials, the delay-time update and the bloom hand-over).

#include "BlockSettings.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
constexpr double sampleRate = 48000.0;

enum class Settings
{
    defaults,
    heaviest // every stage busy: shimmer, saturation, ducking, air, a moving resonant sweep
};

void setPlain(TondoAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

void applySettings(TondoAudioProcessor& processor, Settings settings)
{
    if (settings == Settings::defaults)
        return;

    const std::pair<const char*, float> values[] = {
        {"mix", 0.6f},  {"decay", 20.0f}, {"lush", 1.0f},  {"size", 2.0f},     {"predelay", 250.0f},
        {"duck", 1.0f}, {"air", 1.0f},    {"sweep", 0.4f}, {"sweepres", 1.0f}, {"sweeprate", 1.0f}};
    for (const auto& [id, value] : values)
        setPlain(processor, id, value);
    processor.setBloomProfile(juce::Array<juce::var>{0.2, 0.4, 0.6, 0.8, 1.0, 0.8, 0.6, 0.4});
}

// The engine alone with what the processor writes for these settings ("sweeprate" 1/4 at the
// fallback tempo of 120 BPM is one sweep every half second).
void configureEngine(ReverbEngine& engine, Settings settings)
{
    BlockSettings block;
    if (settings == Settings::heaviest)
    {
        block.mix = 0.6f;
        block.decay = 20.0f;
        block.lush = 1.0f;
        block.size = 2.0f;
        block.predelay = 250.0f;
        block.duck = 1.0f;
        block.air = 1.0f;
        block.sweep = 0.4f;
        block.sweepres = 1.0f;
        block.sweepRateRadians = static_cast<float>(6.2831853 / (0.5 * sampleRate));
    }
    writeBlockSettings(engine, block);
}

void fillNoise(juce::AudioBuffer<float>& buffer)
{
    juce::Random random(42);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(channel, i, random.nextFloat() * 0.5f - 0.25f);
}

void reportFrames(benchmark::State& state, int blockSize)
{
    // Seconds per frame, printed with an SI prefix: "250n" is 250 ns.
    const auto frames = static_cast<double>(state.iterations()) * blockSize;
    state.counters["time_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void processorBlock(benchmark::State& state, Settings settings)
{
    const int blockSize = static_cast<int>(state.range(0));
    TondoAudioProcessor processor;
    applySettings(processor, settings);
    processor.prepareToPlay(sampleRate, blockSize);

    juce::AudioBuffer<float> input(2, blockSize);
    fillNoise(input);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    reportFrames(state, blockSize);
}

void bareEngineBlock(benchmark::State& state, Settings settings)
{
    const int blockSize = static_cast<int>(state.range(0));
    ReverbEngine engine;
    engine.prepare(sampleRate);
    configureEngine(engine, settings);

    juce::AudioBuffer<float> input(2, blockSize);
    fillNoise(input);
    juce::AudioBuffer<float> buffer(2, blockSize);

    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        float* left = buffer.getWritePointer(0);
        float* right = buffer.getWritePointer(1);
        engine.processBlock(left, right, left, right, blockSize);
        benchmark::DoNotOptimize(left);
    }
    reportFrames(state, blockSize);
}

void processorDefaults(benchmark::State& state)
{
    processorBlock(state, Settings::defaults);
}
void processorHeaviest(benchmark::State& state)
{
    processorBlock(state, Settings::heaviest);
}
void bareEngineDefaults(benchmark::State& state)
{
    bareEngineBlock(state, Settings::defaults);
}
void bareEngineHeaviest(benchmark::State& state)
{
    bareEngineBlock(state, Settings::heaviest);
}
} // namespace

BENCHMARK(processorDefaults)->Arg(64)->Arg(512);
BENCHMARK(bareEngineDefaults)->Arg(64)->Arg(512);
BENCHMARK(processorHeaviest)->Arg(64)->Arg(512);
BENCHMARK(bareEngineHeaviest)->Arg(64)->Arg(512);
