#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

inline constexpr int numBloomBands = 16;

// A bloom profile: one gain per band, band 0 the lowest, each 0..1 (1 leaves the band unchanged).
using BloomProfile = std::array<float, numBloomBands>;

// The clamp every writer applies before it publishes. A value that is not a number becomes 0,
// like a saved token that does not start with a number: a NaN gain would otherwise pass every
// comparison, reach the bloom stage and silence the reverb for good. Gains that arrive as doubles
// (from the page) are clamped before they are narrowed to float: converting a double beyond
// float's range to a float is undefined.
template <typename Gain> Gain clampBloomGain(Gain gain) noexcept
{
    if (std::isnan(gain))
        return Gain(0);
    if (gain < Gain(0))
        return Gain(0);
    if (gain > Gain(1))
        return Gain(1);
    return gain;
}

// Carries the bloom profile from the threads that change it (editor, programs, state restore) to
// the audio thread, through two rows and the index of the active one. It owns neither: both stay
// members of the processor, which lends them to this object for its whole life.
//
// Why two rows are not enough on their own: a writer targets the row that the audio thread read
// two publications ago, and that row may still be in the middle of being read; two writers on
// different threads may also target the same row. So writers take turns (a mutex that the audio
// thread never touches), and the audio thread announces the row it reads; a writer whose target
// row is announced waits for the reader to finish. The reader checks, after announcing, that the
// row is still active: if a publication slipped in between, it tries again, and after a few
// failed tries it reads nothing this block, keeping the profile it already has. So the audio
// thread never waits, locks or allocates, and every row it reads is one complete publication.
class BloomHandOver
{
public:
    BloomHandOver(std::array<BloomProfile, 2>& rowsToUse, std::atomic<int>& activeRowToUse) noexcept
        : rows(rowsToUse), activeRow(activeRowToUse)
    {
    }

    // Publishes gains that the caller has already clamped: fills the inactive row, then makes it
    // the active one. Not for the audio thread: it may wait for other writers and for a reader.
    void publish(const BloomProfile& gains)
    {
        const std::lock_guard<std::mutex> lock(writerMutex);
        publishWhileLocked(gains);
    }

    // Copies the active profile, lets change() edit the copy, and publishes the result, with no
    // other publication in between. Not for the audio thread.
    template <typename Change> void update(Change&& change)
    {
        const std::lock_guard<std::mutex> lock(writerMutex);
        BloomProfile profile = rows[static_cast<size_t>(activeRow.load())];
        change(profile);
        publishWhileLocked(profile);
    }

    // How many publications there have been (wrapping around): a reader that saw one count and
    // later sees another knows the profile was replaced in between, even by equal values.
    unsigned int publicationCount() const noexcept { return publications.load(); }

    // A copy of the active profile for readers that are not the audio thread.
    BloomProfile snapshot() const
    {
        const std::lock_guard<std::mutex> lock(writerMutex);
        return rows[static_cast<size_t>(activeRow.load())];
    }

    // Audio thread only (one reader at a time): calls use(const float* gains) with the active
    // profile, which no writer touches until use() returns. Returns false, without calling use(),
    // when publications kept arriving through every try; the caller then keeps its last profile.
    template <typename Use> bool readOnAudioThread(Use&& use) noexcept
    {
        for (int attempt = 0; attempt < maxReadAttempts; ++attempt)
        {
            const int row = activeRow.load();
            readerRow.store(row);

            if (activeRow.load() == row)
            {
                use(static_cast<const float*>(rows[static_cast<size_t>(row)].data()));
                readerRow.store(noRow);
                return true;
            }
        }

        readerRow.store(noRow);
        return false;
    }

private:
    void publishWhileLocked(const BloomProfile& gains)
    {
        // Only writers change the index, and they hold the mutex, so it cannot move under us.
        const int target = 1 - activeRow.load();

        while (readerRow.load() == target)
            std::this_thread::yield();

        rows[static_cast<size_t>(target)] = gains;
        activeRow.store(target);
        // Counted after the switch: whoever sees the new count and then reads finds the new row.
        publications.fetch_add(1);
    }

    static constexpr int noRow = -1;
    static constexpr int maxReadAttempts = 4;

    std::array<BloomProfile, 2>& rows;
    std::atomic<int>& activeRow;
    std::atomic<int> readerRow{noRow};
    std::atomic<unsigned int> publications{0};
    mutable std::mutex writerMutex;
};
