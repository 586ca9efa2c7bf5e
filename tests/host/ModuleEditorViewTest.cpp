// The module's editor view driven by a bare host through IPlugView alone: resizes that the host
// makes without asking checkSizeConstraint first, as Ardour does with its window's size.

#include "StackObject.h"
#include "Vst3Module.h"

#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <thread>

using namespace Steinberg;

namespace
{
constexpr int minWidth = 620, minHeight = 300, maxWidth = 1600, maxHeight = 774;
constexpr double ratio = 60.0 / 29.0;

// The host's side of the view: answers each size the view asks for with onSize, as hosts do,
// then records it.
class RecordingFrame final : public StackObject<IPlugFrame>
{
public:
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return kInvalidArgument;
        const auto result = view->onSize(newSize);
        const std::lock_guard<std::mutex> lock(mutex);
        asked = *newSize;
        return result;
    }

    std::optional<ViewRect> lastAsked()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return asked;
    }

    void forget()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        asked.reset();
    }

private:
    std::mutex mutex;
    std::optional<ViewRect> asked;
};

bool sameSize(const ViewRect& a, const ViewRect& b)
{
    return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight();
}

// The view asks the host for the size it has within a few seconds (it asks from its message
// thread, which may meanwhile also ask for sizes of its own: the last one asked is what counts).
bool hostIsAskedForTheViewsSize(RecordingFrame& frame, IPlugView& view)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline)
    {
        ViewRect size;
        const auto asked = frame.lastAsked();
        if (asked.has_value() && view.getSize(&size) == kResultTrue && sameSize(*asked, size))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
} // namespace

TEST(ModuleEditorView, aHostResizeEndsWithinTheEditorsLimitsAndRatioAndTheHostIsToldTheSize)
{
    Vst3Module module(TONDO_VST3_BUNDLE);
    ASSERT_TRUE(module.isLoaded()) << module.error();

    IPlugView* view = module.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    RecordingFrame frame;
    view->setFrame(&frame);
    ASSERT_EQ(view->canResize(), kResultTrue);

    struct Row
    {
        int width, height;
    };
    const Row rows[] = {{1, 1},       {5000, 5000}, {100000, 50}, {50, 100000}, {1500, 666},
                        {1900, 1006}, {700, 700},   {1080, 522},  {1, 1}};

    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message()
                     << "row " << (&row - rows) << ": the host's size " << row.width << " x " << row.height);
        frame.forget();
        ViewRect asked(0, 0, row.width, row.height);
        EXPECT_EQ(view->onSize(&asked), kResultTrue);

        ViewRect size;
        ASSERT_EQ(view->getSize(&size), kResultTrue);
        const auto width = size.getWidth(), height = size.getHeight();
        EXPECT_GE(width, minWidth);
        EXPECT_LE(width, maxWidth);
        EXPECT_GE(height, minHeight);
        EXPECT_LE(height, maxHeight);
        EXPECT_NEAR(static_cast<double>(width) / height / ratio, 1.0, 0.02) << width << " x " << height;

        // The view's own checkSizeConstraint agrees with what it took.
        ViewRect checked(0, 0, row.width, row.height);
        EXPECT_EQ(view->checkSizeConstraint(&checked), kResultTrue);
        EXPECT_TRUE(sameSize(checked, size)) << checked.getWidth() << " x " << checked.getHeight();

        if (!sameSize(asked, size))
        {
            EXPECT_TRUE(hostIsAskedForTheViewsSize(frame, *view))
                << "the host is not asked for the view's size";
        }
    }

    // A size within the limits and the ratio is taken as it is, without asking the host.
    frame.forget();
    ViewRect fitting(0, 0, 1200, 580);
    EXPECT_EQ(view->onSize(&fitting), kResultTrue);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_TRUE(sameSize(size, fitting)) << size.getWidth() << " x " << size.getHeight();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(frame.lastAsked().has_value());

    view->setFrame(nullptr);
    view->release();
}
