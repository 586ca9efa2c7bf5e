// The built module's editor view outliving the plug-in: a host that deletes the plug-in (terminate
// and release of the component and the controller) while the editor is attached to its window,
// and removes and releases the view on a later turn of its event loop, or at once. The editor
// keeps ticking and the view's removal deletes it: neither may touch a processor that is gone.
// Run under AddressSanitizer too (a build with -DTONDO_SANITIZER=address).

#include "Vst3Module.h"
#include "Vst3View.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(ModuleReleaseOrder, theHostMayReleaseThePluginBeforeItsAttachedEditorInEveryOrder)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display";

    struct Row
    {
        const char* name;
        int attachedMs;       // how long the view is attached before the host releases the plug-in
        bool turnBeforeClose; // the loop turns between the release and the closing of the view
        bool callsRemoved;    // the host calls removed() before it releases the view
    };
    const Row rows[] = {
        {"released while attached, the editor ticking on", 1500, true, true},
        {"released 30 ms after attached, while the page loads", 30, true, true},
        {"removed and released at once after the release", 1500, false, true},
        {"released at once after attached, removed at once", 0, false, true},
        {"the view released without removed()", 1500, true, false},
    };

    // One connection for all rows, as a host keeps its own: a server whose last client has gone
    // resets and may refuse the next one for a moment.
    HostDisplay host;
    ASSERT_TRUE(host.isOpen());

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Vst3Module module(TONDO_VST3_BUNDLE);
        ASSERT_TRUE(module.isLoaded()) << module.error();

        HostRunLoop loop;
        const auto window = host.create();
        auto* view = attachView(*module.controller, loop, window);
        ASSERT_NE(view, nullptr);
        loop.turnFor(row.attachedMs);

        module.releaseInstance();
        if (row.turnBeforeClose)
            loop.turnFor(500); // about a dozen ticks of the editor's timer

        Steinberg::ViewRect size{};
        EXPECT_EQ(view->getSize(&size), Steinberg::kResultTrue) << "the view still answers";
        EXPECT_GT(size.getWidth(), 0);

        if (row.callsRemoved)
        {
            EXPECT_EQ(view->removed(), Steinberg::kResultOk);
        }
        EXPECT_EQ(view->release(), 0u) << "the host held the last reference";
        loop.turnFor(200);
        EXPECT_FALSE(loop.hasHandlers()) << "nothing of the plug-in is left on the host's loop";
        host.destroy(window);
    }
}
