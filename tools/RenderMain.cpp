// tondo-render: runs a WAV file through the tondo VST3 bundle, hosted the way a DAW hosts it, and
// writes the result with the reverb's tail.

#include "PluginHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
// Exit codes: fail() prints the usage text only for usageError (2), while renderError (1) covers
// every failure after the arguments parsed.
constexpr int usageError = 2;
constexpr int renderError = 1;
// The one block size is used for loading, prepareToPlay, the buffer and the render loop's step, so
// the output length is always a whole number of blocks.
constexpr int blockSize = 512;

const char* usage = "usage: tondo-render [--plugin <tondo.vst3>] <input.wav> <output.wav> [program]\n"
                    "  program: an index from 0 to 7 or a program name, such as Vocal or Ambient\n"
                    "  --plugin: the bundle to load (default: the one built with this tool, then "
                    "~/.vst3/tondo.vst3)\n";

struct Arguments
{
    juce::File plugin;
    juce::File input;
    juce::File output;
    juce::String program;
};

// Returns the code it was given, so a caller can write return fail(...) in one step.
int fail(int code, const juce::String& message)
{
    std::cerr << "tondo-render: " << message << "\n";
    if (code == usageError)
        std::cerr << usage;
    return code;
}

// The compiled-in TONDO_VST3_BUNDLE path wins only if it exists; the home-directory fallback is
// returned without a check, and PluginHost::load reports it if missing.
juce::File defaultPlugin()
{
    const juce::File built(TONDO_VST3_BUNDLE);
    if (built.exists())
        return built;
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".vst3/tondo.vst3");
}

// Fills arguments, or returns a message saying what is wrong with them.
juce::String parse(const juce::StringArray& args, Arguments& arguments)
{
    juce::StringArray positional;
    // The default is set before the loop so that a --plugin option overrides it; if --plugin
    // appears more than once, the last one wins.
    arguments.plugin = defaultPlugin();

    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--plugin")
        {
            if (i + 1 >= args.size())
                return "--plugin needs the path of a .vst3 bundle";
            // Relative paths resolve against the working directory, and getChildFile keeps
            // absolute paths as given.
            arguments.plugin = juce::File::getCurrentWorkingDirectory().getChildFile(args[++i]);
        }
        else if (args[i].startsWith("--"))
            return "unknown option " + args[i];
        else
            positional.add(args[i]);
    }

    if (positional.size() < 2)
        return "missing " + juce::String(positional.isEmpty() ? "input and output files" : "output file");
    if (positional.size() > 3)
        return "too many arguments";

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    arguments.input = cwd.getChildFile(positional[0]);
    arguments.output = cwd.getChildFile(positional[1]);
    // With only two positionals, positional[2] is an empty string, which render takes to mean the
    // plug-in's current program stays.
    arguments.program = positional[2];

    // Checked before render deletes the output, which would otherwise destroy the input.
    if (arguments.input == arguments.output)
        return "the output file must not be the input file";
    return {};
}

// The program that the text names: a whole number from 0 to 7, or one of the plug-in's program
// names, in any letter case. -1 when it names none.
int findProgram(juce::AudioPluginInstance& instance, const juce::String& text)
{
    const auto trimmed = text.trim();
    // Fewer than four digits keeps getIntValue far from overflow; for example "12" gives 12, which
    // is -1 with 8 programs, while "0012" falls through to name matching.
    if (trimmed.containsOnly("0123456789") && trimmed.isNotEmpty() && trimmed.length() < 4)
    {
        const int index = trimmed.getIntValue();
        return index < instance.getNumPrograms() ? index : -1;
    }

    for (int index = 0; index < instance.getNumPrograms(); ++index)
        if (instance.getProgramName(index).equalsIgnoreCase(trimmed))
            return index;
    return -1;
}

juce::String programList(juce::AudioPluginInstance& instance)
{
    juce::StringArray names;
    for (int index = 0; index < instance.getNumPrograms(); ++index)
        names.add(juce::String(index) + " " + instance.getProgramName(index));
    return names.joinIntoString(", ");
}

