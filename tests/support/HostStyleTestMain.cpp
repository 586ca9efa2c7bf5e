#include "GuiTestRunner.h"
#include "XErrorHandlers.h"

// Editors are components with a timer and a web view: they need JUCE's GUI system and an X
// display, with X errors handled as a DAW handles them.
int main(int argc, char** argv)
{
    testsupport::ignoreXErrorsAsAHostWould();
    return testsupport::runTestsWithJuceGui(argc, argv);
}
