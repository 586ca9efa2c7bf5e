// A stand-in for the tondo-webview helper that floods the plug-in: it writes the frames that
// TONDO_FLOOD names to its socket (descriptor 3) as fast as the socket takes them, then leaves.
//   pageMessages: 64 page messages of almost 1 MB, each a call of the native function "report"
//   bigFrames:    4 loaded-page frames of 16 MB
//   manyFrames:   100 000 loaded-page frames of a short URL
//   brokenStream: the header of a frame longer than any a working helper sends, then it reads
//                 until the plug-in closes the socket, and leaves a moment later
// TONDO_FLOOD_COUNT, if set, replaces the number of frames (for measuring larger floods by hand).

#include "HelperFrames.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>
#include <unistd.h>

namespace frames = tondo::webview::frames;

namespace
{
bool writeAll(const std::string& bytes)
{
    for (std::size_t at = 0; at < bytes.size();)
    {
        const auto written = ::write(3, bytes.data() + at, bytes.size() - at);
        if (written <= 0)
            return false;
        at += static_cast<std::size_t>(written);
    }
    return true;
}

bool sendFrames(frames::Type type, const std::string& payload, int count)
{
    if (const char* countText = std::getenv("TONDO_FLOOD_COUNT"))
        count = std::atoi(countText);

    std::string frame;
    frames::appendFrame(frame, type, payload);
    for (int i = 0; i < count; ++i)
        if (!writeAll(frame))
            return false;
    return true;
}
} // namespace

int main()
{
    const char* mode = std::getenv("TONDO_FLOOD");
    if (mode == nullptr)
        return 2;

    if (std::strcmp(mode, "pageMessages") == 0)
    {
        const std::string head =
            R"({"eventId": "__juce__invoke", "payload": {"name": "report", "params": [")";
        const std::string tail = R"("], "resultId": 1}})";
        const auto padding = frames::maxPageMessageSize - head.size() - tail.size();
        sendFrames(frames::Type::pageMessage, head + std::string(padding, 'x') + tail, 64);
    }
    else if (std::strcmp(mode, "bigFrames") == 0)
        sendFrames(frames::Type::pageLoaded, "juce://juce.backend/" + std::string(16u << 20, 'x'), 4);
    else if (std::strcmp(mode, "manyFrames") == 0)
        sendFrames(frames::Type::pageLoaded, "juce://juce.backend/", 100000);
    else if (std::strcmp(mode, "brokenStream") == 0)
    {
        std::string header(1, static_cast<char>(frames::Type::pageLoaded));
        frames::appendU32(header, frames::maxHelperFrameSize + 1);
        writeAll(header);

        char byte = 0;
        while (::read(3, &byte, 1) > 0)
        {
        }
        const timespec moment{0, 300 * 1000 * 1000};
        ::nanosleep(&moment, nullptr);
    }
    else
        return 2;

    return 0;
}
