#include "BloomHandOver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Every publication fills all 16 bands with one token that names its writer and its sequence
// number, so a torn read shows up as bands that disagree. Tokens stay below 2^24 and are exact
// as floats.
float token(int writer, int sequence)
{
    return static_cast<float>(writer * 1000000 + sequence);
}

int writerOf(float value)
{
    return static_cast<int>(value) / 1000000;
}

int sequenceOf(float value)
{
    return static_cast<int>(value) % 1000000;
}

bool allBandsEqual(const float* gains)
{
    for (int band = 1; band < numBloomBands; ++band)
        if (gains[band] != gains[0])
            return false;
    return true;
}

struct Store
{
    std::array<BloomProfile, 2> rows{};
    std::atomic<int> active{0};
    BloomHandOver handOver{rows, active};
};

constexpr int publicationsPerWriter = 20000;
} // namespace

TEST(BloomHandOverStress, concurrentWritersAndReadersOnlyEverSeeCompletePublications)
{
    Store store;
    store.handOver.publish(BloomProfile{}); // token 0: writer 0, sequence 0

    std::atomic<bool> writersDone{false};
    std::atomic<int> tornReads{0};
    std::atomic<int> backwardReads{0};
    std::atomic<long> audioReads{0};
    std::atomic<long> skippedAudioReads{0};

    // Writers start only once the audio thread is reading, so the two always overlap, however
    // busy the machine is.
    std::atomic<bool> audioStarted{false};
    const auto waitForAudio = [&]
    {
        while (!audioStarted.load())
            std::this_thread::yield();
    };

    // Writer 1 publishes whole profiles (presets, restores); writer 2 edits the active copy
    // (the page's partial arrays). Both run on their own threads, as host and message threads do.
    std::thread writer1(
        [&]
        {
            waitForAudio();
            for (int sequence = 1; sequence <= publicationsPerWriter; ++sequence)
            {
                BloomProfile profile;
                profile.fill(token(1, sequence));
                store.handOver.publish(profile);
            }
        });
    std::thread writer2(
        [&]
        {
            waitForAudio();
            for (int sequence = 1; sequence <= publicationsPerWriter; ++sequence)
                store.handOver.update([sequence](BloomProfile& profile)
                                      { profile.fill(token(2, sequence)); });
        });

    // The audio thread: once per "block", the active profile. Per writer, the sequence it sees
    // never goes back.
    std::thread audio(
        [&]
        {
            int lastSeen[3] = {0, 0, 0};
            while (!writersDone.load() || audioReads.load() == 0)
            {
                const bool read = store.handOver.readOnAudioThread(
                    [&](const float* gains)
                    {
                        if (!allBandsEqual(gains))
                            ++tornReads;
                        const int writer = writerOf(gains[0]);
                        const int sequence = sequenceOf(gains[0]);
                        if (sequence < lastSeen[writer])
                            ++backwardReads;
                        lastSeen[writer] = sequence;
                    });
                ++(read ? audioReads : skippedAudioReads);
                audioStarted.store(true);
            }
        });

    // The message thread and the host's save: whole copies.
    std::thread snapshots(
        [&]
        {
            while (!writersDone.load())
            {
                const BloomProfile profile = store.handOver.snapshot();
                if (!allBandsEqual(profile.data()))
                    ++tornReads;
            }
        });

    writer1.join();
    writer2.join();
    writersDone.store(true);
    audio.join();
    snapshots.join();

    EXPECT_EQ(tornReads.load(), 0);
    EXPECT_EQ(backwardReads.load(), 0);
    EXPECT_GT(audioReads.load(), 0);
    EXPECT_EQ(store.active.load() & ~1, 0) << "the index is always 0 or 1";
}

TEST(BloomHandOverStress, theLastPublicationIsWhatTheAudioThreadReadsNext)
{
    Store store;
    std::thread writer(
        [&]
        {
            for (int sequence = 1; sequence <= publicationsPerWriter / 4; ++sequence)
            {
                BloomProfile profile;
                profile.fill(token(1, sequence));
                store.handOver.publish(profile);
            }
        });

    std::atomic<bool> writerDone{false};
    std::thread audio(
        [&]
        {
            while (!writerDone.load())
                store.handOver.readOnAudioThread([](const float*) {});
        });

    writer.join();
    writerDone.store(true);
    audio.join();

    float seen = -1.0f;
    EXPECT_TRUE(store.handOver.readOnAudioThread([&](const float* gains) { seen = gains[0]; }));
    EXPECT_EQ(seen, token(1, publicationsPerWriter / 4));
    EXPECT_EQ(store.handOver.snapshot()[15], token(1, publicationsPerWriter / 4));
}

TEST(BloomHandOver, publicationsAlternateRowsAndLeaveTheActiveRowUntouched)
{
    Store store;
    store.rows[0].fill(1.0f);
    store.rows[1].fill(1.0f);

    BloomProfile half;
    half.fill(0.5f);
    store.handOver.publish(half);
    EXPECT_EQ(store.active.load(), 1);
    EXPECT_EQ(store.rows[1], half);
    EXPECT_EQ(store.rows[0][0], 1.0f);

    store.handOver.update([](BloomProfile& profile) { profile[0] = 0.25f; });
    EXPECT_EQ(store.active.load(), 0);
    EXPECT_EQ(store.rows[0][0], 0.25f);
    EXPECT_EQ(store.rows[0][1], 0.5f);
    EXPECT_EQ(store.rows[1], half);
}

TEST(BloomHandOver, theClampLimitsToZeroToOneAndTurnsNotANumberIntoZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, float> rows[] = {
        {-0.5f, 0.0f}, {0.0f, 0.0f}, {0.3f, 0.3f}, {1.0f, 1.0f},
        {1.7f, 1.0f},  {inf, 1.0f},  {-inf, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& [input, expected] : rows)
        EXPECT_EQ(clampBloomGain(input), expected) << input;
}
