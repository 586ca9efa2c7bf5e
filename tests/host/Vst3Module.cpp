// The interface identifiers are defined here, once, from the SDK's declarations.
#define INIT_CLASS_IID
#include "Vst3Module.h"
#include "StackObject.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsthostapplication.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>

using namespace Steinberg;

namespace
{
// A stream over a byte vector, as hosts hand states to setState and take them from getState.
class MemoryStream : public IBStream
{
public:
    // The whole content of the stream. setState fills it before the plug-in reads it, and getState
    // returns it after the plug-in has written to it.
    std::vector<char> bytes;

    // Unlike StackObject, this adds a reference for the pointer it hands out.
    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual(iid, IBStream::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            addRef();
            *object = static_cast<IBStream*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }

    // Owned by the caller on the stack: counting only, never deleting.
    uint32 PLUGIN_API addRef() override { return ++references; }
    // The count starts at 1 for the owner and is only kept; nothing acts on it reaching zero.
    uint32 PLUGIN_API release() override { return --references; }

    // Reads are clamped to what lies after position. With 14 bytes at position 4 and a request of
    // 16, available is 10, count is 10, and position becomes 14. A negative request or a position
    // past the end gives count 0 and still kResultOk, so the end shows only through numBytesRead.
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto available = static_cast<int64>(bytes.size()) - position;
        const auto count = static_cast<int32>(std::max<int64>(0, std::min<int64>(numBytes, available)));
        if (count > 0)
            std::memcpy(buffer, bytes.data() + position, static_cast<size_t>(count));
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = count;
        return kResultOk;
    }

    // Writing past the end grows the vector. After a seek beyond the end, the gap is zero-filled:
    // with 4 bytes, position 10 and a 2-byte write, resize makes 12 bytes and bytes 4 to 9 are
    // zero.
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;
        const auto end = static_cast<size_t>(position) + static_cast<size_t>(numBytes);
        if (end > bytes.size())
            bytes.resize(end);
        std::memcpy(bytes.data() + position, buffer, static_cast<size_t>(numBytes));
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override
    {
        // Any mode other than set or current counts from the end. Seeking past the end is allowed,
        // and only a negative target is refused.
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : static_cast<int64>(bytes.size());
        if (base + pos < 0)
            return kResultFalse;
        position = base + pos;
        if (result != nullptr)
            *result = position;
        return kResultTrue;
    }

    tresult PLUGIN_API tell(int64* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = position;
        return kResultTrue;
    }

private:
    // Can lie past the end of bytes after a seek; read then gives 0 bytes.
    int64 position = 0;
    std::atomic<uint32> references{1};
};

// One point per parameter at offset 0, the way hosts send a value that holds for the whole block.
class SinglePointQueue : public StackObject<Vst::IParamValueQueue>
{
public:
    SinglePointQueue(Vst::ParamID id, double value) : id(id), value(value) {}

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& pointValue) override
    {
        if (index != 0)
            return kResultFalse;
        sampleOffset = 0;
        pointValue = value;
        return kResultTrue;
    }
    // The queue is read-only: the plug-in cannot add points to it.
    tresult PLUGIN_API addPoint(int32, Vst::ParamValue, int32&) override { return kResultFalse; }

private:
    Vst::ParamID id;
    double value;
};

// Holds one single-point queue per change, in the caller's order; a repeated id gives that id two
// queues.
class ParameterChangeList : public StackObject<Vst::IParameterChanges>
{
public:
    explicit ParameterChangeList(const std::vector<Vst3Module::ParameterChange>& changes)
    {
        for (const auto& change : changes)
            queues.emplace_back(change.id, change.value);
    }

    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues.size()); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        // An index out of range gives null instead of reading outside queues.
        return index >= 0 && index < getParameterCount() ? &queues[static_cast<size_t>(index)] : nullptr;
    }
    // The list is read-only: new parameters cannot be added to it.
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID&, int32&) override
    {
        return nullptr;
    }

private:
    std::vector<SinglePointQueue> queues;
};

