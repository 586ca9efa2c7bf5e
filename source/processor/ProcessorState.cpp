#include "PluginProcessor.h"

#include <algorithm>
#include <cstring>

namespace
{
// A saved state of this plug-in holds 19 angle brackets: the declaration, the root and its 17
// parameters. JUCE's XML reader recurses once per level of nesting and every level costs at
// least one '<', so a hostile block of a few hundred kilobytes of opening tags could exhaust a
// host thread's stack. Counting brackets bounds the depth whatever the text's structure (comments,
// quotes and malformed tags included); a text with more than this many is not a state we wrote.
constexpr size_t maxAngleBrackets = 1024;

size_t countAngleBrackets(const char* text, size_t length)
{
    return static_cast<size_t>(std::count(text, text + length, '<'));
}

// The root's "program" as the leading decimal integer of its text, 0 when there is none, the way
// juce::var converts text to an int: wrapping on overflow instead of leaving it undefined.
int programFromProperty(const juce::var& value)
{
    if (!value.isString())
        return static_cast<int>(value);

    auto text = value.toString().getCharPointer().findEndOfWhitespace();
    const bool negative = *text == '-';
    if (negative)
        ++text;

    unsigned int magnitude = 0;
    for (auto c = text.getAndAdvance(); c >= '0' && c <= '9'; c = text.getAndAdvance())
        magnitude = magnitude * 10u + static_cast<unsigned int>(c - '0');

    return static_cast<int>(negative ? 0u - magnitude : magnitude);
}
} // namespace

void TondoAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto tree = apvts.copyState();

    // Four decimals keep a painted profile within 0.0001 of what was drawn, and every gain in
    // 0..1 takes exactly six characters.
    const BloomProfile bloom = bloomHandOver.snapshot();
    juce::String bloomText;
    for (int band = 0; band < numBloomBands; ++band)
    {
        bloomText << juce::String(bloom[static_cast<size_t>(band)], 4, false);
        if (band < numBloomBands - 1)
            bloomText << ",";
    }

    tree.setProperty("bloom", bloomText, nullptr);
    tree.setProperty("program", currentProgram.load(), nullptr);

    if (const auto xml = tree.createXml())
        copyXmlToBinary(*xml, destData);
}

void TondoAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    constexpr int headerSize = 8;
    if (data == nullptr || sizeInBytes <= headerSize)
        return;

    // JUCE's UTF-8 decoder may look up to three bytes past the end of the text when the last
    // character is cut short, and the text may run right to the end of the host's block. A copy
    // with zeros after it keeps those reads inside memory we own.
    constexpr size_t padding = 4;
    juce::MemoryBlock block(static_cast<size_t>(sizeInBytes) + padding, true);
    std::memcpy(block.getData(), data, static_cast<size_t>(sizeInBytes));

    const auto* bytes = static_cast<const char*>(block.getData());
    const auto declaredLength = juce::ByteOrder::littleEndianInt(bytes + 4);
    const auto textLength =
        std::min(static_cast<size_t>(declaredLength), static_cast<size_t>(sizeInBytes - headerSize));
    if (countAngleBrackets(bytes + headerSize, textLength) > maxAngleBrackets)
        return;

    const auto xml = getXmlFromBinary(block.getData(), sizeInBytes);
    if (xml == nullptr)
        return;

    const auto tree = juce::ValueTree::fromXml(*xml);
    if (!tree.isValid())
        return;

    apvts.replaceState(tree);

    // The index is restored as it was stored, even outside 0..7; its preset is not applied, since
    // the parameters that were saved with it may have been changed since.
    currentProgram.store(programFromProperty(tree.getProperty("program", 0)));

    const auto tokens = juce::StringArray::fromTokens(tree.getProperty("bloom").toString(), ",", "");
    bloomHandOver.update(
        [&tokens](BloomProfile& profile)
        {
            const int count = std::min(tokens.size(), numBloomBands);
            for (int band = 0; band < count; ++band)
                profile[static_cast<size_t>(band)] = clampBloomGain(tokens[band].getFloatValue());
        });
}
