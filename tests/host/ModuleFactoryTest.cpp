// The module as a host first meets it, before any framework is involved: the exported entry
// points and the classes that its factory lists.

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ipluginbase.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using ModuleEntry = bool (*)(void*);
using ModuleExit = bool (*)();
using FactoryFunction = Steinberg::IPluginFactory* (*)();

juce::File moduleBinary()
{
    // The shared object inside the bundle for 64-bit Linux, opened without any framework.
    return juce::File(TONDO_VST3_BUNDLE).getChildFile("Contents/x86_64-linux/tondo.so");
}

// JUCE's VST3 wrapper derives every class identifier from four 32-bit words, the last two being
// the manufacturer and plug-in codes, stored most significant byte first on Linux.
std::array<unsigned char, 16> classId(juce::uint32 first, juce::uint32 second)
{
    // Each word goes in most significant byte first: 0xABCDEF01 fills bytes 0 to 3 with AB, CD,
    // EF, 01, because byte b is the word shifted right by 24 - 8b.
    std::array<unsigned char, 16> id{};
    const juce::uint32 words[] = {first, second, 0x4f72766bu /* Orvk */, 0x546e646fu /* Tndo */};
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b)
            id[static_cast<size_t>(w * 4 + b)] = static_cast<unsigned char>(words[w] >> (24 - 8 * b));
    return id;
}

bool sameId(const Steinberg::TUID tuid, const std::array<unsigned char, 16>& expected)
{
    // Compares all 16 bytes of the identifier.
    return std::memcmp(tuid, expected.data(), 16) == 0;
}
} // namespace

TEST(ModuleFactory, listsTheTondoEffectAndItsControllerUnderTheirClassIdentifiers)
{
    juce::DynamicLibrary module;
    ASSERT_TRUE(module.open(moduleBinary().getFullPathName())) << moduleBinary().getFullPathName();

    auto entry = reinterpret_cast<ModuleEntry>(module.getFunction("ModuleEntry"));
    auto exit = reinterpret_cast<ModuleExit>(module.getFunction("ModuleExit"));
    auto getFactory = reinterpret_cast<FactoryFunction>(module.getFunction("GetPluginFactory"));
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(exit, nullptr);
    ASSERT_NE(getFactory, nullptr);
    // ModuleEntry gets the library's native handle and must succeed before the factory is used.
    ASSERT_TRUE(entry(module.getNativeHandle()));

    Steinberg::IPluginFactory* factory = getFactory();
    ASSERT_NE(factory, nullptr);

    Steinberg::PFactoryInfo factoryInfo;
    ASSERT_EQ(factory->getFactoryInfo(&factoryInfo), Steinberg::kResultOk);
    EXPECT_STREQ(factoryInfo.vendor, "quietfieldworks");

    void* interface = nullptr;
    // queryInterface adds a reference of its own, so factory2 and factory are released separately.
    ASSERT_EQ(factory->queryInterface(Steinberg::IPluginFactory2_iid, &interface), Steinberg::kResultOk);
    auto* factory2 = static_cast<Steinberg::IPluginFactory2*>(interface);

    bool sawEffect = false;
    bool sawController = false;
    // Classes are told apart by category; a class of any other category is counted but not
    // checked.
    for (Steinberg::int32 i = 0; i < factory2->countClasses(); ++i)
    {
        Steinberg::PClassInfo2 info;
        ASSERT_EQ(factory2->getClassInfo2(i, &info), Steinberg::kResultOk);

        if (std::strcmp(info.category, "Audio Module Class") == 0)
        {
            sawEffect = true;
            EXPECT_STREQ(info.name, "tondo");
            EXPECT_STREQ(info.subCategories, "Fx|Reverb");
            EXPECT_STREQ(info.vendor, "quietfieldworks");
            EXPECT_STREQ(info.version, "1.0.0");
            EXPECT_TRUE(sameId(info.cid, classId(0xABCDEF01u, 0x9182FAEBu)));
        }
        else if (std::strcmp(info.category, "Component Controller Class") == 0)
        {
            sawController = true;
            EXPECT_TRUE(sameId(info.cid, classId(0xABCDEF01u, 0x1234ABCDu)));
        }
    }

    // Both the effect and its controller must be listed.
    EXPECT_TRUE(sawEffect);
    EXPECT_TRUE(sawController);

    factory2->release();
    factory->release();
    // ModuleExit comes last, after every factory reference has been released.
    EXPECT_TRUE(exit());
}
