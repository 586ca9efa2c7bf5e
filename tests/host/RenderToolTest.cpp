/*
 * Runs the render tool built as TONDO_RENDER_TOOL as a child process and checks its exit status,
 * its printed text and the WAV file it writes. SetUp gives each test a fresh temporary folder,
 * writeInput puts a click file there, runTool runs the tool on paths in that folder, and
 * readOutput opens what it wrote. TearDown then removes the folder and everything in it. stdout
 * and stderr are captured together, so each expected message is searched for in one combined
 * string.
 */
#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// exitCode stays -1 when the process could not be started, and no test expects that code, so a
// failed start shows up as a failed assertion.
struct Run
{
    int exitCode = -1;
    juce::String output;
};

// The tool path comes first and the given arguments follow it in order.
Run runTool(const juce::StringArray& arguments)
{
    juce::StringArray command{TONDO_RENDER_TOOL};
    command.addArray(arguments);

    juce::ChildProcess process;
    Run run;
    // On a failed start the Run comes back with exitCode -1 and empty output.
    if (!process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    // Output is read to its end before waiting, so the tool cannot stall on a full pipe while the
    // test waits; the wait itself is capped at 60 seconds.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    run.exitCode = static_cast<int>(process.getExitCode());
    return run;
}

class RenderTool : public testing::Test
{
protected:
    void SetUp() override
    {
        // The temp file name is unique and is made into a directory, so tests never share input or
        // output files.
        folder = juce::File::createTempFile("tondo-render-test");
        ASSERT_TRUE(folder.createDirectory());
        input = folder.getChildFile("in.wav");
        output = folder.getChildFile("out.wav");
    }

    void TearDown() override { folder.deleteRecursively(); }

    // A short click in silence, at 48 kHz, mono or stereo.
    void writeInput(int numChannels, double seconds = 0.5)
    {
        // The click is one sample of 0.8 at index 100 on every channel, and the rest is silence;
        // 0.5 s gives 24000 frames.
        juce::AudioBuffer<float> signal(numChannels, static_cast<int>(seconds * 48000.0));
        signal.clear();
        for (int channel = 0; channel < numChannels; ++channel)
            signal.setSample(channel, 100, 0.8f);

        // The writer takes ownership of the stream only once it exists. If creation fails,
        // ASSERT_NE returns early and this unique_ptr still frees the stream. The file is finished
        // when writer goes out of scope at the end of this method.
        std::unique_ptr<juce::FileOutputStream> stream(input.createOutputStream());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), 48000.0, static_cast<unsigned int>(numChannels), 24, {}, 0));
        ASSERT_NE(writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer(signal, 0, signal.getNumSamples());
    }

    // Returns null when out.wav is missing or cannot be read as WAV; the true argument hands the
    // input stream to the reader.
    std::unique_ptr<juce::AudioFormatReader> readOutput()
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader>(
            wav.createReaderFor(output.createInputStream().release(), true));
    }

    juce::File folder;
    juce::File input;
    juce::File output;
};
} // namespace

// A 0.5 s input must come back longer than two seconds at 48000 Hz. Both channels must still carry
// signal in the 24000 samples that start one second in, about 0.9 s after the click ends.
TEST_F(RenderTool, rendersAStereoFileWithItsReverbTailThroughTheBundle)
{
    writeInput(2);
    const auto run = runTool({input.getFullPathName(), output.getFullPathName(), "Ambient"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.output.contains("Ambient")) << run.output;

    const auto reader = readOutput();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->sampleRate, 48000.0);
    EXPECT_GT(reader->lengthInSamples, 48000 * 2) << "the tail goes on after the half second of input";

    juce::AudioBuffer<float> rendered(2, static_cast<int>(reader->lengthInSamples));
    reader->read(&rendered, 0, rendered.getNumSamples(), 0, true, true);
    EXPECT_GT(rendered.getMagnitude(0, 48000, 24000), 1e-4f) << "reverb one second after the click";
    EXPECT_GT(rendered.getMagnitude(1, 48000, 24000), 1e-4f);
}

// Programs are given by index ("2", "0") and by name in lower and upper case ("drums", "GLUE"), so
// names are expected to match whatever their case. Each run overwrites out.wav.
TEST_F(RenderTool, rendersAMonoFileAsMonoAndTakesProgramsByIndexOrName)
{
    writeInput(1, 0.25);
    for (const char* program : {"2", "drums", "GLUE", "0"})
    {
        const auto run = runTool({input.getFullPathName(), output.getFullPathName(), program});
        ASSERT_EQ(run.exitCode, 0) << program << ": " << run.output;
        const auto reader = readOutput();
        ASSERT_NE(reader, nullptr) << program;
        EXPECT_EQ(reader->numChannels, 1u) << program;
    }
}

// Usage errors are expected to exit with 2, and read, load or write failures with 1; each message
// only has to appear somewhere in the output.
TEST_F(RenderTool, badArgumentsGiveAClearMessageAndANonZeroExit)
{
    writeInput(2, 0.1);
    const auto in = input.getFullPathName();
    const auto out = output.getFullPathName();

    struct Row
    {
        juce::StringArray arguments;
        int exitCode;
        const char* message;
    };
    // Index 8 and -1 are rejected alongside an unknown name, so valid indices lie between 0 and at
    // most 7.
    const Row rows[] = {
        {{}, 2, "missing input and output files"},
        {{in}, 2, "missing output file"},
        {{in, out, "Vocal", "extra"}, 2, "too many arguments"},
        {{"--loud", in, out}, 2, "unknown option --loud"},
        {{in, out, "--plugin"}, 2, "--plugin needs"},
        {{in, in}, 2, "must not be the input file"},
        {{in, out, "Cathedral"}, 2, "no program \"Cathedral\""},
        {{in, out, "8"}, 2, "no program \"8\""},
        {{in, out, "-1"}, 2, "no program \"-1\""},
        {{folder.getChildFile("missing.wav").getFullPathName(), out}, 1, "cannot read"},
        {{"--plugin", folder.getChildFile("none.vst3").getFullPathName(), in, out},
         1,
         "cannot load the plug-in"},
        {{in, folder.getChildFile("no/such/dir/out.wav").getFullPathName()}, 1, "cannot write"},
    };

    for (const auto& row : rows)
    {
        const auto run = runTool(row.arguments);
        const auto name = row.arguments.joinIntoString(" ");
        EXPECT_EQ(run.exitCode, row.exitCode) << name << "\n" << run.output;
        EXPECT_TRUE(run.output.contains(row.message)) << name << "\n" << run.output;
    }

    // Besides naming the bad program, the message must list the programs, beginning with "0
    // Vocal".
    const auto run = runTool({in, out, "Cathedral"});
    EXPECT_TRUE(run.output.contains("0 Vocal")) << "the message lists the programs\n" << run.output;
}

// A three-channel file is otherwise readable, so it is refused with exit 1 rather than as a usage
// error.
TEST_F(RenderTool, refusesInputsWithMoreThanTwoChannels)
{
    writeInput(3, 0.1);
    const auto run = runTool({input.getFullPathName(), output.getFullPathName()});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(run.output.contains("3 channels")) << run.output;
}
