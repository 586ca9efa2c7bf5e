// The editor's window: its size rules, the web view that always covers it, its background and
// the page it opens.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace
{
class EditorWindow : public ::testing::Test, protected EditorTest
{
};

void expectWebViewCoversEditor(OpenEditor& open, const juce::String& when)
{
    auto* view = open.webView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getBounds(), open.editor().getLocalBounds()) << when;
}

TEST_F(EditorWindow, ANewEditorIs1080By522WithItsWebViewCoveringIt)
{
    OpenEditor open(processor);

    EXPECT_EQ(open.editor().getWidth(), 1080);
    EXPECT_EQ(open.editor().getHeight(), 522);
    EXPECT_EQ(processor.getActiveEditor(), &open.editor());

    auto* view = open.webView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->isShowing());
    expectWebViewCoversEditor(open, "when opened");
}

TEST_F(EditorWindow, TheHostMayResizeItWithinTheLimitsAtThePanelsProportions)
{
    OpenEditor open(processor);
    auto& editor = open.editor();

    EXPECT_TRUE(editor.isResizable());
    EXPECT_NE(editor.resizableCorner, nullptr) << "no corner resizer";

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_EQ(constrainer->getMinimumWidth(), 620);
    EXPECT_EQ(constrainer->getMinimumHeight(), 300);
    EXPECT_EQ(constrainer->getMaximumWidth(), 1600);
    EXPECT_EQ(constrainer->getMaximumHeight(), 774);
    EXPECT_DOUBLE_EQ(constrainer->getFixedAspectRatio(), 2.0689655172413794);
}

TEST_F(EditorWindow, AfterEveryResizeTheWebViewCoversTheEditorExactly)
{
    OpenEditor open(processor);
    auto& editor = open.editor();

    // Sizes a host or the corner resizer may ask for; the constrainer settles each.
    const struct
    {
        int width, height;
    } requests[] = {{1200, 580}, {1600, 774}, {3000, 2000}, {100, 50}, {620, 300}, {1600, 300}, {700, 900}};

    for (const auto& r : requests)
    {
        const auto when = "after asking for " + juce::String(r.width) + " x " + juce::String(r.height);
        editor.setBoundsConstrained(editor.getBounds().withSize(r.width, r.height));

        EXPECT_GE(editor.getWidth(), 620) << when;
        EXPECT_LE(editor.getWidth(), 1600) << when;
        EXPECT_GE(editor.getHeight(), 300) << when;
        EXPECT_LE(editor.getHeight(), 774) << when;
        expectWebViewCoversEditor(open, when);
    }

    // Inside the limits the proportions hold, to the pixel.
    editor.setBoundsConstrained(editor.getBounds().withSize(1200, 700));
    EXPECT_NEAR(editor.getWidth(), editor.getHeight() * 60.0 / 29.0, 1.0);

    // A size set directly, as a host's own window may do, is followed too.
    editor.setSize(777, 401);
    expectWebViewCoversEditor(open, "after a direct resize");
}

TEST_F(EditorWindow, TheEditorPaintsThePagesMiddleBackgroundColour)
{
    OpenEditor open(processor);

    juce::Image image(juce::Image::ARGB, 16, 16, true);
    {
        juce::Graphics g(image);
        open.editor().paint(g);
    }
    EXPECT_EQ(image.getPixelAt(0, 0), juce::Colour(0xfffdf3f7));
    EXPECT_EQ(image.getPixelAt(15, 15), juce::Colour(0xfffdf3f7));
}

TEST_F(EditorWindow, TheWebViewOpensTheResourceProvidersRootWithNativeIntegration)
{
    OpenEditor open(processor);

    EXPECT_EQ(open.page().navigations, juce::StringArray{"juce://juce.backend/"});

    // The page is told every native function and every relay, by kind, in the order of the options.
    const auto data = open.page().initialisationData();
    ASSERT_TRUE(data.isObject()) << "no initialisation data in the page's start script";
    EXPECT_EQ(juce::JSON::toString(data["__juce__functions"], true),
              R"(["getBloomProfile", "setBloomProfile", "getPresets", "setPreset"])");
    EXPECT_EQ(
        juce::JSON::toString(data["__juce__sliders"], true),
        R"(["mix", "decay", "lush", "size", "predelay", "width", "damp", "duck", "air", "sweep", "sweepres"])");
    EXPECT_EQ(juce::JSON::toString(data["__juce__toggles"], true), R"(["freeze", "syncDecay"])");
    EXPECT_EQ(juce::JSON::toString(data["__juce__comboBoxes"], true), R"(["decayDiv", "sweeprate"])");
}

TEST_F(EditorWindow, ClosingTheEditorLeavesTheProcessorAndNoPageEngineBehind)
{
    for (int i = 0; i < 3; ++i)
    {
        OpenEditor open(processor);
        EXPECT_EQ(open.page().liveBackends, 1);
        open.close();
        EXPECT_EQ(open.page().liveBackends, 0);
        EXPECT_EQ(processor.getActiveEditor(), nullptr);
    }

    // The processor goes on without an editor.
    processor.setCurrentProgram(2);
    EXPECT_EQ(processor.getCurrentProgram(), 2);
}

} // namespace
