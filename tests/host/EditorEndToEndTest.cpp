// The editor of the built bundle, opened by our VST3 host with the real web view: the page is
// drawn on the X display, synthesised pointer input on it reaches the processor, and the host
// sees the result the way a DAW would, through the parameters and the saved state.
//
// Positions are in the editor's own pixels at its initial size (1080 x 522), where the page's
// panel is scaled to 0.831 and centred. They are the centres of generous targets: the bloom
// scene spans 387..992 x 113..254, the preset tiles stand in a row at 379 + 78.6 i, 378..424,
// and the FREEZE pill is around (961, 65).

#include "HostedEditor.h"
#include "HostedInstance.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <functional>

using namespace hostededitor;

namespace
{
using hosttest::loadBundle;
using hosttest::parameterNamed;
using hosttest::pluginState;
using hosttest::savedValue;

const juce::Point<int> vocalTile{414, 401};
const juce::Point<int> drumsTile{572, 401};
const juce::Point<int> freezePill{961, 65};
const juce::Point<int> mixRingTop{205, 136}; // where the MIX ring's arc passes at half its range
const juce::Point<int> brandText{130, 66};   // the "tondo" lettering: nothing to operate

// Saturation of the mean colour around a point: the page's lit parts are pink, its unlit ones
// near grey.
float saturationAround(const juce::Image& editor, juce::Point<int> centre, int halfWidth, int halfHeight)
{
    return meanColour(editor, juce::Rectangle<int>(centre.x - halfWidth, centre.y - halfHeight, 2 * halfWidth,
                                                   2 * halfHeight))
        .getSaturation();
}

// FREEZE on shows the pill in full colour, off washed out.
bool showsFreezeOn(const juce::Image& editor)
{
    return saturationAround(editor, freezePill, 20, 5) > 0.12f; // about 0.18 on, 0.07 off
}

// MIX at 0.77 draws the arc through the top of the ring; at 0 (or the page's 0.3) it does not.
bool showsMixAboveHalf(const juce::Image& editor)
{
    return saturationAround(editor, mixRingTop, 3, 3) > 0.3f;
}

juce::File screenshotFile(const juce::String& name)
{
    return juce::File(TONDO_SCREENSHOT_DIR).getChildFile(name + ".png");
}

// Keeps a screenshot beside the others; true when it was written.
bool keepScreenshot(const juce::Image& shot, const juce::String& name)
{
    const auto file = screenshotFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    return juce::PNGImageFormat().writeImageToStream(shot, out);
}

// Keeps a screenshot for a failure's message, and says where it is.
juce::String seeScreenshot(const juce::Image& shot, const juce::String& name)
{
    keepScreenshot(shot, name);
    return "see " + screenshotFile(name).getFullPathName();
}

void setFromHost(juce::AudioProcessorParameter& parameter, float value)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(value);
    parameter.endChangeGesture();
}

// The lit tile is pink where the others are near white; its upper half shows the background.
bool isLitTile(const juce::Image& editor, juce::Point<int> centre)
{
    const auto c = meanColour(editor, juce::Rectangle<int>(centre.x - 25, centre.y - 18, 50, 8));
    return c.getRed() > 225 && c.getGreen() < 215;
}

// Drums lit and Vocal, the program before it, no longer.
bool showsDrumsLit(const juce::Image& editor)
{
    return isLitTile(editor, drumsTile) && !isLitTile(editor, vocalTile);
}

// FREEZE on and MIX at 0.77 set from the host, with the program still Vocal.
bool showsFreezeAndMixOnVocal(const juce::Image& editor)
{
    return showsFreezeOn(editor) && showsMixAboveHalf(editor) && isLitTile(editor, vocalTile);
}

std::vector<float> savedBloom(juce::AudioPluginInstance& instance)
{
    std::vector<float> gains;
    if (const auto state = pluginState(instance))
        for (const auto& g : juce::StringArray::fromTokens(state->getStringAttribute("bloom"), ",", ""))
            gains.push_back(g.getFloatValue());
    return gains;
}

int savedProgram(juce::AudioPluginInstance& instance)
{
    const auto state = pluginState(instance);
    return state != nullptr ? state->getIntAttribute("program", -1) : -1;
}

