#include "GuiTestRunner.h"
#include "LivePage.h"

#include <cstdio>
#include <cstring>

namespace
{

// Stands in for a host in the orphan test: shows the test page, says which helper serves it, and
// waits to be killed.
int runAsStandInHost()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    webviewtest::LoggingProcessor processor;
    webviewtest::LivePage page(processor);
    page.load();

    if (!page.waitFor("ready").has_value() || webviewtest::LivePage::helpers().size() != 1)
        return 1;

    std::printf("helper %d\n", webviewtest::LivePage::helpers()[0]);
    std::fflush(stdout);

    for (;;)
        webviewtest::pumpFor(1000);
}
} // namespace

// Web views need JUCE's GUI system and an X display (the tests run under xvfb-run).
int main(int argc, char** argv)
{
    tondo::webview::setHelperExecutable(juce::File(TONDO_WEBVIEW_HELPER_PATH));
    webviewtest::installXErrorPrinter();

    if (argc > 1 && std::strcmp(argv[1], "--orphan-host") == 0)
        return runAsStandInHost();

    return testsupport::runTestsWithJuceGui(argc, argv);
}
