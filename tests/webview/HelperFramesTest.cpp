// The framing of the helper's socket.

#include "HelperFrames.h"

#include <gtest/gtest.h>

namespace frames = tondo::webview::frames;

namespace
{
// The stream holds three frames, one of them 100000 bytes long, and is fed to a new decoder in
// pieces of 1, 3 and 4096 bytes and then all at once, so frame headers and payloads arrive split
// across feeds.
TEST(HelperFrames, FramesSurviveArrivingInAnyPieces)
{
    std::string stream;
    frames::appendFrame(stream, frames::Type::navigate, "juce://juce.backend/");
    frames::appendFrame(stream, frames::Type::pageCommitted, "");
    frames::appendFrame(stream, frames::Type::runScript, std::string(100000, 'x'));

    // A piece of stream.size() gives the whole stream in one feed; the last piece of each loop is
    // cut short by the min() below.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}, stream.size()})
    {
        frames::FrameDecoder decoder;
        std::vector<frames::Frame> received;
        for (std::size_t at = 0; at < stream.size(); at += piece)
        {
            decoder.feed(stream.data() + at, std::min(piece, stream.size() - at));
            // Draining after every feed: next() yields a frame only once all its bytes are in, so
            // a partly fed frame leaves the loop empty-handed until a later piece completes it.
            while (auto f = decoder.next())
                received.push_back(std::move(*f));
        }

        ASSERT_EQ(received.size(), 3u) << "pieces of " << piece;
        EXPECT_EQ(received[0].type, frames::Type::navigate);
        EXPECT_EQ(received[0].payload, "juce://juce.backend/");
        EXPECT_EQ(received[1].type, frames::Type::pageCommitted);
        EXPECT_TRUE(received[1].payload.empty());
        EXPECT_EQ(received[2].payload.size(), 100000u);
        EXPECT_FALSE(decoder.isBroken());
    }
}

// A header that announces a payload one byte above maxPayloadSize must mark the decoder broken;
// even with bytes after it, no frame comes out.
TEST(HelperFrames, AnOversizedLengthBreaksTheStreamInsteadOfWaitingForever)
{
    std::string stream;
    stream.push_back(static_cast<char>(frames::Type::pageMessage));
    frames::appendU32(stream, frames::maxPayloadSize + 1);
    stream += "more";

    frames::FrameDecoder decoder;
    decoder.feed(stream.data(), stream.size());
    EXPECT_FALSE(decoder.next().has_value());
    EXPECT_TRUE(decoder.isBroken());
}

TEST(HelperFrames, ResourceAnswersAndRequestsRoundTripAndTruncatedOnesAreRejected)
{
    // The length is given so the string keeps its leading NUL byte, and the 0xff byte checks that
    // payload data is carried as raw bytes.
    const std::string data("\0binary\xff", 8);
    const auto answer = frames::makeResourceAnswer(0x0102030405060708ull, 200, "text/javascript", data);
    const auto parsed = frames::parseResourceAnswer(answer);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->requestId, 0x0102030405060708ull);
    EXPECT_EQ(parsed->status, 200u);
    EXPECT_EQ(parsed->mimeType, "text/javascript");
    EXPECT_EQ(parsed->data, data);

    // Cut to 15 bytes, the answer must be refused rather than read past its end.
    EXPECT_FALSE(frames::parseResourceAnswer(answer.substr(0, 15)).has_value());
    auto lying = answer;
    lying[12] = '\x7f'; // a MIME length beyond the payload
    EXPECT_FALSE(frames::parseResourceAnswer(lying).has_value());

    const auto requestPayload = frames::makeResourceRequest(42, "/a/../b?c=d/e");
    const auto request = frames::parseResourceRequest(requestPayload);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->requestId, 42u);
    EXPECT_EQ(request->path, "/a/../b?c=d/e");
    // A payload too short to hold a request id is refused.
    EXPECT_FALSE(frames::parseResourceRequest("short").has_value());
}
} // namespace
