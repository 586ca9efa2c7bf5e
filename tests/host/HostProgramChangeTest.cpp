#include "HostedInstance.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <array>

// Programs chosen by the host and states restored by the host, read from the host's side of the
// parameters: what a DAW shows and automates, not what the plug-in saves.
namespace
{
using hosttest::loadBundle;
using hosttest::parameterNamed;
using hosttest::pluginState;
using hosttest::processBlocks;
using hosttest::savedValue;

// The plain value the host shows for a parameter: the default text of a number is the number.
double hostValue(juce::AudioPluginInstance& instance, const char* name)
{
    auto* parameter = parameterNamed(instance, name);
    return parameter == nullptr ? -1.0 : parameter->getCurrentValueAsText().getDoubleValue();
}

std::string hostText(juce::AudioPluginInstance& instance, const char* name)
{
    auto* parameter = parameterNamed(instance, name);
    return parameter == nullptr ? std::string() : parameter->getCurrentValueAsText().toStdString();
}

struct PresetValues
{
    const char* name;
    std::array<double, 10> values; // in the order of presetParameterNames
};

const std::array<const char*, 10> presetParameterNames = {
    "Mix", "Decay", "Lush", "Size", "Pre-delay", "Width", "Damping", "Send HP", "Bass Decay", "Air"};

const PresetValues presets[] = {
    {"Vocal", {0.25, 1.8, 0.35, 0.9, 30, 0.9, 10000, 140, 0.85, 0.55}},
    {"Voices", {0.3, 2.6, 0.6, 1.2, 22, 1, 11000, 160, 0.8, 0.65}},
    {"Drums", {0.22, 1.1, 0.25, 0.8, 8, 0.85, 9000, 180, 0.8, 0.45}},
    {"Synth", {0.42, 3.5, 0.7, 1.4, 18, 1, 11000, 120, 0.85, 0.7}},
    {"Ambient", {0.55, 8, 0.85, 1.7, 26, 1, 9000, 150, 0.82, 0.6}},
    {"Piano", {0.28, 2.4, 0.4, 1.1, 18, 0.9, 7500, 110, 0.9, 0.35}},
    {"Plate", {0.35, 2, 0.45, 1, 6, 1, 13000, 150, 0.8, 0.85}},
    {"Glue", {0.18, 1.3, 0.3, 1, 12, 0.8, 9000, 130, 0.85, 0.4}},
};

// The host's view of all twelve parameters that a preset sets.
void expectHostShowsPreset(juce::AudioPluginInstance& instance, int program, const std::string& context)
{
    const auto& preset = presets[program];
    for (size_t i = 0; i < presetParameterNames.size(); ++i)
        EXPECT_NEAR(hostValue(instance, presetParameterNames[i]), preset.values[i],
                    1e-4 * std::max(1.0, preset.values[i]))
            << context << ", " << preset.name << ", " << presetParameterNames[i];
    EXPECT_EQ(hostText(instance, "Freeze"), "Off") << context << ", " << preset.name;
    EXPECT_EQ(hostText(instance, "Sync Decay"), "Off") << context << ", " << preset.name;
    EXPECT_EQ(hostText(instance, "Program"), preset.name) << context;
}

// The host's saved state with the plug-in's "program" attribute replaced, keeping the VST3
// wrapper's private data behind the plug-in's own block.
juce::MemoryBlock withProgramAttribute(const juce::MemoryBlock& hostState, const juce::String& program)
{
    auto host =
        juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    if (host == nullptr)
        return {};
    auto* component = host->getChildByName("IComponent");
    if (component == nullptr)
        return {};

    const auto block = PluginHost::componentState(hostState);
    const auto* bytes = static_cast<const char*>(block.getData());
    const auto ownSize = 8 + static_cast<size_t>(juce::ByteOrder::littleEndianInt(bytes + 4)) + 1;
    auto own = juce::AudioProcessor::getXmlFromBinary(bytes, static_cast<int>(ownSize));
    if (own == nullptr)
        return {};
    own->setAttribute("program", program);

    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary(*own, edited);
    edited.append(bytes + ownSize, block.getSize() - ownSize);

    component->deleteAllTextElements();
    component->addTextElement(edited.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary(*host, result);
    return result;
}
} // namespace

// The wrapper applies a program chosen through the controller on the host's thread; the values
// it sets must reach the host at once, whether or not the plug-in is processing.
TEST(HostProgramChange, theHostShowsEveryPresetsValuesAtOnceActiveOrNot)
{
    for (const bool active : {true, false})
    {
        const std::string context = active ? "active" : "switched off";
        auto instance = loadBundle();
        ASSERT_NE(instance, nullptr);
        instance->prepareToPlay(48000.0, 512);
        processBlocks(*instance, 1);
        if (!active)
            instance->releaseResources();

        for (int program = 0; program < 8; ++program)
        {
            // Freeze and Sync Decay on, so that the preset's switching them off shows.
            parameterNamed(*instance, "Freeze")->setValueNotifyingHost(1.0f);
            parameterNamed(*instance, "Sync Decay")->setValueNotifyingHost(1.0f);
            // Another program first, so that every one of the twelve values changes.
            instance->setCurrentProgram((program + 4) % 8);
            instance->setCurrentProgram(program);

            // No block and no message in between: the host reads what it would show now.
            expectHostShowsPreset(*instance, program, context);
        }

        if (active)
            instance->releaseResources();
    }
}

// Choosing the current program from the host applies it too: a new instance reports program 0
// while its parameters hold their defaults, and choosing a program again after edits goes back
// to it.
TEST(HostProgramChange, choosingTheCurrentProgramFromTheHostAppliesIt)
{
    auto instance = loadBundle();
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(48000.0, 512);
    ASSERT_EQ(instance->getCurrentProgram(), 0);
    ASSERT_NEAR(hostValue(*instance, "Mix"), 0.3, 1e-4) << "the default, not Vocal's";

    instance->setCurrentProgram(0);
    expectHostShowsPreset(*instance, 0, "a new instance");

    instance->setCurrentProgram(7);
    processBlocks(*instance, 1);
    parameterNamed(*instance, "Mix")->setValueNotifyingHost(0.9f);
    parameterNamed(*instance, "Freeze")->setValueNotifyingHost(1.0f);
    processBlocks(*instance, 1);
    instance->setCurrentProgram(7);
    expectHostShowsPreset(*instance, 7, "chosen again after edits");
    EXPECT_NEAR(savedValue(*instance, "mix"), 0.18, 1e-4) << "what the plug-in plays";
    instance->releaseResources();
}

// A value the host sets right after choosing a program is the one the plug-in keeps, and the
// host keeps showing it: nothing left over from the program change sets it back.
TEST(HostProgramChange, aHostEditRightAfterAProgramIsNotUndoneByTheBlocksThatFollow)
{
    auto instance = loadBundle();
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(48000.0, 512);
    processBlocks(*instance, 1);

    instance->setCurrentProgram(2);
    parameterNamed(*instance, "Mix")->setValueNotifyingHost(0.66f);
    parameterNamed(*instance, "Freeze")->setValueNotifyingHost(1.0f);
    processBlocks(*instance, 2);

    EXPECT_NEAR(hostValue(*instance, "Mix"), 0.66, 1e-4);
    EXPECT_EQ(hostText(*instance, "Freeze"), "On");
    EXPECT_NEAR(savedValue(*instance, "mix"), 0.66, 1e-4) << "what the plug-in plays";
    EXPECT_EQ(savedValue(*instance, "freeze"), 1.0);
    EXPECT_NEAR(hostValue(*instance, "Air"), 0.45, 1e-4) << "the rest of Drums stays";
    instance->releaseResources();
}

// A DAW that reloads a session chooses the last program again and then restores the state that
// was saved after the user's edits: the edits win, in the host's view and in the plug-in.
TEST(HostProgramChange, aSessionReloadThatChoosesTheProgramBeforeTheStateKeepsTheEdits)
{
    juce::MemoryBlock saved;
    {
        auto original = loadBundle();
        ASSERT_NE(original, nullptr);
        original->prepareToPlay(48000.0, 512);
        original->setCurrentProgram(2);
        processBlocks(*original, 1);
        parameterNamed(*original, "Mix")->setValueNotifyingHost(0.66f);
        parameterNamed(*original, "Freeze")->setValueNotifyingHost(1.0f);
        parameterNamed(*original, "Sync Decay")->setValueNotifyingHost(1.0f);
        processBlocks(*original, 1);
        original->getStateInformation(saved);
        original->releaseResources();
    }

    auto reloaded = loadBundle();
    ASSERT_NE(reloaded, nullptr);
    reloaded->setCurrentProgram(2);
    reloaded->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    reloaded->prepareToPlay(48000.0, 512);
    processBlocks(*reloaded, 2);

    EXPECT_NEAR(hostValue(*reloaded, "Mix"), 0.66, 1e-4);
    EXPECT_EQ(hostText(*reloaded, "Freeze"), "On");
    EXPECT_EQ(hostText(*reloaded, "Sync Decay"), "On");
    EXPECT_NEAR(savedValue(*reloaded, "mix"), 0.66, 1e-4);
    EXPECT_EQ(savedValue(*reloaded, "freeze"), 1.0);
    EXPECT_EQ(savedValue(*reloaded, "syncDecay"), 1.0);
    EXPECT_EQ(reloaded->getCurrentProgram(), 2);
    reloaded->releaseResources();
}

// A state whose program is not in the list (a hand-edited or a later version's state) restores
// its parameters and bloom profile; no preset is applied and the program is kept as it was.
TEST(HostProgramChange, aStateWithAProgramOutsideTheListRestoresWithoutAnyPreset)
{
    juce::MemoryBlock saved;
    juce::String savedBloom;
    {
        auto original = loadBundle();
        ASSERT_NE(original, nullptr);
        original->prepareToPlay(48000.0, 512);
        original->setCurrentProgram(2);
        parameterNamed(*original, "Mix")->setValueNotifyingHost(0.66f);
        parameterNamed(*original, "Freeze")->setValueNotifyingHost(1.0f);
        processBlocks(*original, 1);
        original->getStateInformation(saved);
        savedBloom = pluginState(*original)->getStringAttribute("bloom");
        original->releaseResources();
    }

    for (const char* program : {"8", "99"})
    {
        const auto edited = withProgramAttribute(saved, program);
        ASSERT_FALSE(edited.isEmpty());

        auto restored = loadBundle();
        ASSERT_NE(restored, nullptr);
        restored->setStateInformation(edited.getData(), static_cast<int>(edited.getSize()));
        restored->prepareToPlay(48000.0, 512);
        processBlocks(*restored, 2);

        EXPECT_NEAR(hostValue(*restored, "Mix"), 0.66, 1e-4) << program;
        EXPECT_EQ(hostText(*restored, "Freeze"), "On") << program;
        EXPECT_NEAR(hostValue(*restored, "Air"), 0.45, 1e-4) << program << ": Drums' air, not Glue's";
        EXPECT_NEAR(hostValue(*restored, "Width"), 0.85, 1e-4) << program;

        const auto state = pluginState(*restored);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->getStringAttribute("program").toStdString(), program);
        EXPECT_EQ(state->getStringAttribute("bloom").toStdString(), savedBloom.toStdString()) << program;
        EXPECT_NEAR(savedValue(*restored, "mix"), 0.66, 1e-4) << program;
        restored->releaseResources();
    }
}
