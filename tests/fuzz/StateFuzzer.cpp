// Feeds arbitrary blocks to setStateInformation, as a host restoring a damaged or hostile project
// would. Whatever the block, the processor must not crash, must keep every parameter and bloom
// gain in range, and a save followed by a restore must give back the same settings.
//
// With TONDO_FUZZ_WRITE_SEEDS=<folder> set, it writes the seed corpus instead: real saved states,
// one per program and a few edited ones, then exits.

#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
juce::ScopedJuceInitialiser_GUI* juceSystem = nullptr;
TondoAudioProcessor* processor = nullptr;

juce::MemoryBlock save(TondoAudioProcessor& source)
{
    juce::MemoryBlock block;
    source.getStateInformation(block);
    return block;
}

void writeSeeds(const juce::File& folder)
{
    folder.createDirectory();
    TondoAudioProcessor source;
    folder.getChildFile("fresh.state").replaceWithData(save(source).getData(), save(source).getSize());

    for (int program = 0; program < source.getNumPrograms(); ++program)
    {
        source.setCurrentProgram(program);
        const auto block = save(source);
        folder.getChildFile("program-" + juce::String(program) + ".state")
            .replaceWithData(block.getData(), block.getSize());
    }

    source.setBloomProfile(juce::Array<juce::var>{0.0, 0.25, 0.5, 0.75, 1.0});
    source.apvts.getParameter("freeze")->setValueNotifyingHost(1.0f);
    source.apvts.getParameter("sweeprate")->setValueNotifyingHost(0.5f);
    const auto edited = save(source);
    folder.getChildFile("edited.state").replaceWithData(edited.getData(), edited.getSize());
}

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void checkInRange(TondoAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
        check(parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f);

    const auto bloom = p.getBloomProfile();
    check(bloom.size() == 16);
    for (int band = 0; band < bloom.size(); ++band)
    {
        const double gain = bloom[band];
        check(gain >= 0.0 && gain <= 1.0);
    }
}
// Everything a restore sets: the parameters as the host sees them, the program and the bloom.
struct Settings
{
    std::vector<float> parameters;
    int program = 0;
    std::vector<double> bloom;

    // The bloom is saved with four decimals: equal to within that.
    bool operator==(const Settings& other) const
    {
        if (parameters != other.parameters || program != other.program || bloom.size() != other.bloom.size())
            return false;
        for (size_t band = 0; band < bloom.size(); ++band)
            if (std::abs(bloom[band] - other.bloom[band]) > 0.6e-4)
                return false;
        return true;
    }
};

Settings settings(TondoAudioProcessor& p)
{
    Settings result;
    for (auto* parameter : p.getParameters())
        result.parameters.push_back(parameter->getValue());
    result.program = p.getCurrentProgram();
    const auto bloom = p.getBloomProfile();
    for (int band = 0; band < bloom.size(); ++band)
        result.bloom.push_back(bloom[band]);
    return result;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Never destroyed: the process ends when the fuzzer is done with it.
    juceSystem = new juce::ScopedJuceInitialiser_GUI();

    if (const char* seeds = std::getenv("TONDO_FUZZ_WRITE_SEEDS"))
    {
        writeSeeds(juce::File(juce::String::fromUTF8(seeds)));
        std::exit(0);
    }

    processor = new TondoAudioProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return 0;

    processor->setStateInformation(data, static_cast<int>(size));
    checkInRange(*processor);

    const auto restored = settings(*processor);
    const auto saved = save(*processor);
    processor->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    checkInRange(*processor);
    check(settings(*processor) == restored);
    return 0;
}
