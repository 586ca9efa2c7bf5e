#include "PluginProcessor.h"

#include "FactoryPresets.h"
#include "ParameterIds.h"
#include "PluginEditor.h"

TondoAudioProcessor::TondoAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, juce::Identifier("tondo"), createParameterLayout())
{
    for (auto& row : bloomProfiles)
        row.fill(1.0f);
}

TondoAudioProcessor::~TondoAudioProcessor() = default;

const juce::String TondoAudioProcessor::getName() const
{
    return "tondo";
}

void TondoAudioProcessor::prepareToPlay(double sampleRate, int)
{
    // The rate the engine was prepared at: a host's rate that is no number or beyond what the
    // engine sizes buffers for is replaced there, and the sweep must run at the engine's rate.
    engine.prepare(sampleRate);
    currentSampleRate = engine.sampleRate;
    engineNeedsReset = false;
    prepared.store(true);
}

void TondoAudioProcessor::releaseResources() {}

double TondoAudioProcessor::getTailLengthSeconds() const
{
    return 12.0;
}

bool TondoAudioProcessor::acceptsMidi() const
{
    return false;
}

bool TondoAudioProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* TondoAudioProcessor::createEditor()
{
    return new TondoAudioProcessorEditor(*this);
}

bool TondoAudioProcessor::hasEditor() const
{
    return true;
}

int TondoAudioProcessor::getNumPrograms()
{
    return numFactoryPresets;
}

int TondoAudioProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

// Program indices come from the host and from the page; one unsigned comparison turns a negative
// index into a huge one, so both ends are rejected by the same test.
static bool isFactoryProgram(int index)
{
    return static_cast<unsigned int>(index) <= static_cast<unsigned int>(numFactoryPresets - 1);
}

void TondoAudioProcessor::setCurrentProgram(int index)
{
    if (!isFactoryProgram(index))
        return;

    // Stored first, so the parameter changes that the preset sends already come with the new
    // program reported to the host.
    currentProgram.store(index);
    applyPreset(index);
}

const juce::String TondoAudioProcessor::getProgramName(int index)
{
    if (!isFactoryProgram(index))
        return {};

    return factoryPresets[static_cast<size_t>(index)].name;
}

void TondoAudioProcessor::changeProgramName(int, const juce::String&) {}

bool TondoAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

void TondoAudioProcessor::applyPreset(int index)
{
    const Preset& preset = factoryPresets[static_cast<size_t>(index)];
    namespace id = ParameterIds;

    const std::pair<const char*, float> values[] = {
        {id::mix, preset.mix},   {id::decay, preset.decay},       {id::lush, preset.lush},
        {id::size, preset.size}, {id::predelay, preset.predelay}, {id::width, preset.width},
        {id::damp, preset.damp}, {id::sendhp, preset.sendhp},     {id::bassdecay, preset.bassdecay},
        {id::air, preset.air},
    };

    for (const auto& [parameterId, value] : values)
        if (auto* parameter = apvts.getParameter(parameterId))
            parameter->setValueNotifyingHost(parameter->convertTo0to1(value));

    // A preset is a sound with its own decay time: freeze and tempo sync would hide it.
    for (const char* parameterId : {id::freeze, id::syncDecay})
        if (auto* parameter = apvts.getParameter(parameterId))
            parameter->setValueNotifyingHost(0.0f);

    BloomProfile shape;
    for (int band = 0; band < numBloomBands; ++band)
        shape[static_cast<size_t>(band)] = clampBloomGain(bloomBand(preset.bloomShape, band));

    publishBloomProfile(shape);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TondoAudioProcessor();
}
