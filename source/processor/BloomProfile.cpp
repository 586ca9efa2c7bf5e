#include "PluginProcessor.h"

#include <algorithm>

void TondoAudioProcessor::publishBloomProfile(const BloomProfile& gains)
{
    bloomHandOver.publish(gains);
}

juce::var TondoAudioProcessor::getBloomProfile() const
{
    const BloomProfile profile = bloomHandOver.snapshot();

    juce::Array<juce::var> gains;
    gains.ensureStorageAllocated(numBloomBands);
    for (const float gain : profile)
        gains.add(static_cast<double>(gain));

    return gains;
}

int TondoAudioProcessor::getBloomProfileRevision() const noexcept
{
    // Only ever compared for a change, so the wrap from the largest count back to 0 is harmless.
    return static_cast<int>(bloomHandOver.publicationCount() & 0x7fffffffu);
}

void TondoAudioProcessor::setBloomProfile(const juce::var& gains)
{
    if (!gains.isArray())
        return;

    // Bands past the array's end keep their values; an empty array republishes them unchanged.
    bloomHandOver.update(
        [&gains](BloomProfile& profile)
        {
            const int count = std::min(gains.size(), numBloomBands);
            for (int band = 0; band < count; ++band)
                profile[static_cast<size_t>(band)] =
                    static_cast<float>(clampBloomGain(static_cast<double>(gains[band])));
        });
}