// For "/plugins/Tondo.vst3" the stem is "Tondo" and the result is
// "/plugins/Tondo.vst3/Contents/x86_64-linux/Tondo.so". With no slash, find_last_of gives npos,
// and npos + 1 wraps to 0, so the whole name is kept. Without ".vst3", rfind gives npos and the
// stem stays whole.
std::string sharedObjectIn(const std::string& bundlePath)
{
    auto stem = bundlePath;
    while (!stem.empty() && stem.back() == '/')
        stem.pop_back();
    stem = stem.substr(stem.find_last_of('/') + 1);
    stem = stem.substr(0, stem.rfind(".vst3"));
    return bundlePath + "/Contents/x86_64-linux/" + stem + ".so";
}
} // namespace

// Loads the library, enters it, takes the factory, makes the first audio effect component and
// initialises it, then obtains the processor and the initialised controller, and finally joins
// their connection points. Each failure stores a message and returns early. Whatever was acquired
// before that stays in the members for the destructor to release.
Vst3Module::Vst3Module(const std::string& bundlePath, FUnknown* hostContext)
{
    const auto path = sharedObjectIn(bundlePath);
    // RTLD_NOW resolves every symbol at load, so an unresolved symbol fails here with dlerror's
    // text rather than later in a call.
    library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        message = std::string("cannot load ") + path + ": " + dlerror();
        return;
    }

    using EntryFunction = bool (*)(void*);
    using FactoryFunction = IPluginFactory* (*)();
    auto* moduleEntry = reinterpret_cast<EntryFunction>(dlsym(library, "ModuleEntry"));
    auto* getFactory = reinterpret_cast<FactoryFunction>(dlsym(library, "GetPluginFactory"));
    // moduleEntry is only called once both symbols have been found.
    if (moduleEntry == nullptr || getFactory == nullptr || !moduleEntry(library))
    {
        message = "the module has no entry or refuses it";
        return;
    }
    // From here on, the destructor owes the module a ModuleExit call, even if a later step fails.
    entered = true;

    factory = getFactory();
    if (factory == nullptr)
    {
        message = "the module gives no factory";
        return;
    }

    // The search stops at the first class whose category is the audio effect class and that
    // creates an IComponent; classes after it are never looked at.
    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info{};
        if (factory->getClassInfo(i, &info) != kResultOk || std::strcmp(info.category, kVstAudioEffectClass) != 0)
            continue;
        void* object = nullptr;
        if (factory->createInstance(info.cid, Vst::IComponent::iid, &object) == kResultOk)
            component = static_cast<Vst::IComponent*>(object);
    }

    // A component that fails initialize stays in component, so releaseInstance still terminates
    // and releases it.
    if (component == nullptr || component->initialize(hostContext) != kResultOk)
    {
        message = "no audio effect could be created and initialised";
        return;
    }

    void* object = nullptr;
    if (component->queryInterface(Vst::IAudioProcessor::iid, &object) == kResultOk)
        processor = static_cast<Vst::IAudioProcessor*>(object);

    TUID controllerId{};
    object = nullptr;
    if (component->getControllerClassId(controllerId) == kResultOk &&
        factory->createInstance(controllerId, Vst::IEditController::iid, &object) == kResultOk)
        controller = static_cast<Vst::IEditController*>(object);

    // If the controller fails initialize, it is still kept and is terminated and released with the
    // rest.
    if (processor == nullptr || controller == nullptr || controller->initialize(hostContext) != kResultOk)
    {
        message = "the component is no audio processor or has no controller";
        return;
    }

    object = nullptr;
    if (component->queryInterface(Vst::IConnectionPoint::iid, &object) == kResultOk)
        componentConnection = static_cast<Vst::IConnectionPoint*>(object);
    object = nullptr;
    if (controller->queryInterface(Vst::IConnectionPoint::iid, &object) == kResultOk)
        controllerConnection = static_cast<Vst::IConnectionPoint*>(object);
    // Each side is connected to the other only when both offer IConnectionPoint.
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->connect(controllerConnection);
        controllerConnection->connect(componentConnection);
    }
}

Vst3Module::~Vst3Module()
{
    // The instance goes first, then the factory, and ModuleExit comes last, after every object
    // from the module is released.
    releaseInstance();
    if (factory != nullptr)
        factory->release();
    if (entered)
        if (auto* moduleExit = reinterpret_cast<bool (*)()>(dlsym(library, "ModuleExit")))
            moduleExit();
    // The library stays loaded: JUCE's modules may leave threads and handlers behind that must
    // not lose their code while the process runs.
}

