#include "HelperConnection.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tondo::webview
{
namespace
{
// The helper sees its end of the socket as this descriptor.
constexpr int helperSocketFd = 3;

// Beyond this much unsent data the helper is not reading: a page engine that is stuck. Resource
// answers are the largest frames the helper gets (the page's files, tens of kilobytes each).
constexpr std::size_t maxOutgoingBytes = 32u * 1024u * 1024u;

// How long destruction waits for the helper to leave on its own before killing it.
constexpr int exitGraceMs = 100;

// How often the connection's thread looks for the exit of a helper whose connection has closed:
// at first soon, then less often.
constexpr int firstReapPauseMs = 5;
constexpr int lastReapPauseMs = 500;

void closeQuietly(int fd)
{
    if (fd >= 0)
        ::close(fd);
}
} // namespace

std::unique_ptr<HelperConnection> HelperConnection::start(const juce::File& executable, Listener& listener)
{
    if (!executable.existsAsFile())
        return nullptr;

    int sockets[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return nullptr;

    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0)
    {
        closeQuietly(sockets[0]);
        closeQuietly(sockets[1]);
        return nullptr;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], helperSocketFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, helperSocketFd + 1);

    // The host may block or ignore signals on the spawning thread; the helper starts clean.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals, allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const auto path = executable.getFullPathName().toStdString();
    const auto parent = std::to_string(::getpid());
    std::vector<char*> argv{const_cast<char*>(path.c_str()), const_cast<char*>("--parent-pid"),
                            const_cast<char*>(parent.c_str()), nullptr};

    pid_t pid = 0;
    const auto spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);

    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeQuietly(sockets[1]);

    if (spawned != 0)
    {
        closeQuietly(sockets[0]);
        closeQuietly(wake);
        return nullptr;
    }

    ::fcntl(sockets[0], F_SETFL, ::fcntl(sockets[0], F_GETFL) | O_NONBLOCK);

    std::unique_ptr<HelperConnection> connection(new HelperConnection(pid, sockets[0], wake, listener));
    connection->startThread();
    return connection;
}

HelperConnection::HelperConnection(pid_t pid, int socketFdIn, int wakeFdIn, Listener& listenerIn)
    : juce::Thread("tondo web view"), processId(pid), socketFd(socketFdIn), wakeFd(wakeFdIn),
      listener(listenerIn)
{
}

HelperConnection::~HelperConnection()
{
    signalThreadShouldExit();
    wake();
    stopThread(-1);

    // End-of-file on its socket is the helper's signal to leave.
    ::shutdown(socketFd, SHUT_RDWR);
    closeQuietly(socketFd);
    closeQuietly(wakeFd);

    for (int waited = 0; waited < exitGraceMs && !reaped; waited += 5)
    {
        reapIfExited();
        if (!reaped)
            juce::Thread::sleep(5);
    }

    if (!reaped.exchange(true))
    {
        // The thread has stopped: nobody else reaps now.
        ::kill(processId, SIGKILL);
        int status = 0;
        while (::waitpid(processId, &status, 0) < 0 && errno == EINTR)
        {
        }
    }
}

void HelperConnection::reapIfExited()
{
    const std::lock_guard<std::mutex> lock(reapLock);
    if (reaped)
        return;

    int status = 0;
    const auto result = ::waitpid(processId, &status, WNOHANG);

    // ECHILD: someone else reaped it (a host that ignores SIGCHLD reaps automatically).
    if (result == processId || (result < 0 && errno == ECHILD))
        reaped = true;
}

void HelperConnection::send(frames::Type type, std::string_view payload)
{
    if (payload.size() > frames::maxPayloadSize)
        return;

    bool overflowing = false;
    {
        std::lock_guard<std::mutex> lock(outgoingLock);
        if (!acceptsFrames)
            return;

        if (outgoing.size() + payload.size() > maxOutgoingBytes)
        {
            // Nothing queued will ever be read: let the memory go now, not when the owner goes.
            overflowing = true;
            acceptsFrames = false;
            std::string().swap(outgoing);
        }
        else
            frames::appendFrame(outgoing, type, payload);
    }

    if (overflowing)
    {
        // The helper has stopped reading; killing it ends the connection, and the owner shows
        // the empty component instead of a frozen page.
        killUnlessReaped();
        return;
    }

    wake();
}

void HelperConnection::killUnlessReaped()
{
    const std::lock_guard<std::mutex> lock(reapLock);
    if (!reaped)
        ::kill(processId, SIGKILL);
}

void HelperConnection::releaseQueues()
{
    {
        std::lock_guard<std::mutex> lock(outgoingLock);
        acceptsFrames = false;
        std::string().swap(outgoing);
    }
    std::string().swap(writing);
    writingOffset = 0;
}

// A helper whose connection has closed has exited or is about to (it has end-of-file on its
// socket); until it is reaped it stays a zombie. Polled rather than waited for with SIGCHLD: the
// host's signal handlers and its other children are its own. A helper that does not leave (one
// that is stopped) is looked at less and less often, until the owner kills it.
void HelperConnection::reapOnceGone()
{
    for (int pauseMs = firstReapPauseMs; !threadShouldExit();
         pauseMs = std::min(2 * pauseMs, lastReapPauseMs))
    {
        reapIfExited();
        if (reaped)
            return;
        wait(pauseMs);
    }
}

void HelperConnection::wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof(one));
}

void HelperConnection::run()
{
    bool open = true;

    while (open && !threadShouldExit())
    {
        bool wantsToWrite = writingOffset < writing.size();
        if (!wantsToWrite)
        {
            std::lock_guard<std::mutex> lock(outgoingLock);
            wantsToWrite = !outgoing.empty();
        }

        pollfd fds[2] = {{socketFd, static_cast<short>(POLLIN | (wantsToWrite ? POLLOUT : 0)), 0},
                         {wakeFd, POLLIN, 0}};

        if (::poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }

        if ((fds[1].revents & POLLIN) != 0)
        {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto drained = ::read(wakeFd, &count, sizeof(count));
        }

        if (threadShouldExit())
            return;

        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            open = readAvailable();

        if (open && (fds[0].revents & POLLOUT) != 0)
            open = writePending();
    }

    if (threadShouldExit())
        return;

    // A helper whose stream broke is still running: end-of-file tells it to leave.
    ::shutdown(socketFd, SHUT_RDWR);
    releaseQueues();
    listener.connectionClosed();
    reapOnceGone();
}

bool HelperConnection::readAvailable()
{
    char buffer[65536];

    for (;;)
    {
        const auto got = ::read(socketFd, buffer, sizeof(buffer));

        if (got > 0)
        {
            decoder.feed(buffer, static_cast<std::size_t>(got));
            while (auto frame = decoder.next())
                if (!listener.frameReceived(std::move(*frame)))
                    return false;

            if (decoder.isBroken())
                return false;
            continue;
        }

        if (got == 0)
            return false;

        if (errno == EINTR)
            continue;

        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

bool HelperConnection::writePending()
{
    if (writingOffset >= writing.size())
    {
        std::lock_guard<std::mutex> lock(outgoingLock);
        writing.clear();
        writingOffset = 0;
        std::swap(writing, outgoing);
    }

    while (writingOffset < writing.size())
    {
        const auto sent =
            ::send(socketFd, writing.data() + writingOffset, writing.size() - writingOffset, MSG_NOSIGNAL);

        if (sent > 0)
        {
            writingOffset += static_cast<std::size_t>(sent);
            continue;
        }

        if (sent < 0 && errno == EINTR)
            continue;

        return sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

    return true;
}

} // namespace tondo::webview
