// Which helper program a web view starts: the one beside the module, or the one a caller named
// with setHelperExecutable, and never one named by the environment.

#include "HelperProgramTest.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
class HelperLocation : public webviewtest::HelperProgramTest
{
protected:
    void TearDown() override
    {
        ::unsetenv("TONDO_WEBVIEW_HELPER");
        HelperProgramTest::TearDown();
    }

    // This test program is the module the web view library is linked into.
    const juce::File besideTheModule =
        juce::File::getSpecialLocation(juce::File::currentExecutableFile).getSiblingFile("tondo-webview");
};

TEST_F(HelperLocation, TheEnvironmentCannotNameTheHelperProgram)
{
    const auto planted =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("planted-helper");
    ::setenv("TONDO_WEBVIEW_HELPER", planted.getFullPathName().toRawUTF8(), 1);

    tondo::webview::setHelperExecutable({});
    EXPECT_EQ(tondo::webview::getHelperExecutable(), besideTheModule);

    // A caller's choice still counts, and clearing it goes back to the module's sibling.
    const juce::File chosen("/opt/elsewhere/tondo-webview");
    tondo::webview::setHelperExecutable(chosen);
    EXPECT_EQ(tondo::webview::getHelperExecutable(), chosen);
    tondo::webview::setHelperExecutable({});
    EXPECT_EQ(tondo::webview::getHelperExecutable(), besideTheModule);
}
} // namespace
