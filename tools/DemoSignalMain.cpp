// tondo-demo-signal: writes a few seconds of plucked strings and clicks, the kind of dry, sparse
// material that lets a reverb's tail be heard. The noise is seeded, so the file is always the same.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int lengthSamples = static_cast<int>(4.0 * sampleRate);

// Karplus-Strong: a burst of noise circulating in a delay line one period long, averaged on every
// pass, decays like a plucked string.
void addPluck(juce::AudioBuffer<float>& out, double startSeconds, double frequencyHz, float gain, float pan,
              juce::uint32& seed)
{
    const int period = static_cast<int>(sampleRate / frequencyHz);
    std::vector<float> line(static_cast<size_t>(period));
    for (auto& sample : line)
    {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }

    const int start = static_cast<int>(startSeconds * sampleRate);
    const float left = gain * std::sqrt(1.0f - pan);
    const float right = gain * std::sqrt(pan);
    for (int i = 0; start + i < out.getNumSamples() && i < static_cast<int>(1.5 * sampleRate); ++i)
    {
        const size_t k = static_cast<size_t>(i % period);
        const size_t next = (k + 1) % line.size();
        const float sample = line[k];
        line[k] = 0.498f * (line[k] + line[next]);
        out.addSample(0, start + i, sample * left);
        out.addSample(1, start + i, sample * right);
    }
}

void addClick(juce::AudioBuffer<float>& out, double startSeconds, float gain)
{
    const int start = static_cast<int>(startSeconds * sampleRate);
    for (int i = 0; i < 96 && start + i < out.getNumSamples(); ++i)
    {
        const float sample = gain * std::exp(-i / 12.0f) * (i % 2 == 0 ? 1.0f : -0.6f);
        out.addSample(0, start + i, sample);
        out.addSample(1, start + i, sample);
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tondo-demo-signal <output.wav>\n";
        return 2;
    }

    juce::AudioBuffer<float> signal(2, lengthSamples);
    signal.clear();
    juce::uint32 seed = 20240611u;

    const double notes[] = {220.0, 261.63, 329.63, 392.0, 329.63, 261.63};
    for (int n = 0; n < 6; ++n)
        addPluck(signal, 0.1 + n * 0.32, notes[n], 0.35f, 0.2f + 0.12f * n, seed);
    addClick(signal, 2.3, 0.8f);
    addClick(signal, 2.55, 0.5f);
    addPluck(signal, 2.9, 110.0, 0.5f, 0.5f, seed);

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));
    file.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream(file.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        stream != nullptr ? wav.createWriterFor(stream.get(), sampleRate, 2, 24, {}, 0) : nullptr);
    if (writer == nullptr)
    {
        std::cerr << "tondo-demo-signal: cannot write " << file.getFullPathName() << "\n";
        return 1;
    }
    stream.release();
    writer->writeFromAudioSampleBuffer(signal, 0, lengthSamples);
    return 0;
}
