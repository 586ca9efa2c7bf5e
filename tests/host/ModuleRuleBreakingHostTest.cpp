// The built module driven by a host that breaks the rules or hands it damaged data: states
// straight into IComponent::setState, process() before setActive, blocks longer than announced,
// values that are not numbers, indices out of range, setups that no buffer can hold.
// Whatever the host does, the module must neither crash nor read or write outside its buffers.

#include "ModuleSignals.h"
#include "Vst3Module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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

TEST(ModuleRuleBreakingHost, blocksBeforeActivationGiveSilence)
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
}

// A block longer than the longest announced one sounds exactly as the same audio would in
// announced blocks: the wrapper runs it in pieces that fit the buffers it prepared.
TEST(ModuleRuleBreakingHost, blocksLongerThanAnnouncedAreProcessedInPieces)
{
    struct Row
    {
        int announced;
        int length;
    };
    const Row rows[] = {{7, 8}, {1, 2}, {8192, 8193}, {256, 65536}};

    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.length << " frames, " << row.announced << " announced");
        Vst3Module module(TONDO_VST3_BUNDLE);
        Vst3Module reference(TONDO_VST3_BUNDLE);
        ASSERT_TRUE(module.isLoaded() && reference.isLoaded());
        ASSERT_TRUE(module.activate(48000.0, row.announced));
        ASSERT_TRUE(reference.activate(48000.0, row.announced));

        const auto input = noise(row.length);
        std::vector<float> outLeft, outRight;
        EXPECT_EQ(module.processStereo(input, input, outLeft, outRight, row.length), Steinberg::kResultOk);

        std::vector<float> expectedLeft, expectedRight;
        for (int start = 0; start < row.length; start += row.announced)
        {
            const auto frames = std::min(row.announced, row.length - start);
            const std::vector<float> piece(input.begin() + start, input.begin() + start + frames);
            std::vector<float> left, right;
            reference.processStereo(piece, piece, left, right, frames);
            expectedLeft.insert(expectedLeft.end(), left.begin(), left.end());
            expectedRight.insert(expectedRight.end(), right.begin(), right.end());
        }

        EXPECT_GT(peak(outLeft), 0.01f);
        EXPECT_EQ(outLeft, expectedLeft);
        EXPECT_EQ(outRight, expectedRight);
    }
}

namespace
{
// The normalised value that a parameter holds in the plug-in's saved state, found through the
// text the state carries for it: <PARAM id="mix" value="0.3"/>.
std::string savedValueText(const Bytes& state, const std::string& parameterId)
{
    const std::string key = "id=\"" + parameterId + "\" value=\"";
    const auto at = std::search(state.begin(), state.end(), key.begin(), key.end());
    if (at == state.end())
        return {};
    const auto valueStart = at + static_cast<long>(key.size());
    return std::string(valueStart, std::find(valueStart, state.end(), '"'));
}

std::u16string utf16(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}
} // namespace

// A value that is not a number, or an infinite one, reaches no parameter by any of the host's
// ways in: the parameter keeps the value it had, the saved state holds numbers only, and the
// output still sounds.
TEST(ModuleRuleBreakingHost, valuesThatAreNotFiniteAreIgnoredAtEveryEntry)
{
    enum class Entry
    {
        processQueue,
        controller,
    };
    struct Row
    {
        Entry entry;
        const char* title;
        const char* id;
        double value;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Row rows[] = {
        {Entry::processQueue, "Mix", "mix", nan},     {Entry::processQueue, "Mix", "mix", inf},
        {Entry::processQueue, "Mix", "mix", -inf},    {Entry::processQueue, "Freeze", "freeze", nan},
        {Entry::processQueue, "Width", "width", nan}, {Entry::controller, "Mix", "mix", nan},
        {Entry::controller, "Mix", "mix", inf},       {Entry::controller, "Freeze", "freeze", nan},
        {Entry::controller, "Sweep", "sweep", -inf},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message()
                     << (row.entry == Entry::processQueue ? "process queue, " : "controller, ") << row.title
                     << " = " << row.value);
        Vst3Module module(TONDO_VST3_BUNDLE);
        ASSERT_TRUE(module.isLoaded()) << module.error();
        ASSERT_TRUE(module.activate(48000.0, 256));
        const auto id = module.parameterId(row.title);
        ASSERT_NE(id, Steinberg::Vst::kNoParamId);
        const double before = module.controller->getParamNormalized(id);
        const auto savedBefore = savedValueText(module.getState(), row.id);
        ASSERT_FALSE(savedBefore.empty());

        const auto input = noise(2048);
        std::vector<float> outLeft, outRight;
        if (row.entry == Entry::processQueue)
            module.processStereo(input, input, outLeft, outRight, 2048, {{id, row.value}});
        else
            EXPECT_NE(module.controller->setParamNormalized(id, row.value), Steinberg::kResultOk);

        module.processStereo(input, input, outLeft, outRight, 2048);
        EXPECT_GT(peak(outLeft), 0.01f) << "the output sounds";
        EXPECT_EQ(module.controller->getParamNormalized(id), before);

        const auto state = module.getState();
        EXPECT_EQ(savedValueText(state, row.id), savedBefore);
        EXPECT_FALSE(contains(state, "nan") || contains(state, "inf")) << "a number for every value";
    }
}

