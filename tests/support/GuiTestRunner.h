#pragma once

namespace testsupport
{
/** Runs the GoogleTest tests under JUCE's GUI system (windows need an X display: CTest runs under
    xvfb-run). Listing the tests, as CTest's discovery does, starts no GUI. */
int runTestsWithJuceGui(int argc, char** argv);
} // namespace testsupport
