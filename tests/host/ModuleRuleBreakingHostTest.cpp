// The built module driven by a host that breaks the rules or hands it damaged data: states
// straight into IComponent::setState, process() before setActive, blocks longer than announced.
// Whatever the host does, the module must neither crash nor read or write outside its buffers.

#include "Vst3Module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char privateDataMagic[] = "JUCEPrivateData";
constexpr size_t privateDataMagicSize = sizeof(privateDataMagic) - 1;

using Bytes = std::vector<char>;

void appendInt(Bytes& bytes, uint64_t value, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// The plug-in's own block around an XML text: magic, length, text, a zero byte.
Bytes pluginBlock(const std::string& xml)
{
    Bytes bytes = {'V', 'C', '2', '!'};
    appendInt(bytes, xml.size(), 4);
    bytes.insert(bytes.end(), xml.begin(), xml.end());
    bytes.push_back(0);
    return bytes;
}

// What the wrapper appends to the plug-in's block: a zero word, the private data, its size and
// the magic. The size field is given separately, to write sizes that do not fit.
Bytes withTrailer(Bytes block, const Bytes& privateData, uint64_t sizeField)
{
    appendInt(block, 0, 8);
    block.insert(block.end(), privateData.begin(), privateData.end());
    appendInt(block, sizeField, 8);
    block.insert(block.end(), privateDataMagic, privateDataMagic + privateDataMagicSize);
    return block;
}

Bytes withTrailer(Bytes block, const Bytes& privateData)
{
    const auto size = privateData.size();
    return withTrailer(std::move(block), privateData, size);
}

// A tree in JUCE's binary form: type name, property count, properties, child count.
void appendString(Bytes& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

void appendCompressedInt(Bytes& bytes, uint32_t value)
{
    bytes.push_back(4);
    appendInt(bytes, value, 4);
}

Bytes bypassPrivateData(bool bypassed)
{
    Bytes bytes;
    appendString(bytes, privateDataMagic);
    appendCompressedInt(bytes, 1);
    appendString(bytes, "Bypass");
    appendCompressedInt(bytes, 1);
    bytes.push_back(bypassed ? 2 : 3); // the markers of true and false
    appendCompressedInt(bytes, 0);
    return bytes;
}

bool contains(const Bytes& bytes, const std::string& text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// The private data at the end of what the module saves.
Bytes savedPrivateData(const Bytes& state)
{
    if (state.size() < privateDataMagicSize + 8)
        return {};
    uint64_t size = 0;
    std::memcpy(&size, state.data() + state.size() - privateDataMagicSize - 8, 8);
    const auto end = state.end() - static_cast<long>(privateDataMagicSize + 8);
    return size <= static_cast<uint64_t>(end - state.begin()) ? Bytes(end - static_cast<long>(size), end) : Bytes();
}

// Whether the wrapper's private data says "bypassed": its "Bypass" property holds true.
bool bypassedIn(const Bytes& privateData)
{
    const std::string name("Bypass\0", 7);
    auto at = std::search(privateData.begin(), privateData.end(), name.begin(), name.end());
    if (at == privateData.end())
        return false;
    at += static_cast<long>(name.size());
    const auto lengthBytes = static_cast<long>(*at & 0x7f); // a compressed int: its byte count, then its bytes
    return privateData.end() - at > lengthBytes + 1 && at[lengthBytes + 1] == 2; // the marker of true
}

const std::string programFive = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <tondo program=\"5\"/>";

std::vector<float> noise(int numSamples)
{
    std::vector<float> samples(static_cast<size_t>(numSamples));
    uint32_t seed = 7u;
    for (auto& sample : samples)
    {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<float>(static_cast<int>(seed >> 9) - (1 << 22)) / (1 << 22) * 0.5f;
    }
    return samples;
}

float peak(const std::vector<float>& samples)
{
    float largest = 0.0f;
    for (const float sample : samples)
        largest = std::max(largest, std::abs(sample));
    return largest;
}
} // namespace

TEST(ModuleRuleBreakingHost, aTrailerWhoseSizeDoesNotFitHandsTheWholeBlockToThePlugin)
{
    const auto block = pluginBlock(programFive);
    const auto fitting = withTrailer(block, bypassPrivateData(false)).size();

    struct Row
    {
        const char* name;
        uint64_t sizeField;
    };
    const Row rows[] = {
        {"the largest size", UINT64_MAX},
        {"the top bit alone", uint64_t(1) << 63},
        {"the whole state", fitting},
        {"one byte more than fits", fitting - privateDataMagicSize - 16 + 1},
        {"a size past 2 GB", uint64_t(1) << 31},
    };

    for (const auto& row : rows)
    {
        Vst3Module module(TONDO_VST3_BUNDLE);
        ASSERT_TRUE(module.isLoaded()) << module.error();

        const auto state = withTrailer(block, bypassPrivateData(true), row.sizeField);
        module.setState(state.data(), state.size());

        const auto saved = module.getState();
        EXPECT_TRUE(contains(saved, "program=\"5\"")) << row.name << ": the plug-in restored its block";
        EXPECT_FALSE(bypassedIn(savedPrivateData(saved))) << row.name << ": no private data read";
    }
}

TEST(ModuleRuleBreakingHost, privateDataOfAnotherShapeThanTheWrappersIsNotRead)
{
    Bytes deepTrees; // a child in a child, far deeper than any stack
    for (int level = 0; level < 200000; ++level)
    {
        appendString(deepTrees, "a");
        deepTrees.push_back(0);  // no properties
        appendCompressedInt(deepTrees, 1);
    }

    Bytes hugeArray; // a property holding an array that claims two billion elements
    appendString(hugeArray, privateDataMagic);
    appendCompressedInt(hugeArray, 1);
    appendString(hugeArray, "Bypass");
    appendCompressedInt(hugeArray, 6);
    hugeArray.push_back(7);
    appendCompressedInt(hugeArray, 0x7fffffff);

    Bytes hugeChildCount; // a tree that claims two billion children
    appendString(hugeChildCount, privateDataMagic);
    hugeChildCount.push_back(0);
    appendCompressedInt(hugeChildCount, 0x7fffffff);

    Bytes bypassWithChild = bypassPrivateData(true); // the wrapper's own tree with one child more
    bypassWithChild.resize(bypassWithChild.size() - 5);
    appendCompressedInt(bypassWithChild, 1);
    appendString(bypassWithChild, "c");
    bypassWithChild.push_back(0);
    bypassWithChild.push_back(0);

    struct Row
    {
        const char* name;
        Bytes privateData;
        bool bypassed;
    };
    const Row rows[] = {
        {"the wrapper's own, bypassed", bypassPrivateData(true), true},
        {"200000 nested trees", deepTrees, false},
        {"an array of two billion elements", hugeArray, false},
        {"two billion children", hugeChildCount, false},
        {"the wrapper's own with a child", bypassWithChild, false},
    };

    for (const auto& row : rows)
    {
        Vst3Module module(TONDO_VST3_BUNDLE);
        ASSERT_TRUE(module.isLoaded()) << module.error();

        const auto state = withTrailer(pluginBlock(programFive), row.privateData);
        module.setState(state.data(), state.size());

        const auto saved = module.getState();
        EXPECT_TRUE(contains(saved, "program=\"5\"")) << row.name;
        EXPECT_EQ(bypassedIn(savedPrivateData(saved)), row.bypassed) << row.name;
    }
}

TEST(ModuleRuleBreakingHost, blocksBeforeActivationOrLongerThanAnnouncedGiveSilence)
{
    Vst3Module module(TONDO_VST3_BUNDLE);
    ASSERT_TRUE(module.isLoaded()) << module.error();
    std::vector<float> outLeft, outRight;

    // Before setupProcessing and setActive: the wrapper's buffers hold its default 1024 frames,
    // the plug-in has not been prepared.
    const auto early = noise(512);
    module.processStereo(early, early, outLeft, outRight, 512);
    EXPECT_EQ(peak(outLeft) + peak(outRight), 0.0f) << "before activation";

    ASSERT_TRUE(module.activate(48000.0, 256));
    const auto input = noise(256);
    module.processStereo(input, input, outLeft, outRight, 256);
    EXPECT_GT(peak(outLeft), 0.01f) << "an announced block sounds";

    for (const int length : {257, 4096, 65536})
    {
        const auto longInput = noise(length);
        module.processStereo(longInput, longInput, outLeft, outRight, length);
        EXPECT_EQ(peak(outLeft) + peak(outRight), 0.0f) << length << " frames, 256 announced";
    }

    module.processStereo(input, input, outLeft, outRight, 256);
    EXPECT_GT(peak(outLeft), 0.01f) << "announced blocks sound again";
}