// The instance prepared to play, as a DAW has it when the user opens the editor.
std::unique_ptr<juce::AudioPluginInstance> prepared(std::unique_ptr<juce::AudioPluginInstance> instance)
{
    if (instance != nullptr)
        instance->prepareToPlay(48000.0, 512);
    return instance;
}

// Runs the message loop and takes screenshots of the editor until one shows what the predicate
// looks for (the screen follows the page's drawing a moment later); the last screenshot taken is
// left in *last, for a failure's message.
bool waitForShot(EditorWindow& window, const std::function<bool(const juce::Image&)>& shows, int timeoutMs,
                 juce::Image* last = nullptr)
{
    return pumpUntil(
        [&]
        {
            pumpFor(200);
            const auto shot = screenshot(window.screenArea());
            if (last != nullptr)
                *last = shot;
            return shot.isValid() && shows(shot);
        },
        timeoutMs);
}

// Waits until the page has drawn its preset strip with the current program lit: by then it has
// loaded, run its script and had the answer to its "getPresets" call.
bool waitForPage(EditorWindow& window, juce::Point<int> litTile, int timeoutMs = 60000)
{
    return waitForShot(
        window, [litTile](const juce::Image& shot) { return isLitTile(shot, litTile); }, timeoutMs);
}

class HostedEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        instance = prepared(loadBundle());
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(instance->hasEditor());

        window = std::make_unique<EditorWindow>(*instance);
        ASSERT_TRUE(window->isOpen());
        ASSERT_EQ(window->screenArea().getWidth(), 1080);
        ASSERT_EQ(window->screenArea().getHeight(), 522);
        ASSERT_TRUE(waitForPage(*window, vocalTile)) << "the page never showed its preset strip";
    }

    void TearDown() override
    {
        window.reset();
        instance.reset();
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<EditorWindow> window;
};

TEST_F(HostedEditor, ThePageFillsTheEditorWindow)
{
    const auto shot = screenshot(window->screenArea());
    ASSERT_TRUE(shot.isValid());

    const auto file = screenshotFile("editor-end-to-end");
    ASSERT_TRUE(keepScreenshot(shot, "editor-end-to-end")) << file.getFullPathName();

    // Not a blank or single-coloured window: the page's gradients, glass and text.
    EXPECT_GT(distinctColours(shot), 1000) << "see " << file.getFullPathName();

    // Corners show the page's pale background; the lit "Vocal" tile is pink.
    const auto corner = meanColour(shot, {4, 4, 12, 12});
    EXPECT_GT(corner.getRed(), 230);
    EXPECT_GT(corner.getGreen(), 200);
    EXPECT_TRUE(isLitTile(shot, vocalTile));
    EXPECT_FALSE(isLitTile(shot, drumsTile));
}

TEST_F(HostedEditor, DrawingOnTheBloomDisplayChangesTheProfileTheHostSaves)
{
    // A new instance has a flat profile.
    const auto before = savedBloom(*instance);
    ASSERT_EQ(before.size(), 16u);
    for (auto g : before)
        ASSERT_EQ(g, 1.0f);

    // Press inside the scene, then sweep to the right along its bottom: every band passed is
    // painted down to nothing, and the whole profile goes to the processor at release.
    std::vector<juce::Point<int>> path{window->onScreen(420, 200)};
    for (int x = 420; x <= 980; x += 20)
        path.push_back(window->onScreen(x, 250));
    ASSERT_TRUE(drag(path));

    std::vector<float> after;
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            after = savedBloom(*instance);
            return after != before;
        },
        5000))
        << "the saved bloom profile never changed";

    ASSERT_EQ(after.size(), 16u);
    int silenced = 0;
    for (auto g : after)
        silenced += g < 0.1f ? 1 : 0;
    EXPECT_GE(silenced, 12) << "bands painted down";
    EXPECT_LT(after[0], 0.6f) << "the band under the press";
}

