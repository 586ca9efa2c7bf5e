#include "EngineRender.h"
#include "ProcessorSettings.h"
#include "ReverbEngine.h"
#include "reference/ReverbEngine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// A fixed amount of work for callgrind, whose instruction counts do not depend on the load of the machine:
//   valgrind --tool=callgrind --toggle-collect='*renderWith*' tondo_engine_profile
//   [engine|baseline|reference] [frames]
// renders the heaviest settings at 48 kHz in blocks of 512 frames with the present engine (on the path the
// CPU allows, or on the baseline path) or with the earlier reference engine, and prints a checksum of the
// output. --toggle-collect='ReverbEngine::processBlock*' counts the present engine's block calls alone
// (without the input's generation); divided by the frames, that is its cost per frame.
namespace
{
constexpr double rate = 48000.0;
constexpr std::size_t blockSize = 512;

template <typename Engine>
__attribute__((noinline)) double renderWith(Engine& engine, const ProcessorSettings& settings,
                                            std::size_t frames)
{
    const StereoBuffer input = whiteNoise(blockSize * 64, 0.25f, 0xC0FFEEu);
    StereoBuffer output(blockSize);
    ScopedFlushToZero ftz;
    double checksum = 0.0;
    std::size_t position = 0;
    for (std::size_t done = 0; done < frames; done += blockSize)
    {
        settings.applyTo(engine);
        processFrames(engine, input.left.data() + position, input.right.data() + position, output.left.data(),
                      output.right.data(), blockSize);
        checksum += static_cast<double>(output.left[blockSize - 1]) + output.right[blockSize - 1];
        position = (position + blockSize) % input.size();
    }
    return checksum;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string which = argc > 1 ? argv[1] : "engine";
    const std::size_t frames = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 48000;
    const ProcessorSettings settings = heaviestSettings(rate);
    double checksum = 0.0;
    if (which == "reference")
    {
        tondo_reference::ReverbEngine engine;
        settings.applyTo(engine);
        engine.prepare(rate);
        checksum = renderWith(engine, settings, frames);
    }
    else if (which == "engine" || which == "baseline")
    {
        ReverbEngine engine;
        engine.setWidePathAllowed(which == "engine");
        settings.applyTo(engine);
        engine.prepare(rate);
        checksum = renderWith(engine, settings, frames);
    }
    else
    {
        std::fprintf(stderr, "usage: %s [engine|baseline|reference] [frames]\n", argv[0]);
        return 2;
    }
    std::printf("%s: %zu frames, checksum %.9g\n", which.c_str(), frames, checksum);
    return 0;
}
