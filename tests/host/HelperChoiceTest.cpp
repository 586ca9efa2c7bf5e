// Which helper program the shipped module's editor starts: the one beside the module, whatever
// the environment of the host names.

#include "HostedEditor.h"
#include "HostedInstance.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace hostededitor;

namespace
{
TEST(HelperChoice, TheEnvironmentCannotMakeTheModuleRunAnotherHelper)
{
    const auto bundle = juce::File(TONDO_VST3_BUNDLE);
    const auto besideTheModule = bundle.getChildFile("Contents/x86_64-linux/tondo-webview");
    ASSERT_TRUE(besideTheModule.existsAsFile());

    // A working helper elsewhere, so the only difference is where it lies.
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    const auto planted = folder.getFile().getChildFile("tondo-webview");
    ASSERT_TRUE(besideTheModule.copyFileTo(planted));
    ASSERT_TRUE(planted.setExecutePermission(true));
    ::setenv("TONDO_WEBVIEW_HELPER", planted.getFullPathName().toRawUTF8(), 1);

    {
        const auto instance = hosttest::loadBundle(bundle);
        ASSERT_NE(instance, nullptr);
        EditorWindow window(*instance);
        ASSERT_TRUE(window.isOpen());
        ASSERT_TRUE(pumpUntil([] { return childProcessesNamed("tondo-webview").size() == 1; }, 10000));

        const auto pid = childProcessesNamed("tondo-webview").front();
        EXPECT_EQ(juce::File("/proc/" + juce::String(pid) + "/exe").getLinkedTarget().getFullPathName(),
                  besideTheModule.getFullPathName());
    }

    ::unsetenv("TONDO_WEBVIEW_HELPER");
    EXPECT_TRUE(pumpUntil([] { return childProcessesNamed("tondo-webview").empty(); }, 10000));
    EXPECT_TRUE(folder.getFile().deleteRecursively());
}
} // namespace