TEST_F(HostedEditor, BarsPaintedLowerLeaveNoMarksWhereTheyStood)
{
    // Full bars (a new instance's flat profile), painted lower in four strokes, the last down to
    // nothing. Reported with the helper's renderer without DMA-BUF under Xvfb: faint dashes left
    // at the old bar tops and a line right of the last bar, until the window was resized.
    for (const int y : {160, 200, 230, 252})
    {
        std::vector<juce::Point<int>> path{window->onScreen(400, y)};
        for (int x = 400; x <= 985; x += 15)
            path.push_back(window->onScreen(x, y + (x / 15) % 3));
        ASSERT_TRUE(drag(path));
    }
    ASSERT_TRUE(pumpUntil([&] { return savedBloom(*instance) != std::vector<float>(16, 1.0f); }, 5000));
    ASSERT_TRUE(xdotool({"mousemove", "1500", "900"})); // the pointer off the display
    pumpFor(1000);

    // The display as the stroke left it, against the same profile drawn afresh by a new editor.
    const auto display = juce::Rectangle<int>(372, 100, 640, 170);
    const auto afterStroke = screenshot(display + window->screenArea().getPosition());
    window.reset();
    window = std::make_unique<EditorWindow>(*instance);
    ASSERT_TRUE(waitForPage(*window, vocalTile));
    pumpFor(1000);
    const auto fresh = screenshot(display + window->screenArea().getPosition());
    ASSERT_TRUE(afterStroke.isValid() && fresh.isValid());

    int differing = 0;
    for (int y = 0; y < display.getHeight(); ++y)
        for (int x = 0; x < display.getWidth(); ++x)
        {
            const auto a = afterStroke.getPixelAt(x, y);
            const auto b = fresh.getPixelAt(x, y);
            const auto d = std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                                     std::abs(a.getBlue() - b.getBlue())});
            differing += d > 12 ? 1 : 0;
        }
    EXPECT_LT(differing, 20) << seeScreenshot(afterStroke, "bloom-after-stroke") << ", "
                             << seeScreenshot(fresh, "bloom-fresh");
}

TEST_F(HostedEditor, ClickingAPresetTileChoosesThatProgram)
{
    ASSERT_TRUE(click(window->onScreen(drumsTile.x, drumsTile.y)));

    ASSERT_TRUE(pumpUntil([&] { return savedProgram(*instance) == 2; }, 5000))
        << "the saved program is " << savedProgram(*instance);

    // "Drums": its parameters reach the host, and its scooped bloom shape is saved.
    EXPECT_NEAR(savedValue(*instance, "mix"), 0.22f, 1.0e-4f);
    EXPECT_NEAR(savedValue(*instance, "decay"), 1.1f, 1.0e-4f);
    auto* mix = parameterNamed(*instance, "Mix");
    ASSERT_NE(mix, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return std::abs(mix->getValue() - 0.22f) < 1.0e-3f; }, 5000))
        << "the host's Mix parameter reads " << mix->getValue();

    const auto bloom = savedBloom(*instance);
    ASSERT_EQ(bloom.size(), 16u);
    EXPECT_NEAR(bloom[4], 0.3027f, 1.0e-4f);

    // The page lights the clicked tile.
    EXPECT_TRUE(waitForShot(*window, showsDrumsLit, 10000));
}

TEST_F(HostedEditor, AParameterChangedByTheHostIsShownOnThePage)
{
    auto* freeze = parameterNamed(*instance, "Freeze");
    ASSERT_NE(freeze, nullptr);
    ASSERT_EQ(freeze->getValue(), 0.0f);

    const auto pill = juce::Rectangle<int>(freezePill.x - 20, freezePill.y - 5, 40, 10);
    const auto off = meanColour(screenshot(window->screenArea()), pill);

    // The host switches freeze on, as automation would.
    setFromHost(*freeze, 1.0f);

    // The pill turns from its washed-out look to full colour.
    juce::Image shot;
    EXPECT_TRUE(waitForShot(
        *window,
        [&](const juce::Image& editor)
        { return std::abs(meanColour(editor, pill).getSaturation() - off.getSaturation()) > 0.1f; },
        10000, &shot))
        << "the pill stayed at " << off.toDisplayString(false) << ", now "
        << meanColour(shot, pill).toDisplayString(false);

    // A click on the pill sets the opposite of what the page shows. Only a page that knows that
    // freeze is on switches it off; one that missed the host's change would switch it on again.
    ASSERT_TRUE(click(window->onScreen(freezePill.x, freezePill.y)));
    EXPECT_TRUE(pumpUntil([&] { return freeze->getValue() < 0.5f; }, 5000))
        << "the page did not know that the host had switched freeze on";
}

