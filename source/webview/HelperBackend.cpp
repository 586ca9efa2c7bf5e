#include "HelperBackend.h"

#include "EmbeddingShape.h"
#include "HelperConnection.h"
#include "HostKeyboard.h"
#include "XErrorTrap.h"

namespace tondo::webview
{
namespace
{
juce::String fromUtf8(const std::string& bytes)
{
    if (!juce::CharPointer_UTF8::isValidString(bytes.data(), static_cast<int>(bytes.size())))
        return {};
    return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
}

std::string toUtf8(const juce::String& text)
{
    return text.toStdString();
}

// Ends an embedding without leaving it to a message that is still queued. JUCE 7's
// XEmbedComponent answers a ConfigureNotify of its client by posting a message that holds its own
// raw pointer, so deleting it while such a message waits makes the message run on a freed
// object: closing the editor right after a resize crashed the host. Letting go of the client
// first means no new message can refer to it; the deletion itself is then queued behind every
// message that already does.
void retireEmbedding(std::unique_ptr<juce::XEmbedComponent> embedding)
{
    if (embedding == nullptr)
        return;

    {
        // The helper may have died a moment ago, its window with it.
        const ScopedXErrorTrap trap;
        embedding->removeClient();
        if (auto* parent = embedding->getParentComponent())
            parent->removeChildComponent(embedding.get());
    }

    juce::MessageManager::callAsync(
        [retired = std::shared_ptr<juce::XEmbedComponent>(std::move(embedding))]() mutable
        {
            const ScopedXErrorTrap trap;
            retired.reset();
        });
}

class HelperBackend final : public Backend,
                            private HelperConnection::Listener,
                            private juce::ComponentMovementWatcher,
                            private juce::AsyncUpdater
{
public:
    HelperBackend(juce::Component& hostIn, BackendClient& clientIn)
        : juce::ComponentMovementWatcher(&hostIn), host(hostIn), client(clientIn)
    {
    }

    ~HelperBackend() override
    {
        cancelPendingUpdate();
        masterReference.clear();
        retireEmbedding(std::move(embedded));
        connection.reset();
    }

    bool start(const BackendSettings& settings)
    {
        connection = HelperConnection::start(getHelperExecutable(), *this);
        if (connection == nullptr)
            return false;

        if (settings.userAgent.isNotEmpty())
            connection->send(frames::Type::setUserAgent, toUtf8(settings.userAgent));

        for (const auto& script : settings.documentStartScripts)
            connection->send(frames::Type::addScript, toUtf8(script));

        return true;
    }

    void navigate(const juce::String& url) override
    {
        if (connection != nullptr)
            connection->send(frames::Type::navigate, toUtf8(url));
    }

    void emitEvent(const juce::String& eventId, const juce::String& jsonPayload) override
    {
        if (connection == nullptr)
            return;

        // Both arguments travel as JSON string literals, which are valid JavaScript literals.
        const auto script = "window.__JUCE__.backend.emitByBackend(" + juce::JSON::toString(eventId) + ", " +
                            juce::JSON::toString(jsonPayload) + ");";
        connection->send(frames::Type::runScript, toUtf8(script));
    }

    void hostResized() override
    {
        if (embedded != nullptr)
            embedded->setBounds(host.getLocalBounds());
        reshapeSoon();
    }

private:
    // Connection thread. Frames wait for the message thread within a byte budget (HelperFrames.h):
    // a page message that does not fit is dropped, any other frame that does not fit ends the
    // helper, whose frames are then no longer to be trusted.
    bool frameReceived(frames::Frame&& frame) override
    {
        const auto isPageMessage = frame.type == frames::Type::pageMessage;
        if (isPageMessage && frame.payload.size() > frames::maxPageMessageSize)
            return true;

        const auto cost = frame.payload.size() + frames::queuedFrameOverhead;
        if (queuedBytes.fetch_add(cost) + cost > frames::maxQueuedBytes)
        {
            queuedBytes -= cost;
            return isPageMessage;
        }

        juce::MessageManager::callAsync(
            [weak = weakSelf, f = std::move(frame), cost]() mutable
            {
                if (auto* self = weak.get())
                {
                    self->queuedBytes -= cost;
                    self->handleFrame(std::move(f));
                }
            });
        return true;
    }

    // Connection thread.
    void connectionClosed() override
    {
        juce::MessageManager::callAsync(
            [weak = weakSelf]
            {
                if (auto* self = weak.get())
                    self->handleClosed();
            });
    }

    void handleFrame(frames::Frame&& frame)
    {
        switch (frame.type)
        {
        case frames::Type::windowReady:
            if (frame.payload.size() == 8 && embedded == nullptr)
                embed(static_cast<unsigned long>(frames::readU64(frame.payload, 0)));
            break;

        case frames::Type::pageMessage:
            client.pageMessageReceived(fromUtf8(frame.payload));
            break;

        case frames::Type::resourceRequest:
            if (const auto request = frames::parseResourceRequest(frame.payload))
                answerResourceRequest(request->requestId, fromUtf8(std::string(request->path)));
            break;

        case frames::Type::pageCommitted:
            client.pageCommitted();
            break;

        case frames::Type::pageLoaded:
            client.pageLoaded(fromUtf8(frame.payload));
            break;

        case frames::Type::viewability:
            if (frame.payload.size() == 1)
                client.viewabilityChanged(frame.payload[0] != 0);
            break;

        default:
            break;
        }
    }

    void embed(unsigned long windowId)
    {
        // Not wanting the keyboard focus: the embedding then never takes it from the host, nor
        // passes keys to the page.
        embedded = std::make_unique<juce::XEmbedComponent>(windowId, false, false);
        embedded->setBounds(host.getLocalBounds());
        followHostVisibility();
    }

    // JUCE's XEmbedComponent keeps its X window mapped whatever the visibility of the components
    // around it; only leaving the component hierarchy unmaps it. So the embedded view is a child
    // of the host only while the host is showing.
    void followHostVisibility()
    {
        if (embedded == nullptr)
            return;

        const auto attached = embedded->getParentComponent() == &host;
        if (host.isShowing() && !attached)
        {
            host.addAndMakeVisible(*embedded);
            embedded->setBounds(host.getLocalBounds());
            if (auto* peer = host.getPeer())
                passKeysThroughToHost(*peer);
            reshapeSoon();
        }
        else if (!host.isShowing() && attached)
            host.removeChildComponent(embedded.get());
    }

    // Components that lie above the host in its parent (the editor's resizable corner, which is
    // always on top) would be hidden by the native window: their areas are cut out of it. The
    // parent places them after resizing the host, so the shape follows a moment later. A burst
    // of resizes reshapes once.
    void reshapeSoon()
    {
        triggerAsyncUpdate();
    }

    void handleAsyncUpdate() override
    {
        reshape();
    }

    void reshape()
    {
        if (embedded == nullptr || embedded->getParentComponent() != &host)
            return;

        juce::RectangleList<int> holes;
        if (auto* parent = host.getParentComponent())
        {
            const auto hostIndex = parent->getIndexOfChildComponent(&host);
            for (int i = hostIndex + 1; i < parent->getNumChildComponents(); ++i)
            {
                auto* above = parent->getChildComponent(i);
                if (above->isVisible())
                    holes.add(above->getBounds().getIntersection(host.getBounds()) - host.getPosition());
            }
        }
        setEmbeddingHoles(*embedded, holes);
    }

    void componentMovedOrResized(bool, bool) override {}
    void componentPeerChanged() override { followHostVisibility(); }
    void componentVisibilityChanged() override { followHostVisibility(); }

    void answerResourceRequest(std::uint64_t requestId, const juce::String& path)
    {
        std::optional<juce::WebBrowserComponent::Resource> resource;
        if (path.startsWithChar('/'))
            resource = client.resourceRequested(path);

        if (connection == nullptr)
            return;

        if (!resource.has_value())
        {
            connection->send(frames::Type::resourceAnswer,
                             frames::makeResourceAnswer(requestId, 404, {}, {}));
            return;
        }

        const std::string_view data(reinterpret_cast<const char*>(resource->data.data()),
                                    resource->data.size());
        connection->send(frames::Type::resourceAnswer,
                         frames::makeResourceAnswer(requestId, 200, toUtf8(resource->mimeType), data));
    }

    void handleClosed()
    {
        // The helper is gone, and its window with it: drop the embedding (whose tidying up now
        // refers to a window that no longer exists) so the host shows its own background. The
        // connection has told a helper that is still running to leave, and reaps it once it has.
        retireEmbedding(std::move(embedded));
        client.backendLost();
    }

    juce::Component& host;
    BackendClient& client;
    std::unique_ptr<HelperConnection> connection;
    std::unique_ptr<juce::XEmbedComponent> embedded;
    std::atomic<std::size_t> queuedBytes{0};

    JUCE_DECLARE_WEAK_REFERENCEABLE(HelperBackend)

    // Made once here, on the message thread, so the connection thread only ever copies it.
    const juce::WeakReference<HelperBackend> weakSelf{this};
};
} // namespace

std::unique_ptr<Backend> makeHelperBackend(juce::Component& host, BackendClient& client,
                                           const BackendSettings& settings)
{
    auto backend = std::make_unique<HelperBackend>(host, client);
    if (!backend->start(settings))
        return nullptr;
    return backend;
}

} // namespace tondo::webview
