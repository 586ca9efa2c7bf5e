// The "liveState" event: the current program, sent to the page on every tick of the editor's
// 24 Hz timer.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace editortest;

namespace
{
class LiveState : public ::testing::Test, protected EditorTest
{
};

TEST_F(LiveState, EveryTickSendsTheCurrentProgramAndNothingElse)
{
    processor.setCurrentProgram(4);
    OpenEditor open(processor);
    open.page().events.clear();

    // About 12 ticks at 41 ms; a loaded machine may run fewer, never none.
    pumpFor(500);
    const auto states = open.page().take("liveState");
    EXPECT_GE(states.size(), 4u) << "the timer hardly ran";
    EXPECT_LE(states.size(), 14u) << "more than 24 a second";

    for (const auto& state : states)
    {
        ASSERT_TRUE(state.isObject());
        ASSERT_EQ(state.getDynamicObject()->getProperties().size(), 1);
        EXPECT_TRUE(state["program"].isInt());
        EXPECT_EQ(static_cast<int>(state["program"]), 4);
    }
}

TEST_F(LiveState, AProgramChosenByTheHostReachesThePageWithTheNextTick)
{
    OpenEditor open(processor);

    // The host chooses programs on its own threads.
    std::thread host([this] { processor.setCurrentProgram(7); });
    host.join();
    open.page().events.clear();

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
    open.editor().setVisible(false);
    open.page().events.clear();

    pumpFor(200);
    EXPECT_TRUE(open.page().take("liveState").empty());
}

} // namespace
