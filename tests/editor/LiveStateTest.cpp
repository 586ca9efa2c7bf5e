// The "liveState" event: the current program and the bloom profile's revision, sent to the page on
// every tick of the editor's 24 Hz timer.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

using namespace editortest;

namespace
{
// EditorTest gives each test its own processor. It is made before any OpenEditor local and
// outlives all of them.
class LiveState : public ::testing::Test, protected EditorTest
{
};

// Reads the current field of a getPresets answer as an int.
int program(const juce::var& presets)
{
    return static_cast<int>(presets["current"]);
}

TEST_F(LiveState, EveryTickSendsTheCurrentProgramAndTheBloomRevisionAndNothingElse)
{
    // The program is set before the editor opens, so every tick must report 4.
    processor.setCurrentProgram(4);
    OpenEditor open(processor);
    // Drops what the editor sent while opening, so only ticks are counted.
    open.page().events.clear();

    // About 12 ticks at 41 ms; a loaded machine may run fewer, never none.
    pumpFor(500);
    const auto states = open.page().take("liveState");
    EXPECT_GE(states.size(), 4u) << "the timer hardly ran";
    // The limit of 14 leaves two ticks of slack above the 12 that 500 ms holds at 24 Hz.
    EXPECT_LE(states.size(), 14u) << "more than 24 a second";

    for (const auto& state : states)
    {
        ASSERT_TRUE(state.isObject());
        const auto& properties = state.getDynamicObject()->getProperties();
        // Exactly two properties, in this order, so the page gets nothing beyond program and
        // bloomRevision.
        ASSERT_EQ(properties.size(), 2);
        EXPECT_EQ(properties.getName(0).toString(), "program");
        EXPECT_EQ(properties.getName(1).toString(), "bloomRevision");
        EXPECT_TRUE(state["program"].isInt());
        EXPECT_EQ(static_cast<int>(state["program"]), 4);
        EXPECT_TRUE(state["bloomRevision"].isInt());
        // Each tick must carry the processor's current revision.
        EXPECT_EQ(static_cast<int>(state["bloomRevision"]), processor.getBloomProfileRevision());
    }
}

// What the page sees of a replaced profile when the program stays the same: only the revision
// tells it to read the profile again.
TEST_F(LiveState, TheBloomRevisionOfTheNextTickMovesWheneverTheProfileIsReplaced)
{
    processor.setCurrentProgram(6);
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    OpenEditor open(processor);

    // Clears the events and waits up to 2000 ms for a tick. It returns the revision of the latest
    // tick, or nothing if no tick came.
    const auto nextRevision = [&open]
    {
        open.page().events.clear();
        std::optional<int> revision;
        pumpUntil(
            [&]
            {
                const auto states = open.page().take("liveState");
                if (!states.empty())
                    revision = static_cast<int>(states.back()["bloomRevision"]);
                return revision.has_value();
            },
            2000);
        return revision;
    };

    // Each case replaces the profile while program 6 stays current. The host cases run on their
    // own thread, which is joined before any tick is pumped.
    const struct
    {
        const char* what;
        std::function<void()> replace;
    } cases[] = {
        {"the page's stroke",
         [&] {
             open.call("setBloomProfile", {juce::var(juce::Array<juce::var>{0.9, 0.1})});
         }},
        {"the current program chosen again on the page", [&] { open.call("setPreset", {6}); }},
        {"the current program chosen again by the host",
         [&] { std::thread([&] { processor.setCurrentProgram(6); }).join(); }},
        {"a state restored by the host",
         [&] {
             // saved was taken with program 6 current, so restoring it leaves the program
             // unchanged.
             std::thread([&] { processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize())); })
                 .join();
         }},
        {"a profile set from elsewhere", [&] { processor.setBloomProfile(juce::Array<juce::var>{0.5}); }},
    };

    // before is read from a fresh tick just ahead of the replacement, so any difference in after
    // comes from that replacement alone.
    for (const auto& c : cases)
    {
        const auto before = nextRevision();
        ASSERT_TRUE(before.has_value()) << c.what << ": no tick";
        c.replace();
        const auto after = nextRevision();
        ASSERT_TRUE(after.has_value()) << c.what << ": no tick";
        EXPECT_NE(*after, *before) << c.what;
        EXPECT_EQ(*after, processor.getBloomProfileRevision()) << c.what;
        // getPresets confirms that program 6 is still current, so only the revision could tell the
        // page of the change.
        EXPECT_EQ(program(open.call("getPresets")), 6) << c.what << ": the program stayed";
    }

    // Ticks while nothing is replaced carry the same revision.
    const auto quiet = nextRevision();
    // Several ticks pass with nothing replaced, and the next tick must still carry the quiet
    // revision.
    pumpFor(150);
    EXPECT_EQ(nextRevision(), quiet);
}

TEST_F(LiveState, AProgramChosenByTheHostReachesThePageWithTheNextTick)
{
    OpenEditor open(processor);

    // The host chooses programs on its own threads.
    std::thread host([this] { processor.setCurrentProgram(7); });
    // The thread is joined first, so the program is already 7 before any tick is pumped.
    host.join();
    open.page().events.clear();

    // The first tick after the change is awaited and discarded. The check below is on the first
    // liveState seen after it, which must already carry program 7.
    ASSERT_TRUE(pumpUntil([&open] { return !open.page().take("liveState").empty(); }, 2000));
    open.page().events.clear();
    ASSERT_TRUE(pumpUntil(
        [&open]
        {
            for (const auto& e : open.page().events)
                if (e.id == "liveState")
                    return static_cast<int>(e.payload["program"]) == 7;
            return false;
        },
        2000));
}

TEST_F(LiveState, AnEditorThatIsNotShowingSendsNoEvents)
{
    OpenEditor open(processor);
    // The editor is hidden but not deleted. For 200 ms after this it must send no liveState at
    // all.
    open.editor().setVisible(false);
    open.page().events.clear();

    pumpFor(200);
    EXPECT_TRUE(open.page().take("liveState").empty());
}

} // namespace
