// Feeds arbitrary bytes to the built module as a host loading a damaged or hostile project does:
// IComponent::setState, then the same bytes to the controller's setComponentState. That is the
// whole path through JUCE's VST3 wrapper (its private-data trailer included) into the processor's
// restore. Whatever the bytes, the module must not crash, hang or grow without bound, and every
// value the host then reads must be finite and in 0..1.
//
// With TONDO_FUZZ_WRAP_SEEDS=<folder> set, it writes seeds instead: every state in the folder
// restored through the module and saved again as the host stores it (with the wrapper's trailer),
// as <name>.module next to it, then exits.

#include "Vst3Module.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
Vst3Module* module = nullptr;

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

std::vector<double> checkedHostValues()
{
    const auto values = module->hostValues();
    check(!values.empty());
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (!(std::isfinite(values[i]) && values[i] >= 0.0 && values[i] <= 1.0))
            std::fprintf(stderr, "parameter %zu reads %g\n", i, values[i]);
        check(std::isfinite(values[i]) && values[i] >= 0.0 && values[i] <= 1.0);
    }
    return values;
}

void wrapSeeds(const std::filesystem::path& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        if (!entry.is_regular_file() || entry.path().extension() == ".module")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> state((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        module->restore(state.data(), state.size());
        const auto saved = module->getState();
        std::ofstream out(entry.path().string() + ".module", std::ios::binary);
        out.write(saved.data(), static_cast<std::streamsize>(saved.size()));
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Never destroyed: the process ends when the fuzzer is done with it.
    module = new Vst3Module(TONDO_VST3_BUNDLE);
    if (!module->isLoaded())
    {
        std::fprintf(stderr, "%s\n", module->error().c_str());
        std::abort();
    }

    if (const char* seeds = std::getenv("TONDO_FUZZ_WRAP_SEEDS"))
    {
        wrapSeeds(seeds);
        std::exit(0);
    }
    return 0;
}

// Whatever a state holds, what the host sees after restoring it is what it sees after a save and
// a restore of the result: nothing the host reads drifts, and the host never reads a value
// outside 0..1.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    module->restore(data, size);
    const auto restored = checkedHostValues();

    const auto saved = module->getState();
    module->restore(saved.data(), saved.size());
    check(checkedHostValues() == restored);
    return 0;
}
