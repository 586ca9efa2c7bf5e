#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// JUCE's VST3 hosting runs on the message thread, like a DAW's.
int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
