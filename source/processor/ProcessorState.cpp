#include "PluginProcessor.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
// JUCE's XML reader and tokeniser walk UTF-8 text assuming it is well formed: a stray
// continuation byte or a sequence cut short makes them read, and even write, outside their
// strings. Every state we write is well-formed UTF-8, so text that is not is refused unread.
// Checked up to the first zero byte, where JUCE's reading stops as well.
bool isWellFormedUtf8(const unsigned char* text, size_t length)
{
    size_t i = 0;
    while (i < length && text[i] != 0)
    {
        const unsigned char lead = text[i];
        size_t extra = 0;
        unsigned char low = 0x80;  // bounds of the first continuation byte: they rule out
        unsigned char high = 0xbf; // overlong forms, surrogates and values past U+10FFFF

        if (lead < 0x80)
            extra = 0;
        else if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if (length - i <= extra)
            return false;

        for (size_t k = 1; k <= extra; ++k)
        {
            const unsigned char next = text[i + k];
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xbf;
            if (next < lo || next > hi)
                return false;
        }

        i += extra + 1;
    }

    return true;
}

// JUCE's reader expands "&...;" references, and a malformed numeric one makes it step over the
// end of its text and read on. Our states only ever hold the five predefined entities and short
// numeric references, each closed by ';', so any other '&' means the text is not ours.
bool hasOnlyPlainEntities(const unsigned char* text, size_t length)
{
    auto startsWith = [&](size_t at, const char* word)
    {
        const size_t n = std::strlen(word);
        return length - at >= n && std::memcmp(text + at, word, n) == 0;
    };

    for (size_t i = 0; i < length && text[i] != 0; ++i)
    {
        if (text[i] != '&')
            continue;

        const size_t at = i + 1;
        if (startsWith(at, "amp;") || startsWith(at, "quot;") || startsWith(at, "apos;") ||
            startsWith(at, "lt;") || startsWith(at, "gt;"))
            continue;

        if (!startsWith(at, "#"))
            return false;

        const bool hex = startsWith(at, "#x");
        const size_t first = at + (hex ? 2 : 1);
        const size_t maxDigits = hex ? 6 : 7;
        size_t end = first;
        while (end < length && end - first < maxDigits &&
               (hex ? std::isxdigit(text[end]) != 0 : std::isdigit(text[end]) != 0))
            ++end;

        if (end == first || end >= length || text[end] != ';')
            return false;
        i = end;
    }

    return true;
}

// A saved state of this plug-in holds 19 angle brackets: the declaration, the root and its 17
// parameters. JUCE's XML reader recurses once per level of nesting and every level costs at
// least one '<', so a hostile block of a few hundred kilobytes of opening tags could exhaust a
// host thread's stack. Counting brackets bounds the depth whatever the text's structure (comments,
// quotes and malformed tags included); a text with more than this many is not a state we wrote.
constexpr size_t maxAngleBrackets = 1024;

size_t countAngleBrackets(const unsigned char* text, size_t length)
{
    return static_cast<size_t>(std::count(text, text + length, '<'));
}

// JUCE's reader loops for ever on a processing instruction inside an element that text follows
// ("<a><?x?>b</a>"): it skips the instruction as white space, then rolls back to read the text
// and stops at the same '<'. The only one our states hold is the XML declaration at the very
// start, so any later "<?" means the text is not ours.
bool hasOnlyLeadingDeclaration(const unsigned char* text, size_t length)
{
    for (size_t i = 1; i + 1 < length && text[i] != 0; ++i)
        if (text[i] == '<' && text[i + 1] == '?')
            return false;

    return true;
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

    // The text that JUCE will parse: the smaller of the length field and what the block holds.
    const auto* bytes = static_cast<const unsigned char*>(data);
    const auto declaredLength = static_cast<size_t>(juce::ByteOrder::littleEndianInt(bytes + 4));
    const auto textLength = std::min(declaredLength, static_cast<size_t>(sizeInBytes - headerSize));
    const auto* text = bytes + headerSize;
    if (!isWellFormedUtf8(text, textLength) || !hasOnlyPlainEntities(text, textLength) ||
        !hasOnlyLeadingDeclaration(text, textLength) ||
        countAngleBrackets(text, textLength) > maxAngleBrackets)
        return;

    const auto xml = getXmlFromBinary(data, sizeInBytes);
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
