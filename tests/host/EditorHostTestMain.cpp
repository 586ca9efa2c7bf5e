#include "HostedEditor.h"

#include <gtest/gtest.h>

// The plug-in's editor in our host: JUCE's GUI on an X display (CTest runs under xvfb-run), with
// X errors handled as a DAW handles them.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    hostededitor::ignoreXErrorsAsAHostWould();
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