// With the editor open, the host's thread is the plug-in's message thread; once it is closed the
// host calls the controller as before. Either way a program the host chooses reaches the host's
// values at once, and the open page shows it.
TEST_F(HostedEditor, AProgramChosenByTheHostReachesTheHostAtOnceWithTheEditorOpenOrClosed)
{
    auto* mix = parameterNamed(*instance, "Mix");
    auto* air = parameterNamed(*instance, "Air");
    ASSERT_NE(mix, nullptr);
    ASSERT_NE(air, nullptr);

    instance->setCurrentProgram(2);
    EXPECT_EQ(mix->getCurrentValueAsText().toStdString(), "0.2200000") << "Drums, editor open";
    EXPECT_EQ(air->getCurrentValueAsText().toStdString(), "0.4500000") << "Drums, editor open";
    EXPECT_TRUE(waitForShot(*window, showsDrumsLit, 10000)) << "the page does not show Drums";

    window.reset();
    instance->setCurrentProgram(7);
    EXPECT_EQ(mix->getCurrentValueAsText().toStdString(), "0.1800000") << "Glue, editor closed";
    EXPECT_EQ(air->getCurrentValueAsText().toStdString(), "0.4000000") << "Glue, editor closed";
    mix->setValueNotifyingHost(0.9f);
    instance->setCurrentProgram(7);
    EXPECT_EQ(mix->getCurrentValueAsText().toStdString(), "0.1800000") << "Glue chosen again after an edit";
}

TEST_F(HostedEditor, AKeyPressedAfterAClickOnThePageReachesTheHostWindow)
{
    // The page has no text entry: the keyboard stays with the host (a DAW's transport keys),
    // also while the pointer rests on the page.
    ASSERT_TRUE(window->focusHostWindow());
    for (const auto target : {brandText, vocalTile})
    {
        const auto before = window->keysReceived().size();
        ASSERT_TRUE(click(window->onScreen(target.x, target.y)));
        pumpFor(300); // focus requests that the click causes arrive and are handled
        EXPECT_TRUE(window->hostWindowHasKeyboardFocus())
            << "a click at " << target.toString() << " took the keyboard focus from the host";
        ASSERT_TRUE(pressKey("space"));
        EXPECT_TRUE(pumpUntil([&] { return window->keysReceived().size() == before + 1; }, 5000))
            << "the key after a click at " << target.toString() << " never reached the host";
    }
}

TEST_F(HostedEditor, TheCornerResizerAboveThePageResizesWithinTheRatioAndTheMaximum)
{
    // JUCE's corner resizer: 18 x 18 in the editor's bottom right corner, drawn above the page.
    const auto corner = window->onScreen(1080 - 7, 522 - 7);
    std::vector<juce::Point<int>> path{corner};
    for (int step = 1; step <= 10; ++step)
        path.push_back(corner + juce::Point<int>(70 * step, 40 * step));
    ASSERT_TRUE(drag(path));

    juce::Rectangle<int> area;
    EXPECT_TRUE(pumpUntil(
        [&]
        {
            area = window->screenArea();
            return area.getWidth() > 1080;
        },
        5000))
        << "dragging the corner did not resize the editor";
    pumpFor(300);
    area = window->screenArea();
    EXPECT_LE(area.getWidth(), 1600);
    EXPECT_LE(area.getHeight(), 774);
    EXPECT_NEAR(area.getWidth() / 2.0, area.getHeight() * 60.0 / 29.0 / 2.0, 2.0)
        << area.getWidth() << " x " << area.getHeight();
}

TEST_F(HostedEditor, AHostWindowHiddenAndShownAgainShowsWhatChangedMeanwhile)
{
    auto* freeze = parameterNamed(*instance, "Freeze");
    auto* mix = parameterNamed(*instance, "Mix");
    ASSERT_NE(freeze, nullptr);
    ASSERT_NE(mix, nullptr);
    ASSERT_FALSE(showsFreezeOn(screenshot(window->screenArea())));

    // As Ardour closes its plug-in window: the window goes, the editor stays.
    window->setHostWindowMapped(false);
    pumpFor(600); // long enough for the web view to notice
    setFromHost(*freeze, 1.0f);
    setFromHost(*mix, 0.77f);
    pumpFor(300);

    window->setHostWindowMapped(true);
    juce::Image shot;
    EXPECT_TRUE(waitForShot(*window, showsFreezeAndMixOnVocal, 20000, &shot))
        << "the page does not show FREEZE on and MIX at 77 %; " << seeScreenshot(shot, "editor-hidden-shown");
}

