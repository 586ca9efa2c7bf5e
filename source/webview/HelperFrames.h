#pragma once

// The framing between the plug-in and the tondo-webview helper, shared by both sides (plain
// C++17, no JUCE, no GTK). A frame is one type byte, a 32-bit little-endian payload length and
// the payload. Numbers inside payloads are little-endian too. The stream is a socket, so a frame
// may arrive in pieces; FrameDecoder reassembles them.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace tondo::webview::frames
{

enum class Type : std::uint8_t
{
    // plug-in to helper
    addScript = 's',      // text: a script run at the start of every document, before its own
    setUserAgent = 'u',   // text
    navigate = 'n',       // text: URL
    runScript = 'j',      // text: JavaScript evaluated in the current document
    resourceAnswer = 'r', // u64 request id, u32 status, u32 MIME length, MIME, data

    // helper to plug-in
    windowReady = 'w',     // u64 X11 window id of the GtkPlug
    pageMessage = 'm',     // text the page passed to window.__JUCE__.postMessage
    resourceRequest = 'g', // u64 request id, path beginning with "/" (query kept)
    pageCommitted = 'c',   // empty: a new document replaced the old one
    pageLoaded = 'l',      // text: URL
    viewability = 'v',     // one byte: 1 when the page's window became viewable on screen, 0 when not
};

constexpr std::size_t headerSize = 5;

// Anything longer is a broken stream, not a message: the reader gives up on the peer.
constexpr std::uint32_t maxPayloadSize = 64u * 1024u * 1024u;

// Page messages longer than this are dropped: nothing the page protocol sends comes near it,
// and parsing it would hold up the message thread.
constexpr std::size_t maxPageMessageSize = 1024u * 1024u;

// The longest URL or resource path the helper passes on. A longer request is refused in the
// helper, a longer loaded URL is reported as empty.
constexpr std::size_t maxUrlSize = 64u * 1024u;

// Nothing the helper sends is longer than a page message (resource requests and loaded URLs are
// far shorter), so a longer frame from it is a broken stream.
constexpr std::uint32_t maxHelperFrameSize = static_cast<std::uint32_t>(maxPageMessageSize + maxUrlSize);

// Unhandled data held for the other side, on either side of the socket: frames that the plug-in
// has received but its message thread has not handled yet, frames that the helper has not
// written yet, and scripts that the helper has handed to the page but the page has not run yet.
// The page's real traffic is a few hundred bytes at a time. Each frame also counts a fixed
// overhead, so a flood of empty frames is bounded too. At the limit a page message or an event
// for the page is dropped and everything goes on; any other frame that does not fit ends the
// helper, as a broken stream does.
constexpr std::size_t maxQueuedBytes = 8u * 1024u * 1024u;
constexpr std::size_t queuedFrameOverhead = 256;

struct Frame
{
    Type type;
    std::string payload;
};

inline void appendU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
}

inline void appendU64(std::string& out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
}

inline std::uint32_t readU32(std::string_view in, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(in[at + static_cast<std::size_t>(i)]);
    return v;
}

inline std::uint64_t readU64(std::string_view in, std::size_t at)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(in[at + static_cast<std::size_t>(i)]);
    return v;
}

/** Appends one encoded frame to out. The payload must not exceed maxPayloadSize. */
inline void appendFrame(std::string& out, Type type, std::string_view payload)
{
    out.push_back(static_cast<char>(type));
    appendU32(out, static_cast<std::uint32_t>(payload.size()));
    out.append(payload.data(), payload.size());
}

/** The payload of a resourceAnswer frame. */
inline std::string makeResourceAnswer(std::uint64_t requestId, std::uint32_t status,
                                      std::string_view mimeType, std::string_view data)
{
    std::string p;
    p.reserve(16 + mimeType.size() + data.size());
    appendU64(p, requestId);
    appendU32(p, status);
    appendU32(p, static_cast<std::uint32_t>(mimeType.size()));
    p.append(mimeType.data(), mimeType.size());
    p.append(data.data(), data.size());
    return p;
}

struct ResourceAnswer
{
    std::uint64_t requestId;
    std::uint32_t status;
    std::string_view mimeType;
    std::string_view data;
};

inline std::optional<ResourceAnswer> parseResourceAnswer(std::string_view p)
{
    if (p.size() < 16)
        return std::nullopt;
    const auto mimeSize = readU32(p, 12);
    if (mimeSize > p.size() - 16)
        return std::nullopt;
    return ResourceAnswer{readU64(p, 0), readU32(p, 8), p.substr(16, mimeSize), p.substr(16 + mimeSize)};
}

/** The payload of a resourceRequest frame. */
inline std::string makeResourceRequest(std::uint64_t requestId, std::string_view path)
{
    std::string p;
    appendU64(p, requestId);
    p.append(path.data(), path.size());
    return p;
}

struct ResourceRequest
{
    std::uint64_t requestId;
    std::string_view path;
};

inline std::optional<ResourceRequest> parseResourceRequest(std::string_view p)
{
    if (p.size() < 8)
        return std::nullopt;
    return ResourceRequest{readU64(p, 0), p.substr(8)};
}

/** Reassembles frames from the bytes of a stream. */
class FrameDecoder
{
public:
    /** Frames longer than maxPayload break the stream. */
    explicit FrameDecoder(std::uint32_t maxPayload = maxPayloadSize) : maxPayloadLength(maxPayload) {}

    /** Adds received bytes. */
    void feed(const char* data, std::size_t size) { buffer.append(data, size); }

    /** The next complete frame, if there is one. After a frame longer than the decoder's limit
        the stream is marked broken and nothing more is returned. */
    std::optional<Frame> next()
    {
        if (broken || buffer.size() - readPos < headerSize)
            return std::nullopt;

        const auto length = readU32(buffer, readPos + 1);
        if (length > maxPayloadLength)
        {
            broken = true;
            return std::nullopt;
        }
        if (buffer.size() - readPos < headerSize + length)
            return std::nullopt;

        Frame f{static_cast<Type>(static_cast<std::uint8_t>(buffer[readPos])),
                buffer.substr(readPos + headerSize, length)};
        readPos += headerSize + length;

        // Drop consumed bytes now and then rather than on every frame.
        if (readPos > 65536 && readPos * 2 > buffer.size())
        {
            buffer.erase(0, readPos);
            readPos = 0;
        }
        return f;
    }

    bool isBroken() const { return broken; }

private:
    std::uint32_t maxPayloadLength;
    std::string buffer;
    std::size_t readPos = 0;
    bool broken = false;
};

} // namespace tondo::webview::frames
