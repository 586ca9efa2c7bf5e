// Saving and restoring the state: the largest state this plug-in writes, hostile states of 1 MB
// (refused whole), and the worst state that is still read (64 kB, as many attributes as allowed).
// Restore and save must stay cheap and linear whatever the state.

#include "PluginProcessor.h"
#include "StateBlock.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <climits>
#include <string>

namespace
{
juce::MemoryBlock blockAround(const std::string& xml)
{
    return stateBlockAround(xml.data(), xml.size());
}

void restore(TondoAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

// Every parameter at a value whose text is as long as a float's gets, a painted bloom, and the
// longest program number: the largest block the plug-in writes.
juce::MemoryBlock largestOwnState()
{
    TondoAudioProcessor source;
    restore(source, blockAround("<?xml version=\"1.0\"?> <tondo program=\"-2147483648\"/>"));
    for (auto* parameter : source.getParameters())
        parameter->setValueNotifyingHost(0.123456789f);
    source.setBloomProfile(juce::Array<juce::var>{0.1234, 0.2345, 0.3456, 0.4567, 0.5678, 0.6789, 0.789, 0.8901,
                                                  0.9012, 0.1111, 0.2222, 0.3333, 0.4444, 0.5555, 0.6666, 0.7777});
    juce::MemoryBlock block;
    source.getStateInformation(block);
    return block;
}

std::string attributes(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "=\"\"";
    return text;
}

juce::MemoryBlock hostileManyAttributes()
{
    return blockAround("<?xml version=\"1.0\"?> <tondo" + attributes(100000) + "/>");
}

juce::MemoryBlock hostileLongAttribute()
{
    return blockAround("<?xml version=\"1.0\"?> <tondo junk=\"" + std::string(1 << 20, 'x') + "\"/>");
}

// Just inside the limits: 64 attributes on each of as many elements as fit in 64 kB.
juce::MemoryBlock worstAcceptedState()
{
    std::string xml = "<?xml version=\"1.0\"?> <tondo>";
    const std::string element = "<e" + attributes(64) + "/>";
    while (xml.size() + element.size() + 16 < 64 * 1024 - 9)
        xml += element;
    xml += "</tondo>";
    return blockAround(xml);
}

void restoreBlock(benchmark::State& state, const juce::MemoryBlock& block)
{
    TondoAudioProcessor processor;
    for (auto _ : state)
        restore(processor, block);
    state.counters["bytes"] = static_cast<double>(block.getSize());
}

void saveAfter(benchmark::State& state, const juce::MemoryBlock& block)
{
    TondoAudioProcessor processor;
    restore(processor, block);
    juce::MemoryBlock saved;
    for (auto _ : state)
        processor.getStateInformation(saved);
    state.counters["bytes"] = static_cast<double>(saved.getSize());
}

void restoreLargestOwnState(benchmark::State& state) { restoreBlock(state, largestOwnState()); }
void saveLargestOwnState(benchmark::State& state) { saveAfter(state, largestOwnState()); }
void restoreHostile1MBManyAttributes(benchmark::State& state) { restoreBlock(state, hostileManyAttributes()); }
void saveAfterHostile1MBManyAttributes(benchmark::State& state) { saveAfter(state, hostileManyAttributes()); }
void restoreHostile1MBLongAttribute(benchmark::State& state) { restoreBlock(state, hostileLongAttribute()); }
void restoreWorstAcceptedState(benchmark::State& state) { restoreBlock(state, worstAcceptedState()); }
void saveAfterWorstAcceptedState(benchmark::State& state) { saveAfter(state, worstAcceptedState()); }
} // namespace

BENCHMARK(restoreLargestOwnState)->Unit(benchmark::kMicrosecond);
BENCHMARK(saveLargestOwnState)->Unit(benchmark::kMicrosecond);
BENCHMARK(restoreHostile1MBManyAttributes)->Unit(benchmark::kMicrosecond);
BENCHMARK(saveAfterHostile1MBManyAttributes)->Unit(benchmark::kMicrosecond);
BENCHMARK(restoreHostile1MBLongAttribute)->Unit(benchmark::kMicrosecond);
BENCHMARK(restoreWorstAcceptedState)->Unit(benchmark::kMicrosecond);
BENCHMARK(saveAfterWorstAcceptedState)->Unit(benchmark::kMicrosecond);