// Undoes the constructor in reverse order: disconnect both sides, drop the connection references,
// terminate and release the controller, release the processor, then terminate and release the
// component. The members are set back to null, so a second call does nothing.
void Vst3Module::releaseInstance()
{
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect(controllerConnection);
        controllerConnection->disconnect(componentConnection);
    }
    for (auto* connection : {componentConnection, controllerConnection})
        if (connection != nullptr)
            connection->release();
    if (controller != nullptr)
    {
        controller->terminate();
        controller->release();
    }
    // The processor came from the component's queryInterface, so only that reference is dropped;
    // terminate is left to the component.
    if (processor != nullptr)
        processor->release();
    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
    componentConnection = controllerConnection = nullptr;
    component = nullptr;
    processor = nullptr;
    controller = nullptr;
}

// The stream starts at position 0 with a copy of the data, and the component's result is returned
// unchanged.
tresult Vst3Module::setState(const void* data, size_t size)
{
    MemoryStream stream;
    stream.bytes.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    return component->setState(&stream);
}

// The controller gets a second stream from position 0, since the component's read has moved the
// first stream's position on. The result of both calls is dropped.
void Vst3Module::restore(const void* data, size_t size)
{
    setState(data, size);
    MemoryStream stream;
    stream.bytes.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    controller->setComponentState(&stream);
}

// Values come in parameter index order, one per index whose info is reported. An index that fails
// is skipped, so positions can shift against parameter indices.
std::vector<double> Vst3Module::hostValues()
{
    std::vector<double> values;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller->getParameterInfo(i, info) == kResultOk)
            values.push_back(controller->getParamNormalized(info.id));
    }
    return values;
}

// The getState result is not checked, so a failure returns whatever was written, possibly nothing.
std::vector<char> Vst3Module::getState()
{
    MemoryStream stream;
    component->getState(&stream);
    return stream.bytes;
}

// The steps stop at the first failure: processing setup, audio input bus 0, audio output bus 0,
// setActive, then setProcessing. Only bus 0 in each direction is switched on.
bool Vst3Module::activate(double sampleRate, int maxBlockSize)
{
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, maxBlockSize, sampleRate};
    return processor->setupProcessing(setup) == kResultOk &&
           component->activateBus(Vst::kAudio, Vst::kInput, 0, true) == kResultOk &&
           component->activateBus(Vst::kAudio, Vst::kOutput, 0, true) == kResultOk &&
           component->setActive(true) == kResultOk && processor->setProcessing(true) == kResultOk;
}

// An empty title asks for the parameter flagged as bypass instead of a name. Titles are compared
// by narrowing each UTF-16 unit to a char, up to 128 units, so only ASCII titles match exactly.
// kNoParamId is returned when nothing matches.
Vst::ParamID Vst3Module::parameterId(const std::string& title)
{
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller->getParameterInfo(i, info) != kResultOk)
            continue;
        if (title.empty())
        {
            if ((info.flags & Vst::ParameterInfo::kIsBypass) != 0)
                return info.id;
            continue;
        }
        std::string ascii;
        for (int c = 0; c < 128 && info.title[c] != 0; ++c)
            ascii.push_back(static_cast<char>(info.title[c]));
        if (ascii == title)
            return info.id;
    }
    return Vst::kNoParamId;
}

// Inputs are copied so the plug-in may write into them without touching the caller's vectors.
// Outputs are sized to the input lengths and zeroed. numSamples must not exceed the length of
// either input.
tresult Vst3Module::processStereo(const std::vector<float>& left, const std::vector<float>& right,
                                  std::vector<float>& outLeft, std::vector<float>& outRight, int numSamples,
                                  const std::vector<ParameterChange>& changes)
{
    ParameterChangeList changeList(changes);
    std::vector<float> inLeft(left), inRight(right);
    outLeft.assign(left.size(), 0.0f);
    outRight.assign(right.size(), 0.0f);
    float* inputs[] = {inLeft.data(), inRight.data()};
    float* outputs[] = {outLeft.data(), outRight.data()};

    Vst::AudioBusBuffers inputBus{};
    inputBus.numChannels = 2;
    inputBus.channelBuffers32 = inputs;
    Vst::AudioBusBuffers outputBus{};
    outputBus.numChannels = 2;
    outputBus.channelBuffers32 = outputs;

    Vst::ProcessData data{};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    // With no changes the plug-in gets no change list at all rather than an empty one.
    data.inputParameterChanges = changes.empty() ? nullptr : &changeList;
    return processor->process(data);
}