int render(const Arguments& arguments)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(arguments.input));
    if (reader == nullptr)
        return fail(renderError, "cannot read " + arguments.input.getFullPathName() + " as an audio file");

    const int numChannels = static_cast<int>(reader->numChannels);
    if (numChannels < 1 || numChannels > 2)
        return fail(renderError,
                    "the input has " + juce::String(numChannels) + " channels; tondo takes mono or stereo");
    const double sampleRate = reader->sampleRate;

    juce::String error;
    // The plug-in is loaded at the input file's own sample rate, so no resampling happens
    // anywhere.
    auto instance = PluginHost::load(arguments.plugin, sampleRate, blockSize, error);
    if (instance == nullptr)
        return fail(renderError, "cannot load the plug-in: " + error);

    if (arguments.program.isNotEmpty())
    {
        const int program = findProgram(*instance, arguments.program);
        if (program < 0)
            return fail(usageError, "no program \"" + arguments.program + "\"; the programs are " +
                                        programList(*instance));
        instance->setCurrentProgram(program);
    }

    const auto channels = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(channels);
    layout.outputBuses.add(channels);
    // The buses mirror the input's channel count, one input bus and one output bus.
    if (!instance->setBusesLayout(layout))
        return fail(renderError, "the plug-in refused a " + channels.getDescription() + " layout");

    instance->prepareToPlay(sampleRate, blockSize);

    // JUCE's FileOutputStream writes at the end of an existing file, so the old file is removed
    // first to avoid appending to it.
    arguments.output.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream(arguments.output.createOutputStream());
    if (stream == nullptr || stream->failedToOpen())
        return fail(renderError, "cannot write " + arguments.output.getFullPathName());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), sampleRate, static_cast<unsigned int>(numChannels), 24, {}, 0));
    if (writer == nullptr)
        return fail(renderError, "cannot write a WAV file at " + juce::String(sampleRate) + " Hz");
    // Ownership passes only after the writer exists; if creation failed, the unique_ptr still
    // frees the stream.
    stream.release(); // the writer owns it now

    // The input, then the tail until it has died away or the plug-in's tail length has passed.
    const auto inputLength = reader->lengthInSamples;
    // The tail is capped at 30 s: a plug-in reporting 2.5 s at 48000 Hz gives 120000 samples.
    const auto tailLength =
        static_cast<juce::int64>(std::min(instance->getTailLengthSeconds(), 30.0) * sampleRate);
    // At 48000 Hz this is 24000 samples, reached after 47 consecutive quiet blocks (47 × 512 =
    // 24064).
    const auto silenceToStop = static_cast<juce::int64>(0.5 * sampleRate);
    juce::int64 quietSamples = 0;

    juce::AudioBuffer<float> buffer(numChannels, blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < inputLength + tailLength; position += blockSize)
    {
        // Clearing makes the short final read and every tail block feed silence into the plug-in.
        buffer.clear();
        if (position < inputLength)
            reader->read(&buffer, 0,
                         static_cast<int>(std::min<juce::int64>(blockSize, inputLength - position)), position,
                         true, numChannels > 1);

        instance->processBlock(buffer, midi);
        // Always a full block, so the output runs up to blockSize - 1 samples past the input even
        // when the tail is zero.
        writer->writeFromAudioSampleBuffer(buffer, 0, blockSize);

        if (position >= inputLength)
        {
            // Any block whose peak over all channels reaches 1e-5 resets the count, so only an
            // unbroken half second of quiet stops early.
            quietSamples = buffer.getMagnitude(0, blockSize) < 1.0e-5f ? quietSamples + blockSize : 0;
            if (quietSamples >= silenceToStop)
                break;
        }
    }

    // Called once processing ends, whether the loop ran out or stopped on silence.
    instance->releaseResources();
    std::cout << "tondo-render: wrote " << arguments.output.getFullPathName()
              << (arguments.program.isNotEmpty()
                      ? " with program " + instance->getProgramName(instance->getCurrentProgram())
                      : juce::String())
              << "\n";
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    // Help is checked anywhere in the arguments, before parsing, so it works even alongside
    // otherwise invalid arguments.
    if (args.contains("--help") || args.contains("-h"))
    {
        std::cout << usage;
        return 0;
    }

    Arguments arguments;
    if (const auto problem = parse(args, arguments); problem.isNotEmpty())
        return fail(usageError, problem);

    // JUCE is initialised only after parsing succeeds; plug-in hosting needs it, and it stays
    // alive for the whole render.
    const juce::ScopedJuceInitialiser_GUI juce;
    return render(arguments);
}
