#include "PluginProcessor.h"

#include "BlockSettings.h"
#include "NoteDivisions.h"
#include "ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace
{
// The host's tempo, or 120 when it gives none. A tempo below 1 beat per minute would stretch a
// synced decay past any sensible length, and one that is not finite would poison every setting
// derived from it, so both count as no tempo at all.
double hostTempoBpm(juce::AudioPlayHead* playHead)
{
    if (playHead != nullptr)
        if (const auto position = playHead->getPosition())
            if (const auto bpm = position->getBpm())
                if (std::isfinite(*bpm) && *bpm >= 1.0)
                    return *bpm;

    return NoteDivisions::fallbackTempoBpm;
}

// A sample that is not finite must not enter the feedback network: one NaN would circulate for
// ever. It counts as silence.
float finiteOrSilence(float sample)
{
    return std::isfinite(sample) ? sample : 0.0f;
}
} // namespace

void TondoAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runEngine(buffer, false);
}

void TondoAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runEngine(buffer, true);
}

void TondoAudioProcessor::runEngine(juce::AudioBuffer<float>& buffer, bool keepDry)
{
    const juce::ScopedNoDenormals noDenormals;
    namespace id = ParameterIds;

    if (!prepared.load())
    {
        if (!keepDry)
            buffer.clear();
        return;
    }

    // The previous block left the engine's state non-finite: start again from silence. Preparing
    // at the rate it already has reuses every buffer, so nothing is allocated here.
    if (engineNeedsReset)
    {
        engine.prepare(engine.sampleRate);
        engineNeedsReset = false;
    }

    auto read = [this](const char* parameterId) { return apvts.getRawParameterValue(parameterId)->load(); };

    BlockSettings settings;
    settings.mix = read(id::mix);
    settings.lush = read(id::lush);
    settings.freeze = read(id::freeze) > 0.5f;
    const bool syncDecay = read(id::syncDecay) > 0.5f;
    const float decayDiv = read(id::decayDiv);

    const double tempoBpm = hostTempoBpm(getPlayHead());

    settings.decay = read(id::decay);
    if (syncDecay)
    {
        const int division = std::clamp(static_cast<int>(decayDiv), 0, 5);
        settings.decay = static_cast<float>(NoteDivisions::decayDivBeats[division] * 60.0 / tempoBpm);
    }

    settings.size = read(id::size);
    settings.predelay = read(id::predelay);
    settings.width = read(id::width);
    settings.damp = read(id::damp);
    settings.sendhp = read(id::sendhp);
    settings.bassdecay = read(id::bassdecay);
    settings.duck = read(id::duck);
    settings.air = read(id::air);
    settings.sweep = read(id::sweep);
    settings.sweepres = read(id::sweepres);

    // One full sweep cycle per note division.
    const int sweepDivision = static_cast<int>(read(id::sweeprate));
    if (sweepDivision >= 1 && sweepDivision <= 6)
    {
        const double periodSeconds = NoteDivisions::sweepRateBeats[sweepDivision] * 60.0 / tempoBpm;
        settings.sweepRateRadians = static_cast<float>(6.2831853 / (periodSeconds * currentSampleRate));
    }

    writeBlockSettings(engine, settings);

    bloomHandOver.readOnAudioThread(
        [this](const float* gains)
        {
            engine.bloomL.setTargetGains(gains);
            engine.bloomR.setTargetGains(gains);
        });

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels == 0)
        return;

    float* left = buffer.getWritePointer(0);
    float* right = numChannels > 1 ? buffer.getWritePointer(1) : nullptr;
    bool outputFinite = true;

    // The engine runs over the block a stretch at a time, from a copy of the input to a scratch
    // output that then replaces the block unless the dry input is to stay; a mono buffer feeds its
    // one channel to both inputs and keeps the left output.
    constexpr int stretch = 256;
    float dryL[stretch], dryR[stretch], wetL[stretch], wetR[stretch];
    for (int start = 0; start < numSamples; start += stretch)
    {
        const int frames = std::min(stretch, numSamples - start);
        const float* l = left + start;
        const float* r = right != nullptr ? right + start : l;
        for (int i = 0; i < frames; ++i)
        {
            dryL[i] = finiteOrSilence(l[i]);
            dryR[i] = finiteOrSilence(r[i]);
        }

        engine.processBlock(dryL, dryR, wetL, wetR, frames);

        for (int i = 0; i < frames; ++i)
        {
            if (!std::isfinite(wetL[i]) || !std::isfinite(wetR[i]))
            {
                outputFinite = false;
                wetL[i] = 0.0f;
                wetR[i] = 0.0f;
            }
        }

        if (keepDry)
            continue;
        std::copy(wetL, wetL + frames, left + start);
        if (right != nullptr)
            std::copy(wetR, wetR + frames, right + start);
    }

    if (!outputFinite)
        engineNeedsReset = true;
}
