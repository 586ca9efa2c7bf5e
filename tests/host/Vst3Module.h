#pragma once

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <string>
#include <vector>

// A VST3 module driven through its own interfaces with no framework in between, the way a host
// that loads the bundle's shared object itself does. For what JUCE's hosting never sends: component
// states byte for byte, process() before setActive, blocks longer than the ones announced. Uses no
// JUCE, so the module under test is the only JUCE in the process.
class Vst3Module
{
public:
    // Loads the bundle's shared object, enters the module, creates its audio effect and its edit
    // controller, initialises both with the host context given (none by default) and connects
    // them, as hosts do. On failure isLoaded() is false and error() says why.
    explicit Vst3Module(const std::string& bundlePath, Steinberg::FUnknown* hostContext = nullptr);
    ~Vst3Module();

    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    // Disconnects, terminates and releases the controller and the component, as a host does when
    // it deletes the plug-in; the module stays entered. The destructor does this too.
    void releaseInstance();

    bool isLoaded() const { return component != nullptr && processor != nullptr && controller != nullptr; }
    const std::string& error() const { return message; }

    // IComponent::setState with a stream over exactly these bytes.
    Steinberg::tresult setState(const void* data, size_t size);
    // What a host does when it loads a project: the component's setState, then the same bytes to
    // the controller's setComponentState.
    void restore(const void* data, size_t size);
    // The controller's normalised value of every parameter it lists, in its order: what the host sees.
    std::vector<double> hostValues();
    // IComponent::getState: the bytes the module writes.
    std::vector<char> getState();

    // setupProcessing for 32-bit stereo at this rate and longest block, both buses on, then
    // setActive(true) and setProcessing(true).
    bool activate(double sampleRate, int maxBlockSize);

    // A parameter's new normalised value, as a host sends it in process() at the block's start.
    struct ParameterChange
    {
        Steinberg::Vst::ParamID id;
        double value;
    };

    // One process() call over stereo input and output buffers of numSamples frames each (the
    // outputs are resized to fit), announcing numSamples to the module, with these changes.
    Steinberg::tresult processStereo(const std::vector<float>& left, const std::vector<float>& right,
                                     std::vector<float>& outLeft, std::vector<float>& outRight,
                                     int numSamples, const std::vector<ParameterChange>& changes = {});

    // The id of the controller's parameter with this title, or of the one flagged as the host's
    // bypass for an empty title; kNoParamId when there is none.
    Steinberg::Vst::ParamID parameterId(const std::string& title);

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::IPluginFactory* factory = nullptr; // held until the module is released

private:
    Steinberg::Vst::IConnectionPoint* componentConnection = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerConnection = nullptr;
    void* library = nullptr;
    bool entered = false;
    std::string message;
};