//==============================================================================
class HostedEditorLifetime : public ::testing::Test
{
};

TEST_F(HostedEditorLifetime, AnEditorShownLongAfterItWasCreatedShowsThePluginsCurrentValues)
{
    const auto instance = prepared(loadBundle());
    ASSERT_NE(instance, nullptr);
    auto* freeze = parameterNamed(*instance, "Freeze");
    auto* mix = parameterNamed(*instance, "Mix");
    ASSERT_NE(freeze, nullptr);
    ASSERT_NE(mix, nullptr);
    setFromHost(*freeze, 1.0f);
    setFromHost(*mix, 0.77f);

    // Created as JUCE 7's VST3 wrapper does in createView, shown in attached a while later: time
    // enough for a page that loaded at once to run its scripts and ask for its values.
    EditorWindow window(*instance, EditorWindow::Show::later);
    ASSERT_TRUE(window.isOpen());
    ASSERT_TRUE(pumpUntil([] { return childProcessesNamed("tondo-webview").size() == 1; }, 10000));
    pumpFor(3000);
    window.show();

    juce::Image shot;
    EXPECT_TRUE(waitForShot(window, showsFreezeAndMixOnVocal, 30000, &shot))
        << "the page does not show FREEZE on and MIX at 77 %; " << seeScreenshot(shot, "editor-late-show");
}

TEST_F(HostedEditorLifetime, OpeningAndClosingTheEditorTwentyTimesLeavesNoHelperRunning)
{
    const auto instance = prepared(loadBundle());
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(childProcessesNamed("tondo-webview").empty());

    for (int i = 0; i < 20; ++i)
    {
        {
            EditorWindow window(*instance);
            ASSERT_TRUE(window.isOpen()) << "opening " << i;
            ASSERT_TRUE(pumpUntil([] { return childProcessesNamed("tondo-webview").size() == 1; }, 10000))
                << "opening " << i << " started " << childProcessesNamed("tondo-webview").size()
                << " helpers";
            pumpFor(i % 4 == 0 ? 1500 : 100); // now and then long enough for the page to load
        }
        EXPECT_TRUE(pumpUntil([] { return childProcessesNamed("tondo-webview").empty(); }, 10000))
            << "closing " << i << " left a helper running";
    }

    pumpFor(500);
    EXPECT_TRUE(childProcessesNamed("tondo-webview").empty());
    EXPECT_TRUE(zombieChildrenNamed("tondo-webview").empty()) << "helpers that were never reaped";

    // The instance is still whole: a program change from the host works.
    instance->setCurrentProgram(3);
    pumpFor(200);
    EXPECT_EQ(savedProgram(*instance), 3);
}

TEST_F(HostedEditorLifetime, ABundleCopiedIntoAUsersVst3FolderRunsTheHelperBesideItsModule)
{
    const juce::TemporaryFile home;
    const auto vst3 = home.getFile().getChildFile(".vst3");
    ASSERT_TRUE(vst3.createDirectory());
    const auto installed = vst3.getChildFile("tondo.vst3");
    ASSERT_TRUE(juce::File(TONDO_VST3_BUNDLE).copyDirectoryTo(installed));
    const auto helper = installed.getChildFile("Contents/x86_64-linux/tondo-webview");
    ASSERT_TRUE(helper.existsAsFile()) << "the bundle carries no helper";
    ASSERT_TRUE(helper.setExecutePermission(true));

    {
        const auto instance = prepared(loadBundle(installed));
        ASSERT_NE(instance, nullptr);
        EditorWindow window(*instance);
        ASSERT_TRUE(window.isOpen());
        ASSERT_TRUE(pumpUntil([] { return childProcessesNamed("tondo-webview").size() == 1; }, 10000));

        const auto pid = childProcessesNamed("tondo-webview").front();
        EXPECT_EQ(juce::File("/proc/" + juce::String(pid) + "/exe").getLinkedTarget(), helper);
        EXPECT_TRUE(waitForPage(window, vocalTile)) << "the installed bundle's page never appeared";
    }

    pumpFor(500);
    EXPECT_TRUE(home.getFile().deleteRecursively());
}

} // namespace
