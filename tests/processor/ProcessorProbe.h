#pragma once

#include "PluginProcessor.h"

// What the tests need to see inside the processor: the engine that it drives and the bloom store.
struct TondoAudioProcessorProbe
{
    static ReverbEngine& engine(TondoAudioProcessor& processor) { return processor.engine; }
    static double currentSampleRate(const TondoAudioProcessor& processor)
    {
        return processor.currentSampleRate;
    }
    static int activeBloom(const TondoAudioProcessor& processor) { return processor.activeBloom.load(); }
    static const BloomProfile& bloomRow(const TondoAudioProcessor& processor, int row)
    {
        return processor.bloomProfiles[static_cast<size_t>(row)];
    }
    static BloomProfile activeProfile(const TondoAudioProcessor& processor)
    {
        return processor.bloomProfiles[static_cast<size_t>(processor.activeBloom.load())];
    }
    static void publishBloomProfile(TondoAudioProcessor& processor, const BloomProfile& gains)
    {
        processor.publishBloomProfile(gains);
    }
};
