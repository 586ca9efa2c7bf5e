/*
 * First checks that the counter sees allocations made on this thread. It then drives the processor
 * through 600 blocks while inputs, parameters, programs, tempo and state change between them. Only
 * the processBlock or processBlockBypassed call of each block runs inside start() and stop(), and
 * the sum over all blocks must be zero.
 */
#include "AllocationCounter.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

TEST(AllocationCounter, seesAllocationsOnThisThread)
{
    // Volatile statics keep the compiler from removing the new/delete and malloc/free pairs it
    // could otherwise see through.
    static std::vector<int>* volatile numbers;
    static void* volatile raw;

    AllocationCounter::start();
    numbers = new std::vector<int>(100); // the vector and its elements
    delete numbers;
    raw = std::malloc(16);
    std::free(raw);
    // Six events: the vector object and its storage for 100 ints, their two releases on delete,
    // then the malloc and the free.
    EXPECT_EQ(AllocationCounter::stop(), 6u);
}

// Every path through processBlock runs here, and bypassed blocks: stereo and mono, synced decay
// and sweep, freeze, every program, painted profiles, non-finite input and the recovery of a
// poisoned engine. The changes between blocks allocate as they please; only the blocks themselves
// are counted.
TEST(AudioPath, processBlockAllocatesNothingWhateverHappensBetweenBlocks)
{
    TondoAudioProcessor processor;
    FakePlayHead playHead;
    playHead.bpm = 97.0;
    processor.setPlayHead(&playHead);
    processor.prepareToPlay(48000.0, 512);

    juce::AudioBuffer<float> stereo(2, 512);
    juce::AudioBuffer<float> mono(1, 512);
    juce::MidiBuffer midi;
    std::size_t allocations = 0;

    for (int block = 0; block < 600; ++block)
    {
        // Every fifth block, blocks 4, 9, 14 and so on, is mono.
        auto& buffer = block % 5 == 4 ? mono : stereo;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(channel, i, ((block * 31 + i * 7) % 61) / 61.0f - 0.5f);
        // Puts a NaN at sample 3 of the first channel on blocks 10, 60, 110 and so on.
        if (block % 50 == 10)
            buffer.setSample(0, 3, std::numeric_limits<float>::quiet_NaN());
        // Blocks 40, 140 and so on poison the first sample of every engine line, so the counted
        // block that follows must recover.
        if (block % 100 == 40)
            for (auto& line : TondoAudioProcessorProbe::engine(processor).lines)
                line.buffer[0] = std::numeric_limits<float>::infinity();

        AllocationCounter::start();
        // Blocks 8, 17, 26 and so on are bypassed. Block 44 is both bypassed and mono.
        if (block % 9 == 8)
            processor.processBlockBypassed(buffer, midi);
        else
            processor.processBlock(buffer, midi);
        allocations += AllocationCounter::stop();

        // The uncounted change between blocks is chosen by block % 7, so each kind recurs with
        // different values.
        switch (block % 7)
        {
        case 0:
            processor.setCurrentProgram(block % 8);
            break;
        case 1:
            setPlainValue(processor, "syncDecay", block % 2 == 0 ? 0.0f : 1.0f);
            setPlainValue(processor, "decayDiv", static_cast<float>(block % 6));
            break;
        case 2:
            setPlainValue(processor, "sweeprate", static_cast<float>(block % 7));
            setPlainValue(processor, "lush", (block % 11) / 10.0f);
            break;
        case 3:
            processor.setBloomProfile(juce::Array<juce::var>{0.1 * (block % 10), 0.5, 0.9});
            break;
        case 4:
            setPlainValue(processor, "freeze", block % 3 == 0 ? 1.0f : 0.0f);
            setPlainValue(processor, "size", 0.3f + (block % 17) / 10.0f);
            break;
        case 5:
            // Either a tempo from 40 to 239 BPM or a position without any tempo.
            playHead.bpm = block % 2 == 0 ? std::optional<double>(40.0 + block % 200) : std::nullopt;
            break;
        default:
        {
            // A full state save and reload, which may allocate freely outside the counted window.
            juce::MemoryBlock state;
            processor.getStateInformation(state);
            processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
            break;
        }
        }
    }

    // The play head is declared after the processor and is destroyed first, so the pointer is
    // cleared before that happens.
    processor.setPlayHead(nullptr);
    EXPECT_EQ(allocations, 0u);
}
