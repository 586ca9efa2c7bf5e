// processBlock through the audio processor at 48 kHz against the bare engine running the same
// settings: the difference is what the per-block glue costs (17 parameter look-ups, the play-head
// query, ten exponentials, the delay-time update and the bloom hand-over).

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

// The engine alone with the targets that the processor writes for these settings.
void configureEngine(ReverbEngine& engine, Settings settings)
{
    const bool heavy = settings == Settings::heaviest;
    engine.wetMix.target = heavy ? 0.6f : 0.3f;
    engine.decaySeconds = heavy ? 20.0f : 3.0f;
    engine.roomSize = heavy ? 2.0f : 1.0f;
    engine.predelayMs.target = heavy ? 250.0f : 18.0f;
    engine.duckAmount.target = heavy ? 1.0f : 0.0f;
    engine.airAmount.target = heavy ? 1.0f : 0.4f;
    engine.sweepPosition.target = heavy ? 0.4f : 1.0f;
    engine.sweepResonance.target = heavy ? 1.0f : 0.35f;
    engine.sweepRateRadians = heavy ? static_cast<float>(6.2831853 / (0.5 * sampleRate)) : 0.0f;
    const float lush = heavy ? 1.0f : 0.5f;
    engine.modDepth.target = lush * 20.0f;
    engine.shimmerAmount.target = std::max(0.0f, (lush - 0.5f) * 2.0f) * 0.8f;
    engine.saturation.target = lush * 0.4f + 0.3f;
    engine.lushAmount.target = lush;
    engine.dampingHz = 9000.0f;
    for (auto& filter : engine.lineDamping)
        filter.coeff = engine.dampingCoefficient(engine.dampingHz);
    engine.updateDelayTimes();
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
    configureEngine(engine, settings);
    engine.prepare(sampleRate);

    juce::AudioBuffer<float> input(2, blockSize);
    fillNoise(input);
    juce::AudioBuffer<float> buffer(2, blockSize);

    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        float* left = buffer.getWritePointer(0);
        float* right = buffer.getWritePointer(1);
        for (int i = 0; i < blockSize; ++i)
            engine.processSample(left[i], right[i], left[i], right[i]);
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

// The processor's parameter state runs a timer, which needs JUCE's message system.
int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
