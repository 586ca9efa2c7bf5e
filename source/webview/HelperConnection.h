#pragma once

// One running tondo-webview helper process and the socket to it. A background thread reads and
// writes the socket, so no caller ever waits for the helper: send() only queues.
//
// The helper gets its end of the socket as file descriptor 3 and exits when the socket reaches
// end-of-file, which happens when this object closes it or when the host process dies for any
// reason (the kernel closes its descriptors); it also asks the kernel for SIGKILL when its parent
// goes. Nothing else in the host inherits the socket (it is close-on-exec).

#include "HelperFrames.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <sys/types.h>

namespace tondo::webview
{

class HelperConnection final : private juce::Thread
{
public:
    /** Called on the connection's own thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** False when the frame cannot be taken in: the stream is then treated as broken. */
        virtual bool frameReceived(frames::Frame&& frame) = 0;

        /** The helper closed the socket, died, or sent a broken stream. Called once, last. A
            helper that still runs has been told to leave; it is reaped once it has exited. */
        virtual void connectionClosed() = 0;
    };

    /** Starts the helper; nullptr if it cannot be started (missing, not executable). */
    static std::unique_ptr<HelperConnection> start(const juce::File& executable, Listener& listener);

    /** Closes the socket, which ends the helper, and reaps it; kills it if it has not gone
        within a short grace period. */
    ~HelperConnection() override;

    /** Queues a frame for the helper. Any thread. If the helper stops reading and the queue
        grows past a limit, the helper is taken for hung and killed, and the queue is let go. */
    void send(frames::Type type, std::string_view payload);

    pid_t getProcessId() const { return processId; }

private:
    HelperConnection(pid_t pid, int socketFd, int wakeFd, Listener& listener);

    void run() override;
    void wake();
    bool readAvailable();
    bool writePending();
    void releaseQueues();
    void reapIfExited();
    void reapOnceGone();
    void killUnlessReaped();

    const pid_t processId;
    const int socketFd;
    const int wakeFd;
    Listener& listener;

    std::mutex outgoingLock;
    std::string outgoing;
    bool acceptsFrames = true; // guarded by outgoingLock: false once the helper is ended or gone
    std::string writing;
    std::size_t writingOffset = 0;

    // Nothing longer comes from a working helper.
    frames::FrameDecoder decoder{frames::maxHelperFrameSize};
    // The connection's thread reaps while send() may kill from any thread: under one lock, a
    // process id is never signalled once it has been reaped (it may belong to another by then).
    std::mutex reapLock;
    std::atomic<bool> reaped{false};

    JUCE_DECLARE_NON_COPYABLE(HelperConnection)
};

} // namespace tondo::webview
