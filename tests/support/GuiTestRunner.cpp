/*
 * Starts GoogleTest, and brings up JUCE's GUI system only when tests will actually run, for their
 * whole duration.
 */
#include "GuiTestRunner.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

namespace testsupport
{
int runTestsWithJuceGui(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
} // namespace testsupport
