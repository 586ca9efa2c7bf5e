#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
// A host installs its own X error handler; a plain program has Xlib's default, which exits on the
// first error. Without a window manager (as under Xvfb) JUCE asks for properties that only a
// window manager defines, which is such an error; a host ignores it.
void ignoreXErrorsAsAHostWould()
{
    using Handler = int (*)(void*, void*);
    using SetHandler = Handler (*)(Handler);

    if (auto* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto setHandler = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler")))
            setHandler([](void*, void*) { return 0; });
}
} // namespace

// Editors are components with a timer and a web view: they need JUCE's GUI system and an X
// display.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    ignoreXErrorsAsAHostWould();
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
