#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// A state block in the layout the processor saves (JUCE's: magic number, text length, the text and a
// zero byte) around any text, well-formed or not: what a host, a hand-edited project or an attacker
// may hand to setStateInformation.
inline juce::MemoryBlock stateBlockAround(const char* text, std::size_t length)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    out.writeInt(static_cast<int>(length));
    out.write(text, length);
    out.writeByte(0);
    out.flush();
    return block;
}
