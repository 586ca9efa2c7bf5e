/*
 * Finds, loads and unpacks the state of VST3 effects. describe scans a bundle for its first type
 * that is not an instrument. load builds an instance from that description at the given rate and
 * block size. componentState pulls the base64 IComponent part out of a host's saved state. On
 * failure, describe and load return null with a message in error.
 */
#include "PluginHost.h"

namespace PluginHost
{
std::unique_ptr<juce::PluginDescription> describe(const juce::File& bundle, juce::String& error)
{
    if (!bundle.exists())
    {
        error = "no plug-in at " + bundle.getFullPathName();
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile(descriptions, bundle.getFullPathName());

    // Instruments are skipped; the first effect type in scan order is copied out before
    // descriptions frees its entries.
    for (auto* description : descriptions)
        if (!description->isInstrument)
            return std::make_unique<juce::PluginDescription>(*description);

    error = bundle.getFullPathName() + " holds no VST3 audio effect";
    return nullptr;
}

std::unique_ptr<juce::AudioPluginInstance> load(const juce::File& bundle, double sampleRate, int blockSize,
                                                juce::String& error)
{
    const auto description = describe(bundle, error);
    if (description == nullptr)
        return nullptr;

    juce::VST3PluginFormat format;
    auto instance = format.createInstanceFromDescription(*description, sampleRate, blockSize, error);
    // Creation can fail without setting error, so a generic message is filled in to keep error
    // non-empty whenever null is returned.
    if (instance == nullptr && error.isEmpty())
        error = "the plug-in refused to create an instance";
    return instance;
}

juce::MemoryBlock componentState(const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    // If the host state is not JUCE's binary-wrapped XML or has no IComponent child, an empty
    // block is returned.
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(),
                                                                static_cast<int>(hostState.getSize())))
        if (const auto* child = xml->getChildByName("IComponent"))
            component.fromBase64Encoding(child->getAllSubText());
    return component;
}
} // namespace PluginHost
