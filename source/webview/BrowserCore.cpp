#include "BrowserCore.h"

#include "HelperBackend.h"
#include "PageJson.h"

#include <atomic>
#include <mutex>

namespace tondo::webview
{
namespace
{
std::mutex factoryLock;
BackendFactory& installedFactory()
{
    static BackendFactory factory;
    return factory;
}

BackendFactory currentFactory()
{
    std::lock_guard<std::mutex> lock(factoryLock);
    return installedFactory();
}

const juce::String invokeEventId = "__juce__invoke";
const juce::String completeEventId = "__juce__complete";

// Sets up window.__JUCE__ before any page script runs. The backend object behaves as the one
// check_native_interop.js would create (which then leaves ours in place): listeners per event id,
// handles of the form [eventId, listenerId], events to the native side as JSON strings
// {eventId, payload}, events from it as (eventId, JSON text).
const char* const integrationScriptTemplate = R"js((function () {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers ? handlers.__JUCE__ : undefined;
  const listenersById = new Map();
  let nextListenerId = 0;

  const backend = {
    addEventListener(eventId, fn) {
      if (!listenersById.has(eventId)) listenersById.set(eventId, new Map());
      const listenerId = nextListenerId++;
      listenersById.get(eventId).set(listenerId, fn);
      return [eventId, listenerId];
    },
    removeEventListener(handle) {
      const [eventId, listenerId] = handle;
      if (listenersById.has(eventId)) listenersById.get(eventId).delete(listenerId);
    },
    emitEvent(eventId, object) {
      window.__JUCE__.postMessage(JSON.stringify({ eventId: eventId, payload: object }));
    },
    emitByBackend(eventId, json) {
      const listeners = listenersById.get(eventId);
      if (listeners === undefined) return;
      const payload = JSON.parse(json);
      for (const fn of Array.from(listeners.values())) fn(payload);
    },
  };

  window.__JUCE__ = {
    initialisationData: @DATA@,
    postMessage: function (message) {
      if (channel !== undefined) channel.postMessage(String(message));
    },
    backend: backend,
  };
})();
)js";

juce::var namesOf(const std::vector<juce::String>& names)
{
    juce::Array<juce::var> list;
    for (const auto& n : names)
        list.add(n);
    return list;
}
} // namespace

void setBackendFactory(BackendFactory factory)
{
    std::lock_guard<std::mutex> lock(factoryLock);
    installedFactory() = std::move(factory);
}

//==============================================================================
// The answer owed for one native function call. Shared by every copy of the completion: the
// first call answers, later calls do nothing, and if no copy ever calls, the last one to go
// answers with a void var, so every page promise is settled exactly once.
struct BrowserCore::PendingAnswer
{
    PendingAnswer(juce::WeakReference<BrowserCore> c, int generation, juce::var id)
        : core(std::move(c)), pageGeneration(generation), resultId(std::move(id))
    {
    }

    ~PendingAnswer() { answer({}); }

    void answer(juce::var result)
    {
        if (answered.exchange(true))
            return;

        auto deliver = [c = core, g = pageGeneration, id = resultId, r = std::move(result)]
        {
            if (auto* target = c.get())
                target->deliverAnswer(g, id, r);
        };

        if (juce::MessageManager::existsAndIsCurrentThread())
            deliver();
        else
            juce::MessageManager::callAsync(std::move(deliver));
    }

    juce::WeakReference<BrowserCore> core;
    const int pageGeneration;
    const juce::var resultId;
    std::atomic<bool> answered{false};
};

//==============================================================================
BrowserCore::BrowserCore(juce::WebBrowserComponent& ownerIn,
                         const juce::WebBrowserComponent::Options& options)
    : juce::ComponentMovementWatcher(&ownerIn), owner(ownerIn),
      resourceProvider(options.getResourceProvider()),
      nativeIntegration(options.getNativeIntegrationsEnabled()),
      keepPageLoadedWhenHidden(options.keepsPageLoadedWhenBrowserIsHidden())
{
    for (const auto& [name, function] : options.getNativeFunctions())
        nativeFunctions[name.toString()] = function;

    for (const auto& [eventId, listener] : options.getEventListeners())
        eventListeners.emplace_back(eventId.toString(), listener);

    BackendSettings settings;
    if (nativeIntegration)
        settings.documentStartScripts.add(makeIntegrationScript(options));
    settings.documentStartScripts.addArray(options.getUserScripts());
    settings.userAgent = options.getUserAgent();

    auto factory = currentFactory();
    backend =
        factory != nullptr ? factory(owner, *this, settings) : makeHelperBackend(owner, *this, settings);
    backendAlive = backend != nullptr;
}

BrowserCore::~BrowserCore()
{
    // Answers still owed go nowhere from here on.
    masterReference.clear();
    backend.reset();
}