TEST(ModuleRuleBreakingHost, textsThatReadAsNoFiniteNumberAreRefused)
{
    Vst3Module module(TONDO_VST3_BUNDLE);
    ASSERT_TRUE(module.isLoaded()) << module.error();

    for (const char* title : {"Mix", "Decay", "Freeze", "Sweep Rate"})
    {
        const auto id = module.parameterId(title);
        ASSERT_NE(id, Steinberg::Vst::kNoParamId) << title;
        for (const char* text : {"nan", "NaN", "inf", "-inf", "1e999"})
        {
            auto chars = utf16(text);
            Steinberg::Vst::ParamValue value = 0.25;
            EXPECT_NE(module.controller->getParamValueByString(
                          id, reinterpret_cast<Steinberg::Vst::TChar*>(chars.data()), value),
                      Steinberg::kResultOk)
                << title << ", \"" << text << "\"";
        }
    }

    // What the host's own display shows still reads back.
    const auto mix = module.parameterId("Mix");
    auto chars = utf16("0.5");
    Steinberg::Vst::ParamValue value = 0.0;
    EXPECT_EQ(module.controller->getParamValueByString(
                  mix, reinterpret_cast<Steinberg::Vst::TChar*>(chars.data()), value),
              Steinberg::kResultOk);
    EXPECT_NEAR(value, 0.5, 1e-6);
}

// Every call that takes an index answers one outside its range with a refusal, never by
// throwing out of the interface or reading past the end of a table.
TEST(ModuleRuleBreakingHost, indicesOutOfRangeAreRefused)
{
    using namespace Steinberg;
    Vst3Module module(TONDO_VST3_BUNDLE);
    ASSERT_TRUE(module.isLoaded()) << module.error();

    const int32 parameterCount = module.controller->getParameterCount();
    ASSERT_GT(parameterCount, 0);
    for (const int32 index : {int32(-1), parameterCount, int32(1000), std::numeric_limits<int32>::min(),
                              std::numeric_limits<int32>::max()})
    {
        Vst::ParameterInfo info{};
        EXPECT_EQ(module.controller->getParameterInfo(index, info), kInvalidArgument)
            << "parameter " << index;
    }
    Vst::ParameterInfo last{};
    EXPECT_EQ(module.controller->getParameterInfo(parameterCount - 1, last), kResultOk);

    void* object = nullptr;
    ASSERT_EQ(module.factory->queryInterface(IPluginFactory3::iid, &object), kResultOk);
    auto* factory = static_cast<IPluginFactory3*>(object);
    const int32 classCount = factory->countClasses();
    for (const int32 index : {int32(-1), classCount, int32(1000)})
    {
        PClassInfo info{};
        PClassInfo2 info2{};
        PClassInfoW infoW{};
        EXPECT_NE(factory->getClassInfo(index, &info), kResultOk) << "class " << index;
        EXPECT_NE(factory->getClassInfo2(index, &info2), kResultOk) << "class " << index;
        EXPECT_NE(factory->getClassInfoUnicode(index, &infoW), kResultOk) << "class " << index;
    }
    factory->release();

    object = nullptr;
    ASSERT_EQ(module.controller->queryInterface(Vst::IUnitInfo::iid, &object), kResultOk);
    auto* units = static_cast<Vst::IUnitInfo*>(object);
    Vst::ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
    for (const int32 index : {int32(-1), list.programCount, int32(1000)})
    {
        Vst::String128 name{};
        EXPECT_NE(units->getProgramName(list.id, index, name), kResultOk) << "program " << index;
    }
    for (const int32 index : {int32(-1), units->getProgramListCount()})
    {
        Vst::ProgramListInfo info{};
        EXPECT_NE(units->getProgramListInfo(index, info), kResultOk) << "program list " << index;
    }
    for (const int32 index : {int32(-1), units->getUnitCount(), std::numeric_limits<int32>::min()})
    {
        Vst::UnitInfo info{};
        EXPECT_NE(units->getUnitInfo(index, info), kResultOk) << "unit " << index;
    }
    units->release();
}

