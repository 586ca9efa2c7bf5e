#include "PluginProcessor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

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

// The largest state this plug-in writes is under 1 kB (17 parameters, a bloom of 111 characters
// and the program). A block many times that size is not one of ours: reading it would cost time
// and memory in proportion (JUCE's attribute setters are quadratic in an element's attribute
// count) and every later save would carry it again, so it is refused whole.
constexpr int maxStateBytes = 64 * 1024;

// Our elements hold at most two attributes. Capping each element's count keeps JUCE's quadratic
// attribute handling (on restore, on every save) to a constant per element.
constexpr int maxAttributesPerElement = 64;

// JUCE turns an attribute whose name starts with "base64:" into binary data of the length its
// value announces, before anything could check it: a negative or huge length asks for gigabytes
// or throws. Our states hold none; attribute names are never escaped, so a look at the raw text
// finds every one of them.
bool hasBinaryAttributes(const unsigned char* text, size_t length)
{
    static constexpr char marker[] = "base64:";
    constexpr size_t markerLength = sizeof(marker) - 1;
    const auto* end = std::find(text, text + length, 0);
    return std::search(text, end, marker, marker + markerLength) != end;
}

bool hasAtMostAttributesPerElement(const juce::XmlElement& element)
{
    if (element.getNumAttributes() > maxAttributesPerElement)
        return false;

    for (const auto* child : element.getChildIterator())
        if (!hasAtMostAttributesPerElement(*child))
            return false;

    return true;
}

// XML forbids an attribute twice in one element, but JUCE's reader keeps both: restoring reads
// the first, saving writes the last, so the settings would change across a save. The first one
// is what was restored and played, so it is the one kept, in every element of the tree.
void keepFirstOfDuplicateProperties(juce::ValueTree tree)
{
    const int count = tree.getNumProperties();
    bool hasDuplicates = false;
    for (int i = 1; i < count && !hasDuplicates; ++i)
        for (int j = 0; j < i && !hasDuplicates; ++j)
            hasDuplicates = tree.getPropertyName(i) == tree.getPropertyName(j);

    if (hasDuplicates)
    {
        std::vector<std::pair<juce::Identifier, juce::var>> firsts;
        for (int i = 0; i < count; ++i)
        {
            const auto name = tree.getPropertyName(i);
            if (std::none_of(firsts.begin(), firsts.end(), [&](const auto& kept) { return kept.first == name; }))
                firsts.emplace_back(name, tree.getProperty(name));
        }

        tree.removeAllProperties(nullptr);
        for (const auto& [name, value] : firsts)
            tree.setProperty(name, value, nullptr);
    }

    for (auto child : tree)
        keepFirstOfDuplicateProperties(child);
}

// The parameter state turns a restored value into a position in 0..1 and back, and what it then
// holds is what the next save writes. In floating point that round trip may move a value by a
// unit in the last place, so every save and restore would move it again: the value is taken to
// where the round trip holds it (within a few steps).
float heldByRoundTrip(const juce::NormalisableRange<float>& range, float value)
{
    for (int step = 0; step < 8; ++step)
    {
        const float next = range.convertFrom0to1(range.convertTo0to1(value));
        if (next == value)
            break;
        value = next;
    }
    return value;
}

// The parameter state reads a parameter's "value" as a float whatever its text: "nan", "inf" or a
// number too large for a float would reach the engine and the host as they are. A value that is
// not finite takes the parameter's default, one outside the range the nearest end; the mended
// value is written into the tree, so the next save holds what plays.
void mendParameterValues(juce::AudioProcessorValueTreeState& state, juce::ValueTree tree)
{
    static const juce::Identifier idName("id");
    static const juce::Identifier valueName("value");

    // The parameter state binds a parameter to any child with its "id", whatever the child's tag.
    for (auto child : tree)
    {
        if (!child.hasProperty(valueName))
            continue;

        auto* parameter = state.getParameter(child.getProperty(idName).toString());
        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        const auto value = static_cast<float>(child.getProperty(valueName));
        const float mended = std::isfinite(value)
                                 ? heldByRoundTrip(range, juce::jlimit(range.start, range.end, value))
                                 : range.convertFrom0to1(parameter->getDefaultValue());
        if (!(mended == value))
            child.setProperty(valueName, mended, nullptr);
    }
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
    if (data == nullptr || sizeInBytes <= headerSize || sizeInBytes > maxStateBytes)
        return;

    // The text that JUCE will parse: the smaller of the length field and what the block holds.
    const auto* bytes = static_cast<const unsigned char*>(data);
    const auto declaredLength = static_cast<size_t>(juce::ByteOrder::littleEndianInt(bytes + 4));
    const auto textLength = std::min(declaredLength, static_cast<size_t>(sizeInBytes - headerSize));
    const auto* text = bytes + headerSize;
    if (!isWellFormedUtf8(text, textLength) || !hasOnlyPlainEntities(text, textLength) ||
        !hasOnlyLeadingDeclaration(text, textLength) || hasBinaryAttributes(text, textLength) ||
        countAngleBrackets(text, textLength) > maxAngleBrackets)
        return;

    const auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || !hasAtMostAttributesPerElement(*xml))
        return;

    auto tree = juce::ValueTree::fromXml(*xml);
    if (!tree.isValid())
        return;

    keepFirstOfDuplicateProperties(tree);
    mendParameterValues(apvts, tree);
    apvts.replaceState(tree);

    // A host may have written a toggle or a choice as any value that means the same setting (0.27
    // for "off"). The parameter state skips a restored value equal to the one it holds, so the
    // host would read its own unsnapped value back: every discrete parameter is set exactly.
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr || !ranged->isDiscrete())
            continue;

        const float restored = ranged->convertTo0to1(apvts.getRawParameterValue(ranged->paramID)->load());
        if (ranged->getValue() != restored)
            ranged->setValueNotifyingHost(restored);
    }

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