juce::String BrowserCore::makeIntegrationScript(const juce::WebBrowserComponent::Options& options)
{
    std::vector<juce::String> functionNames;
    for (const auto& [name, function] : options.getNativeFunctions())
        if (std::find(functionNames.begin(), functionNames.end(), name.toString()) == functionNames.end())
            functionNames.push_back(name.toString());

    std::vector<juce::String> eventIds;
    for (const auto& [eventId, listener] : options.getEventListeners())
        if (std::find(eventIds.begin(), eventIds.end(), eventId.toString()) == eventIds.end())
            eventIds.push_back(eventId.toString());

    auto* data = new juce::DynamicObject();
    data->setProperty("__juce__platform", namesOf({"linux"}));
    data->setProperty("__juce__functions", namesOf(functionNames));
    data->setProperty("__juce__registeredGlobalEventIds", namesOf(eventIds));
    data->setProperty("__juce__sliders", juce::Array<juce::var>());
    data->setProperty("__juce__toggles", juce::Array<juce::var>());
    data->setProperty("__juce__comboBoxes", juce::Array<juce::var>());

    for (const auto& [name, value] : options.getInitialisationData())
    {
        const juce::Identifier key(name);
        if (!data->getProperty(key).isArray())
            data->setProperty(key, juce::Array<juce::var>());
        data->getProperty(key).getArray()->add(value);
    }

    return juce::String(integrationScriptTemplate).replace("@DATA@", toPageJson(juce::var(data)));
}

void BrowserCore::goToURL(const juce::String& url)
{
    lastUrl = url;
    pageUnloaded = !(keepPageLoadedWhenHidden || isOnScreen());

    if (backendAlive && !pageUnloaded)
        backend->navigate(url);
}

bool BrowserCore::isOnScreen() const
{
    return owner.isShowing() && viewable;
}

void BrowserCore::showingMayHaveChanged()
{
    // A component that comes back on screen has its embedded window mapped afresh; the engine
    // reports again if that window is still not viewable.
    if (!owner.isShowing())
        viewable = true;

    if (keepPageLoadedWhenHidden || !backendAlive || lastUrl.isEmpty())
        return;

    // The page is loaded exactly while it was last seen on screen, so comparing with
    // pageUnloaded finds the changes.
    const auto onScreen = isOnScreen();
    if (!onScreen && !pageUnloaded)
    {
        pageUnloaded = true;
        backend->navigate("about:blank");
    }
    else if (onScreen && pageUnloaded)
    {
        pageUnloaded = false;
        backend->navigate(lastUrl);
    }
}

void BrowserCore::viewabilityChanged(bool isViewable)
{
    viewable = isViewable;
    showingMayHaveChanged();
}

void BrowserCore::emit(const juce::String& eventId, const juce::var& payload)
{
    if (backendAlive && !pageUnloaded)
        backend->emitEvent(eventId, toPageJson(payload));
}

void BrowserCore::resized()
{
    if (backendAlive)
        backend->hostResized();
}

void BrowserCore::pageMessageReceived(const juce::String& message)
{
    if (!nativeIntegration)
        return;

    const auto parsed = parsePageJson(message);
    if (!parsed.has_value())
        return;

    const auto& eventIdVar = (*parsed)["eventId"];
    if (!eventIdVar.isString())
        return;

    const auto eventId = eventIdVar.toString();
    const auto& payload = (*parsed)["payload"];

    if (eventId == invokeEventId)
    {
        invokeNativeFunction(payload);
        return;
    }

    // A listener may destroy the component (and this core) or the listener list with it.
    juce::WeakReference<BrowserCore> self(this);
    for (size_t i = 0; i < eventListeners.size(); ++i)
    {
        if (eventListeners[i].first != eventId)
            continue;

        auto listener = eventListeners[i].second;
        if (listener != nullptr)
            listener(payload);

        if (self == nullptr)
            return;
    }
}

void BrowserCore::invokeNativeFunction(const juce::var& payload)
{
    const auto& resultId = payload["resultId"];
    if (!(resultId.isInt() || resultId.isInt64() || resultId.isDouble()))
        return; // Nothing to answer to.

    auto pending =
        std::make_shared<PendingAnswer>(juce::WeakReference<BrowserCore>(this), pageGeneration, resultId);
    juce::WebBrowserComponent::NativeFunctionCompletion completion = [pending](juce::var result)
    { pending->answer(std::move(result)); };

    const auto& name = payload["name"];
    const auto found = name.isString() ? nativeFunctions.find(name.toString()) : nativeFunctions.end();

    if (found == nativeFunctions.end() || found->second == nullptr)
    {
        // An unknown function settles its promise with null rather than leaving it pending.
        completion({});
        return;
    }

    juce::Array<juce::var> arguments;
    if (const auto* params = payload["params"].getArray())
        arguments = *params;

    // The function may outlive this core through a stored completion; it answers through the
    // weak reference, so nothing here depends on the core after the call.
    auto function = found->second;
    pending.reset();
    function(arguments, std::move(completion));
}

void BrowserCore::deliverAnswer(int generation, const juce::var& resultId, const juce::var& result)
{
    if (generation != pageGeneration)
        return;

    auto* answer = new juce::DynamicObject();
    answer->setProperty("promiseId", resultId);
    answer->setProperty("result", result);
    emit(completeEventId, juce::var(answer));
}

std::optional<juce::WebBrowserComponent::Resource> BrowserCore::resourceRequested(const juce::String& path)
{
    if (resourceProvider == nullptr)
        return std::nullopt;
    return resourceProvider(path);
}

void BrowserCore::pageCommitted()
{
    ++pageGeneration;
}

void BrowserCore::pageLoaded(const juce::String& url)
{
    owner.pageFinishedLoading(url);
}

void BrowserCore::backendLost()
{
    backendAlive = false;
}

} // namespace tondo::webview