// A setup with a rate or a longest block that no buffer could be prepared for is refused before
// anything is allocated, and the plug-in stays usable: a good setup afterwards works as ever.
TEST(ModuleRuleBreakingHost, setupsThatCannotBePreparedAreRefused)
{
    using namespace Steinberg;
    struct Row
    {
        double sampleRate;
        int32 maxBlockSize;
        bool accepted;
    };
    const Row rows[] = {
        {48000.0, -5, false},
        {48000.0, 0, false},
        {48000.0, std::numeric_limits<int32>::max(), false},
        {48000.0, (1 << 18) + 1, false},
        {std::numeric_limits<double>::quiet_NaN(), 256, false},
        {std::numeric_limits<double>::infinity(), 256, false},
        {0.0, 256, false},
        {-48000.0, 256, false},
        {7999.0, 256, false},
        {768001.0, 256, false},
        {1e9, 256, false},
        {1e12, 256, false},
        {8000.0, 1, true},
        {768000.0, 256, true},
        {48000.0, 1 << 18, true},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.sampleRate << " Hz, blocks up to " << row.maxBlockSize);
        Vst3Module module(TONDO_VST3_BUNDLE);
        ASSERT_TRUE(module.isLoaded()) << module.error();
        ASSERT_TRUE(module.activate(44100.0, 512));
        ASSERT_EQ(module.component->setActive(false), kResultOk);

        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, row.maxBlockSize, row.sampleRate};
        EXPECT_EQ(module.processor->setupProcessing(setup) == kResultOk, row.accepted);
        if (row.accepted)
            EXPECT_EQ(module.processor->getTailSamples(), static_cast<uint32>(12.0 * row.sampleRate + 0.5));
        else
            EXPECT_EQ(module.processor->getTailSamples(), 12u * 44100u) << "the last good setup holds";

        ASSERT_EQ(module.component->setActive(true), kResultOk);
        const auto input = noise(512);
        std::vector<float> outLeft, outRight;
        module.processStereo(input, input, outLeft, outRight, 512);
        EXPECT_GT(peak(outLeft), 0.01f) << "processing after the setup";

        ASSERT_EQ(module.component->setActive(false), kResultOk);
        ASSERT_TRUE(module.activate(96000.0, 256)) << "a good setup afterwards";
        EXPECT_EQ(module.processor->getTailSamples(), 12u * 96000u);
        module.processStereo(input, input, outLeft, outRight, 256);
        EXPECT_GT(peak(outLeft), 0.01f) << "processing after a good setup";
    }
}

// A host that announced blocks of at most 0 frames (refused) and processes anyway is served with
// the buffers of the setup before: its audio is processed, not dropped.
TEST(ModuleRuleBreakingHost, blocksAfterARefusedSetupOfZeroFramesAreProcessed)
{
    using namespace Steinberg;
    Vst3Module module(TONDO_VST3_BUNDLE);
    ASSERT_TRUE(module.isLoaded()) << module.error();

    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 0, 48000.0};
    EXPECT_NE(module.processor->setupProcessing(setup), kResultOk);
    module.component->activateBus(Vst::kAudio, Vst::kInput, 0, true);
    module.component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
    ASSERT_EQ(module.component->setActive(true), kResultOk);
    module.processor->setProcessing(true);

    for (const int length : {64, 1024, 4000})
    {
        const auto input = noise(length);
        std::vector<float> outLeft, outRight;
        EXPECT_EQ(module.processStereo(input, input, outLeft, outRight, length), kResultOk);
        EXPECT_GT(peak(outLeft), 0.01f) << length << " frames";
    }
}
