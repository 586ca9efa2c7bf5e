// The native side of the page protocol, driven with the JSON strings JUCE's index.js sends and
// checked against what it sends back, without a browser.

#include "WebViewTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace webviewtest;

namespace
{
// Builds a DynamicObject var with the properties in the given order. A repeated name overwrites
// the earlier value.
juce::var object(std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        o->setProperty(name, value);
    return juce::var(o);
}

// The message shape index.js posts as __juce__invoke. The native side echoes resultId back as the
// answer's promiseId.
juce::var invocation(const juce::var& name, const juce::var& params, const juce::var& resultId)
{
    return object({{"name", name}, {"params", params}, {"resultId", resultId}});
}

// Cuts the initialisation JSON out of the generated document-start script. It takes the text
// between "initialisationData: " and the following ",\n    postMessage", so it depends on that
// exact layout.
juce::var initialisationDataOf(const juce::String& script)
{
    const auto json = script.fromFirstOccurrenceOf("initialisationData: ", false, false)
                          .upToFirstOccurrenceOf(",\n    postMessage", false, false);
    return juce::JSON::parse(json);
}

// A var that is not an array yields an empty list. Each element is turned into its string form, so
// the number 1 becomes "1".
juce::StringArray namesIn(const juce::var& list)
{
    juce::StringArray names;
    if (const auto* array = list.getArray())
        for (const auto& v : *array)
            names.add(v.toString());
    return names;
}

class PageProtocol : public ::testing::Test
{
protected:
    void TearDown() override { close(); }

    // Registers two native functions that record their names in calls, a listener that collects
    // pageEvent payloads, and the three relays. The relays are members declared before view, so
    // they are destroyed after it.
    juce::WebBrowserComponent::Options defaultOptions()
    {
        return juce::WebBrowserComponent::Options{}
            .withNativeIntegrationEnabled()
            .withNativeFunction("add",
                                [this](const juce::Array<juce::var>& args, auto complete)
                                {
                                    calls.add("add");
                                    complete(static_cast<double>(args[0]) + static_cast<double>(args[1]));
                                })
            .withNativeFunction("echo",
                                [this](const juce::Array<juce::var>& args, auto complete)
                                {
                                    calls.add("echo");
                                    complete(juce::var(args));
                                })
            .withEventListener("pageEvent", [this](juce::var payload) { received.push_back(payload); })
            .withOptionsFrom(gainRelay)
            .withOptionsFrom(freezeRelay)
            .withOptionsFrom(divisionRelay);
    }

    // Passing showing as false leaves the component without a window, for tests of the hidden
    // state. The assertion checks that building the component handed the recording backend a
    // client. On failure it returns only from open.
    void open(const juce::WebBrowserComponent::Options& options, bool showing = true)
    {
        view = std::make_unique<juce::WebBrowserComponent>(options);
        if (showing)
            window = std::make_unique<TestWindow>(*view);
        ASSERT_NE(page.client, nullptr);
    }

    void open() { open(defaultOptions()); }

    // Attachments bind the processor's parameters to the relays and must come after open. Clearing
    // page.events and the processor log discards the traffic that attaching produces, so each test
    // sees only its own messages.
    void attach()
    {
        gainAttachment = std::make_unique<juce::WebSliderParameterAttachment>(*processor.gain, gainRelay);
        freezeAttachment =
            std::make_unique<juce::WebToggleButtonParameterAttachment>(*processor.freeze, freezeRelay);
        divisionAttachment =
            std::make_unique<juce::WebComboBoxParameterAttachment>(*processor.division, divisionRelay);
        page.events.clear();
        processor.takeLog();
    }

    // Attachments go first because they refer to the relays and parameters. The window goes before
    // the view it holds. TearDown repeats this order, so closing twice is harmless.
    void close()
    {
        divisionAttachment.reset();
        freezeAttachment.reset();
        gainAttachment.reset();
        window.reset();
        view.reset();
    }

    // Removes and returns every answer the native side has sent back to the page so far.
    std::vector<juce::var> answers() { return page.take("__juce__complete"); }

    PageRecord page;
    // Declared after page, so it is constructed from an already built page and destroyed before
    // it.
    RecordingBackendScope scope{page};
    LoggingProcessor processor;
    // Names of native functions in the order they ran.
    juce::StringArray calls;
    std::vector<juce::var> received;

    // The page addresses each relay by a prefixed event id built from its name, for example
    // "__juce__slidergain".
    juce::WebSliderRelay gainRelay{"gain"};
    juce::WebToggleButtonRelay freezeRelay{"freeze"};
    juce::WebComboBoxRelay divisionRelay{"division"};
    std::unique_ptr<juce::WebBrowserComponent> view;
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<juce::WebSliderParameterAttachment> gainAttachment;
    std::unique_ptr<juce::WebToggleButtonParameterAttachment> freezeAttachment;
    std::unique_ptr<juce::WebComboBoxParameterAttachment> divisionAttachment;
};

//==============================================================================
TEST_F(PageProtocol, ThePageLearnsRelaysFunctionsAndPlatformBeforeItsOwnScripts)
{
    // The JUCE bootstrap script must come first and the user script second, so user code can
    // already see window.__JUCE__.
    open(defaultOptions().withUserScript("window.userScriptRan = true;"));

    const auto& scripts = page.settings.documentStartScripts;
    ASSERT_EQ(scripts.size(), 2);
    EXPECT_TRUE(scripts[0].contains("window.__JUCE__ = {"));
    EXPECT_EQ(scripts[1], "window.userScriptRan = true;");

    const auto data = initialisationDataOf(scripts[0]);
    // The platform list holds just "linux", and each list reflects exactly what defaultOptions
    // registered, in registration order.
    EXPECT_EQ(namesIn(data["__juce__platform"]), juce::StringArray{"linux"});
    EXPECT_EQ(namesIn(data["__juce__functions"]), (juce::StringArray{"add", "echo"}));
    EXPECT_EQ(namesIn(data["__juce__sliders"]), juce::StringArray{"gain"});
    EXPECT_EQ(namesIn(data["__juce__toggles"]), juce::StringArray{"freeze"});
    EXPECT_EQ(namesIn(data["__juce__comboBoxes"]), juce::StringArray{"division"});
    EXPECT_TRUE(namesIn(data["__juce__registeredGlobalEventIds"]).contains("pageEvent"));
}

TEST_F(PageProtocol, WithoutNativeIntegrationThePageGetsOnlyItsUserScripts)
{
    // Built without native integration and without a window.
    open(juce::WebBrowserComponent::Options{}.withUserScript("1;"), false);
    EXPECT_EQ(page.settings.documentStartScripts, juce::StringArray{"1;"});

    // Nothing the page sends is acted on.
    page.post("__juce__invoke", invocation("add", juce::Array<juce::var>{1, 2}, 0));
    // An invocation is posted, yet no native function ran.
    EXPECT_TRUE(calls.isEmpty());
}

// A second slider relay and two initialisation entries named "custom" are appended after the
// earlier ones, not merged or replaced.
TEST_F(PageProtocol, ListsOfTheSameNameCollectEveryValueInOrder)
{
    juce::WebSliderRelay second{"second"};
    open(defaultOptions()
             .withOptionsFrom(second)
             .withInitialisationData("custom", 1)
             .withInitialisationData("custom", "two"));

    const auto data = initialisationDataOf(page.settings.documentStartScripts[0]);
    EXPECT_EQ(namesIn(data["__juce__sliders"]), (juce::StringArray{"gain", "second"}));
    EXPECT_EQ(namesIn(data["custom"]), (juce::StringArray{"1", "two"}));
    // Closed here, before the local relay second goes out of scope, so the view never outlives a
    // relay it was given.
    close();
}

// A second "add" replaces the first one's behaviour but keeps its single place in the function
// list.
TEST_F(PageProtocol, ALaterFunctionOfTheSameNameReplacesTheEarlierOne)
{
    open(defaultOptions().withNativeFunction("add", [](const juce::Array<juce::var>&, auto complete)
                                             { complete("replaced"); }));

    page.post("__juce__invoke", invocation("add", juce::Array<juce::var>{1, 2}, 0));
    const auto sent = answers();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["result"], juce::var("replaced"));
    EXPECT_EQ(namesIn(initialisationDataOf(page.settings.documentStartScripts[0])["__juce__functions"]),
              (juce::StringArray{"add", "echo"}));
}

TEST_F(PageProtocol, ANativeFunctionGetsThePagesArgumentsAndAnswersThePromiseOfItsId)
{
    open();

    // resultId 7 and 8 must come back as promiseId 7 and 8, and add returns 2 + 3.5 = 5.5.
    page.post("__juce__invoke", invocation("add", juce::Array<juce::var>{2, 3.5}, 7));
    page.post("__juce__invoke", invocation("echo", juce::Array<juce::var>{"a", true, juce::var()}, 8));

    const auto sent = answers();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(static_cast<int>(sent[0]["promiseId"]), 7);
    EXPECT_DOUBLE_EQ(static_cast<double>(sent[0]["result"]), 5.5);
    EXPECT_EQ(static_cast<int>(sent[1]["promiseId"]), 8);
    // Compared as JSON text, so the null element of the echoed array is checked too.
    EXPECT_EQ(juce::JSON::toString(sent[1]["result"], true),
              juce::JSON::toString(juce::Array<juce::var>{"a", true, juce::var()}, true));
}

TEST_F(PageProtocol, PromiseIdsComeBackExactlyAsThePageSentThem)
{
    open();

    // The list includes the largest 32-bit int and 2^40 = 1099511627776, which does not fit in 32
    // bits. Comparing as JSON text would reveal truncation or a changed number type.
    const juce::var ids[] = {0, 1, 2147483647, juce::var(static_cast<juce::int64>(1) << 40)};
    for (const auto& id : ids)
        page.post("__juce__invoke", invocation("add", juce::Array<juce::var>{1, 1}, id));

    const auto sent = answers();
    ASSERT_EQ(sent.size(), std::size(ids));
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(juce::JSON::toString(sent[i]["promiseId"]), juce::JSON::toString(ids[i])) << "id " << i;
}

// Each function misuses its completion differently. "never" drops it and the page still gets null.
// "twice" calls it twice and only "first" counts. "later" keeps it past the call. "fromThread"
// completes on another thread.
TEST_F(PageProtocol, EveryCallIsAnsweredExactlyOnceWhateverTheFunctionDoesWithItsCompletion)
{
    juce::WebBrowserComponent::NativeFunctionCompletion stored;
    std::thread worker;

    struct Case
    {
        const char* function;
        const char* expectedResult; // as JSON
    };
    const Case cases[] = {
        {"never", "null"},
        {"twice", "\"first\""},
        {"later", "\"later\""},
        {"fromThread", "\"thread\""},
    };

    open(defaultOptions()
             .withNativeFunction("never", [](const juce::Array<juce::var>&, auto) {})
             .withNativeFunction("twice",
                                 [](const juce::Array<juce::var>&, auto complete)
                                 {
                                     complete("first");
                                     complete("second");
                                 })
             .withNativeFunction("later", [&stored](const juce::Array<juce::var>&, auto complete)
                                 { stored = complete; })
             .withNativeFunction("fromThread", [&worker](const juce::Array<juce::var>&, auto complete)
                                 { worker = std::thread([complete] { complete("thread"); }); }));

    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
    {
        const auto& c = cases[i];
        page.post("__juce__invoke", invocation(c.function, juce::Array<juce::var>{}, i));

        // The stored completion is called twice and only "later" may arrive. Resetting it to
        // nullptr releases it before the next case.
        if (stored)
        {
            stored("later");
            stored("again");
            stored = nullptr;
        }
        // Joining first guarantees the thread has completed before pumping. pumpFor then gives the
        // message thread time to deliver an answer handed over from elsewhere.
        if (worker.joinable())
            worker.join();

        pumpFor(20);
        const auto sent = answers();
        // Exactly one answer per case, carrying the case index as its promiseId.
        ASSERT_EQ(sent.size(), 1u) << c.function;
        EXPECT_EQ(static_cast<int>(sent[0]["promiseId"]), i) << c.function;
        EXPECT_EQ(juce::JSON::toString(sent[0]["result"], true), c.expectedResult) << c.function;
    }
}

// The completion is called after close destroyed the view. The test passes if this neither crashes
// nor sends anything.
TEST_F(PageProtocol, ACompletionCalledAfterTheWebViewHasGoneDoesNothing)
{
    juce::WebBrowserComponent::NativeFunctionCompletion stored;
    open(defaultOptions().withNativeFunction("keep", [&stored](const juce::Array<juce::var>&, auto complete)
                                             { stored = complete; }));

    page.post("__juce__invoke", invocation("keep", juce::Array<juce::var>{}, 1));
    close();

    stored("too late");
    stored = nullptr;
    pumpFor(20);
    SUCCEED();
}

TEST_F(PageProtocol, AnswersOwedToAReplacedPageAreDropped)
{
    juce::WebBrowserComponent::NativeFunctionCompletion stored;
    open(defaultOptions().withNativeFunction("keep", [&stored](const juce::Array<juce::var>&, auto complete)
                                             { stored = complete; }));

    page.post("__juce__invoke", invocation("keep", juce::Array<juce::var>{}, 0));
    // After a commit, promise ids restart. The answer owed to the old page must not resolve the
    // new page's promise 0.
    page.client->pageCommitted(); // the new page's promise 0 is another promise
    stored("stale");
    stored = nullptr;
    EXPECT_TRUE(answers().empty());

    // The same id 0 on the new page is answered normally.
    page.post("__juce__invoke", invocation("add", juce::Array<juce::var>{1, 2}, 0));
    EXPECT_EQ(answers().size(), 1u);
}

// The recorded call order and the order of answers must both match the posting order. Because each
// function completes before returning, the answers arrive in that order.
TEST_F(PageProtocol, NativeFunctionsRunInTheOrderThePageCalledThem)
{
    open();
    const char* order[] = {"echo", "add", "add", "echo", "add"};
    for (int i = 0; i < 5; ++i)
        page.post("__juce__invoke", invocation(order[i], juce::Array<juce::var>{1, 2}, i));

    EXPECT_EQ(calls, juce::StringArray(order, 5));
    const auto sent = answers();
    ASSERT_EQ(sent.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(static_cast<int>(sent[static_cast<size_t>(i)]["promiseId"]), i);
}

TEST_F(PageProtocol, MalformedInvocationsAreAnsweredSafelyOrIgnoredWhenTheyCannotBeAnswered)
{
    open();

    struct Case
    {
        const char* description;
        juce::var payload;
        int expectedAnswers;
        const char* expectedResult;
    };
    // An answer is possible only when resultId is a number. An unknown or non-string name yields
    // null. Non-array or missing params give echo no arguments, hence []. add with a string and a
    // void reads both as 0 and returns 0.0. Without a usable id, or with a payload that is not an
    // object, no answer is sent.
    const Case cases[] = {
        {"unknown function", invocation("missing", juce::Array<juce::var>{}, 1), 1, "null"},
        {"name not a string", invocation(42, juce::Array<juce::var>{}, 1), 1, "null"},
        {"params not an array", invocation("echo", "oops", 1), 1, "[]"},
        {"params missing", object({{"name", "echo"}, {"resultId", 1}}), 1, "[]"},
        {"wrong argument types", invocation("add", juce::Array<juce::var>{juce::var("x"), juce::var()}, 1), 1,
         "0.0"},
        {"no result id", object({{"name", "add"}, {"params", juce::Array<juce::var>{1, 2}}}), 0, ""},
        {"result id a string", invocation("add", juce::Array<juce::var>{1, 2}, "1"), 0, ""},
        {"payload not an object", juce::var("add"), 0, ""},
    };

    for (const auto& c : cases)
    {
        page.post("__juce__invoke", c.payload);
        const auto sent = answers();
        ASSERT_EQ(static_cast<int>(sent.size()), c.expectedAnswers) << c.description;
        if (c.expectedAnswers == 1)
        {
            EXPECT_EQ(juce::JSON::toString(sent[0]["result"], true), c.expectedResult) << c.description;
        }
    }
}

// A known event reaches its listener with the payload untouched.
TEST_F(PageProtocol, PageEventsReachTheirListenersAndAnythingElseIsIgnored)
{
    open();

    page.post("pageEvent", object({{"n", 1}}));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(static_cast<int>(received[0]["n"]), 1);

    // Raw texts to ignore, in this order: malformed text and JSON that is not an object, a missing
    // or non-string eventId, an unknown event, and an unknown relay. Then come the 100000-bracket
    // text, the 500-deep payload, which is past the depth limit, and a 2 MiB string.
    const juce::String ignored[] = {
        "",
        "{",
        "not json",
        "[]",
        "null",
        "5",
        "{\"eventId\": 5, \"payload\": 1}",
        "{\"payload\": 1}",
        "{\"eventId\": \"unknownEvent\", \"payload\": 1}",
        "{\"eventId\": \"__juce__sliderunknown\", \"payload\": {\"eventType\": \"valueChanged\", \"value\": "
        "1}}",
        juce::String::repeatedString("[", 100000),
        "{\"eventId\": \"pageEvent\", \"payload\": " + juce::String::repeatedString("[", 500) +
            juce::String::repeatedString("]", 500) + "}",
        "{\"eventId\": \"pageEvent\", \"payload\": \"" + juce::String::repeatedString("x", 2 * 1024 * 1024) +
            "\"}",
    };

    // postRaw delivers the text as is, without building the JSON envelope.
    for (const auto& text : ignored)
        page.postRaw(text);

    EXPECT_EQ(received.size(), 1u);
    // None of the ignored texts produced any message back to the page.
    EXPECT_TRUE(page.events.empty());

    // Still listening afterwards.
    page.post("pageEvent", "again");
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1], juce::var("again"));
}

TEST_F(PageProtocol, EventsGoOutWhileTheWebViewIsVisibleAndAPageIsLoaded)
{
    const juce::String url = "juce://juce.backend/";
    // Runs once unloaded when hidden and once kept loaded, with a fresh view each time.
    for (const bool keepLoaded : {false, true})
    {
        SCOPED_TRACE(keepLoaded ? "kept loaded" : "unloaded when hidden");
        auto options = defaultOptions();
        open(keepLoaded ? options.withKeepPageLoadedWhenBrowserIsHidden() : options, false);
        view->goToURL(url);
        view->emitEventIfBrowserIsVisible("liveState", 1);
        // With no window and setVisible never called, nothing is emitted in either mode.
        EXPECT_TRUE(page.take("liveState").empty()) << "the component is not visible";

        // Visible, as an editor makes it, but the editor is not on screen yet.
        view->setVisible(true);
        view->emitEventIfBrowserIsVisible("liveState", 2);
        // Visible but not on screen: only a kept-loaded page has been loaded, so only it receives
        // the event.
        EXPECT_EQ(page.take("liveState").size(), keepLoaded ? 1u : 0u);

        window = std::make_unique<TestWindow>(*view);
        view->emitEventIfBrowserIsVisible("liveState", 3);
        const auto sent = page.take("liveState");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(static_cast<int>(sent[0]), 3);

        window->setVisible(false);
        view->emitEventIfBrowserIsVisible("liveState", 4);
        // With the window hidden, again only the kept-loaded page still gets events.
        EXPECT_EQ(page.take("liveState").size(), keepLoaded ? 1u : 0u);
        close();
        // Clears the navigation history so the next pass starts with none.
        page.navigations.clear();
    }
}

TEST_F(PageProtocol, APageShownLongAfterItsWebViewWasBuiltGetsTheCurrentValues)
{
    // As JUCE 7's VST3 wrapper does it: the editor (web view, attachments, first URL) is built
    // in createView and shown only in attached, maybe much later.
    open(defaultOptions(), false);
    view->setVisible(true);
    attach();
    view->goToURL("juce://juce.backend/");
    // The URL is held back while the component is off screen.
    EXPECT_TRUE(page.navigations.isEmpty()) << "a page loaded now would ask for values nobody sends";

    processor.gain->setValueNotifyingHost(processor.gain->convertTo0to1(7.5f));
    *processor.freeze = true;
    pumpFor(50);
    // Parameter changes made while no page is loaded are not queued for the page.
    EXPECT_TRUE(page.events.empty());

    window = std::make_unique<TestWindow>(*view);
    // Putting the view on screen performs the navigation that was held back, exactly once.
    EXPECT_EQ(page.navigations, juce::StringArray{"juce://juce.backend/"});

    // The page's scripts run and ask their relays for an update.
    page.post("__juce__slidergain", object({{"eventType", "requestInitialUpdate"}}));
    // Two replies come back, properties first and then the value, so index 1 carries the value set
    // before showing.
    const auto gain = page.take("__juce__slidergain");
    ASSERT_EQ(gain.size(), 2u);
    EXPECT_NEAR(static_cast<double>(gain[1]["value"]), 7.5, 1.0e-5);
    page.post("__juce__togglefreeze", object({{"eventType", "requestInitialUpdate"}}));
    const auto freeze = page.take("__juce__togglefreeze");
    ASSERT_EQ(freeze.size(), 2u);
    EXPECT_EQ(freeze[1]["value"], juce::var(true));
}

TEST_F(PageProtocol, AHostWindowThatIsNotViewableHasNoPageAndGetsTheCurrentValuesWhenItIsAgain)
{
    open();
    attach();
    view->goToURL("juce://juce.backend/");

    // The host hides its own window around the editor, which still counts as showing.
    page.client->viewabilityChanged(false);
    // Losing viewability navigates to about:blank, even though the component itself is still
    // showing.
    EXPECT_EQ(page.navigations, (juce::StringArray{"juce://juce.backend/", "about:blank"}));
    *processor.freeze = true;
    pumpFor(50);
    view->emitEventIfBrowserIsVisible("liveState", 1);
    // Neither the relay update for freeze nor an explicit event goes out while viewability is
    // lost.
    EXPECT_TRUE(page.events.empty()) << "nothing goes to a page that is not on screen";

    page.client->viewabilityChanged(true);
    // Regaining viewability reloads the last URL, and the reloaded page's request returns the
    // freeze value changed while hidden.
    EXPECT_EQ(page.navigations,
              (juce::StringArray{"juce://juce.backend/", "about:blank", "juce://juce.backend/"}));
    page.post("__juce__togglefreeze", object({{"eventType", "requestInitialUpdate"}}));
    const auto freeze = page.take("__juce__togglefreeze");
    ASSERT_EQ(freeze.size(), 2u);
    EXPECT_EQ(freeze[1]["value"], juce::var(true));
}

// NaN, infinity and undefined must reach the page as null. The ok value passes through, and the
// object also refers to itself.
TEST_F(PageProtocol, ValuesJsonCannotCarryReachThePageAsNull)
{
    open();
    auto* inner = new juce::DynamicObject();
    inner->setProperty("nan", std::numeric_limits<double>::quiet_NaN());
    inner->setProperty("infinite", std::numeric_limits<double>::infinity());
    inner->setProperty("undefined", juce::var::undefined());
    inner->setProperty("ok", 1.5);
    const juce::var holder(inner);
    inner->setProperty("self", holder); // a cycle
    view->emitEventIfBrowserIsVisible("odd", holder);

    const auto sent = page.take("odd");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0]["nan"].isVoid());
    EXPECT_TRUE(sent[0]["infinite"].isVoid());
    EXPECT_TRUE(sent[0]["undefined"].isVoid());
    EXPECT_DOUBLE_EQ(static_cast<double>(sent[0]["ok"]), 1.5);
    // Removing the self reference breaks the cycle, so the reference-counted object can be freed
    // when holder goes.
    inner->removeProperty("self");
}

TEST_F(PageProtocol, GoToUrlNavigatesTheEngineAndTheResourceRootIsJuceScheme)
{
    open();
    view->goToURL(juce::WebBrowserComponent::getResourceProviderRoot());
    EXPECT_EQ(page.navigations, juce::StringArray{"juce://juce.backend/"});
}

// Without keeping the page loaded, each hide navigates to about:blank and each show reloads the
// last URL. That gives four navigations for one show, hide, show, hide sequence. Kept loaded, only
// the first navigation happens.
TEST_F(PageProtocol, HidingUnloadsThePageAndShowingLoadsTheLastUrlAgainUnlessKeptLoaded)
{
    for (const bool keepLoaded : {false, true})
    {
        page.navigations.clear();
        auto options = defaultOptions();
        open(keepLoaded ? options.withKeepPageLoadedWhenBrowserIsHidden() : options, false);

        // Loading starts before the component is first shown, as an editor's constructor does.
        view->goToURL("juce://juce.backend/");
        window = std::make_unique<TestWindow>(*view);
        window->setVisible(false);
        window->setVisible(true);
        window->setVisible(false);

        const auto expected = keepLoaded ? juce::StringArray{"juce://juce.backend/"}
                                         : juce::StringArray{"juce://juce.backend/", "about:blank",
                                                             "juce://juce.backend/", "about:blank"};
        EXPECT_EQ(page.navigations, expected) << (keepLoaded ? "kept loaded" : "unloaded when hidden");
        close();
    }
}

// The provider receives the path unchanged, including ".." and a query. A nullopt from it means no
// resource is served.
TEST_F(PageProtocol, TheResourceProviderGetsThePathAsItIsAndMayAnswerNothing)
{
    juce::StringArray asked;
    open(defaultOptions().withResourceProvider(
        [&asked](const juce::String& path) -> std::optional<juce::WebBrowserComponent::Resource>
        {
            asked.add(path);
            if (path != "/index.html")
                return std::nullopt;
            return juce::WebBrowserComponent::Resource{{std::byte{'h'}, std::byte{'i'}}, "text/html"};
        }));

    const auto found = page.client->resourceRequested("/index.html");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->data.size(), 2u);
    EXPECT_EQ(found->mimeType, "text/html");

    EXPECT_FALSE(page.client->resourceRequested("/../etc/passwd?x=a/b").has_value());
    EXPECT_EQ(asked, (juce::StringArray{"/index.html", "/../etc/passwd?x=a/b"}));
}

//==============================================================================
TEST_F(PageProtocol, ASliderRelayAnswersItsInitialUpdateWithTheRangeAndTheScaledValue)
{
    open();
    attach();

    // One request yields two replies: the slider's properties, then its current value.
    page.post("__juce__slidergain", object({{"eventType", "requestInitialUpdate"}}));
    const auto sent = page.take("__juce__slidergain");
    ASSERT_EQ(sent.size(), 2u);

    const auto& properties = sent[0];
    EXPECT_EQ(properties["eventType"], juce::var("propertiesChanged"));
    EXPECT_DOUBLE_EQ(static_cast<double>(properties["start"]), 0.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(properties["end"]), 10.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(properties["skew"]), 0.5) << juce::JSON::toString(properties, true);
    EXPECT_EQ(properties["name"], juce::var("Gain"));
    EXPECT_EQ(properties["label"], juce::var("dB"));
    // 21 steps follows from range and interval: (10 - 0) / 0.5 + 1.
    EXPECT_EQ(static_cast<int>(properties["numSteps"]), 21);
    EXPECT_DOUBLE_EQ(static_cast<double>(properties["interval"]), 0.5);
    EXPECT_EQ(static_cast<int>(properties["parameterIndex"]), 0);

    EXPECT_EQ(sent[1]["eventType"], juce::var("valueChanged"));
    // The value is in the parameter's own units (2.0), not normalised to 0..1.
    EXPECT_DOUBLE_EQ(static_cast<double>(sent[1]["value"]), 2.0); // scaled, not normalised
}

// A drag maps to one begin/end gesture on parameter 0. Each valueChanged inside it becomes a
// host-notifying set of the normalised value.
TEST_F(PageProtocol, ASliderDragIsOneHostGestureWithHostNotifyingSetsInside)
{
    open();
    attach();

    // As index.js's setNormalisedValue sends them: scaled values.
    page.post("__juce__slidergain", object({{"eventType", "sliderDragStarted"}}));
    page.post("__juce__slidergain", object({{"eventType", "valueChanged"}, {"value", 2.5}}));
    page.post("__juce__slidergain", object({{"eventType", "valueChanged"}, {"value", 10.0}}));
    page.post("__juce__slidergain", object({{"eventType", "sliderDragEnded"}}));

    const auto normalised = [this](float scaled)
    { return juce::String(processor.gain->convertTo0to1(scaled), 4); };
    EXPECT_EQ(processor.takeLog(), (juce::StringArray{"begin 0", "set 0 " + normalised(2.5f),
                                                      "set 0 " + normalised(10.0f), "end 0"}));
    EXPECT_FLOAT_EQ(processor.gain->get(), 10.0f);
}

TEST_F(PageProtocol, UnbalancedDragsAndValuesThatAreNotNumbersDoNotReachTheHost)
{
    open();
    attach();

    // None of these is an acceptable slider value, not even the number 1e300.
    const juce::var notValues[] = {juce::var("5"), juce::var(), juce::var(juce::Array<juce::var>{1}),
                                   juce::var(true), juce::var(1.0e300)};
    page.post("__juce__slidergain", object({{"eventType", "sliderDragEnded"}}));
    for (const auto& v : notValues)
        page.post("__juce__slidergain", object({{"eventType", "valueChanged"}, {"value", v}}));
    page.post("__juce__slidergain", object({{"eventType", "valueChanged"}}));
    page.post("__juce__slidergain", object({{"eventType", "unknownType"}, {"value", 3}}));
    page.post("__juce__slidergain", "not an object");
    EXPECT_TRUE(processor.takeLog().isEmpty());
    // The gain keeps its starting 2.0 after all the rejected messages.
    EXPECT_FLOAT_EQ(processor.gain->get(), 2.0f);

    // A second start inside a drag does not nest gestures; closing mid-drag ends the gesture.
    page.post("__juce__slidergain", object({{"eventType", "sliderDragStarted"}}));
    page.post("__juce__slidergain", object({{"eventType", "sliderDragStarted"}}));
    close();
    // Two starts produce only one begin, and close ends the open gesture.
    EXPECT_EQ(processor.takeLog(), (juce::StringArray{"begin 0", "end 0"}));
}

TEST_F(PageProtocol, AParameterChangedOnAnotherThreadReachesThePageOnTheMessageThreadAsAScaledValue)
{
    open();
    attach();

    std::thread host([this] { processor.gain->setValueNotifyingHost(processor.gain->convertTo0to1(7.5f)); });
    host.join();
    // The change made on the host thread is not delivered synchronously, so nothing is there yet.
    EXPECT_TRUE(page.take("__juce__slidergain").empty()); // not yet: handed over asynchronously

    // Pumps the message loop until the update arrives, with 2000 as the limit passed to pumpUntil.
    ASSERT_TRUE(pumpUntil([this] { return !page.events.empty(); }, 2000));
    const auto sent = page.take("__juce__slidergain");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["eventType"], juce::var("valueChanged"));
    EXPECT_NEAR(static_cast<double>(sent[0]["value"]), 7.5, 1.0e-5);
    // The relay's own value also follows the parameter, in scaled units.
    EXPECT_FLOAT_EQ(gainRelay.getValue(), 7.5f);
}

TEST_F(PageProtocol, EachToggleChangeFromThePageIsOneCompleteGesture)
{
    open();
    attach();

    page.post("__juce__togglefreeze", object({{"eventType", "requestInitialUpdate"}}));
    const auto initial = page.take("__juce__togglefreeze");
    ASSERT_EQ(initial.size(), 2u);
    // Compared as JSON text, so the toggle's properties carry only eventType, name and
    // parameterIndex.
    EXPECT_EQ(
        juce::JSON::toString(initial[0], true),
        juce::JSON::toString(
            object({{"eventType", "propertiesChanged"}, {"name", "Freeze"}, {"parameterIndex", 1}}), true));
    EXPECT_EQ(initial[1]["value"], juce::var(false));

    page.post("__juce__togglefreeze", object({{"eventType", "valueChanged"}, {"value", true}}));
    // Each valueChanged from the page is a full begin, set, end gesture on parameter 1. A
    // non-boolean like "yes" is ignored.
    EXPECT_EQ(processor.takeLog(), (juce::StringArray{"begin 1", "set 1 1.0000", "end 1"}));
    page.post("__juce__togglefreeze", object({{"eventType", "valueChanged"}, {"value", "yes"}}));
    EXPECT_TRUE(processor.takeLog().isEmpty());
    page.post("__juce__togglefreeze", object({{"eventType", "valueChanged"}, {"value", false}}));
    EXPECT_EQ(processor.takeLog(), (juce::StringArray{"begin 1", "set 1 0.0000", "end 1"}));

    page.events.clear();
    // A host-side change reaches the page asynchronously as a boolean.
    processor.freeze->setValueNotifyingHost(1.0f);
    ASSERT_TRUE(pumpUntil([this] { return !page.events.empty(); }, 2000));
    const auto sent = page.take("__juce__togglefreeze");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["value"], juce::var(true));
}

TEST_F(PageProtocol, AComboBoxTravelsAsIndexOverChoicesLessOneBothWays)
{
    open();
    attach();

    page.post("__juce__comboBoxdivision", object({{"eventType", "requestInitialUpdate"}}));
    const auto initial = page.take("__juce__comboBoxdivision");
    ASSERT_EQ(initial.size(), 2u);
    EXPECT_EQ(initial[0]["name"], juce::var("Division"));
    EXPECT_EQ(static_cast<int>(initial[0]["parameterIndex"]), 2);
    EXPECT_EQ(namesIn(initial[0]["choices"]),
              (juce::StringArray{"1/4", "1/2", "1 bar", "2 bar", "4 bar", "8 bar"}));
    // The value travels as index / (choices - 1). With six choices, index 0 is 0.0.
    EXPECT_DOUBLE_EQ(static_cast<double>(initial[1]["value"]), 0.0);

    // index.js's setChoiceIndex(2) with six choices sends 2 / 5.
    page.post("__juce__comboBoxdivision", object({{"eventType", "valueChanged"}, {"value", 2.0 / 5.0}}));
    // 0.4 times 5 gives index 2.
    EXPECT_EQ(processor.division->getIndex(), 2);
    EXPECT_EQ(processor.takeLog(), (juce::StringArray{"begin 2", "set 2 0.4000", "end 2"}));

    // Out of range from the page is clamped by the parameter's range.
    page.post("__juce__comboBoxdivision", object({{"eventType", "valueChanged"}, {"value", 7.0}}));
    // 7.0 lies past the top of the range and lands on the last index, 5.
    EXPECT_EQ(processor.division->getIndex(), 5);
    processor.takeLog();

    page.events.clear();
    *processor.division = 3;
    ASSERT_TRUE(pumpUntil([this] { return !page.events.empty(); }, 2000));
    const auto sent = page.take("__juce__comboBoxdivision");
    ASSERT_EQ(sent.size(), 1u);
    // Index 3 goes out as 3 / 5 = 0.6.
    EXPECT_NEAR(static_cast<double>(sent[0]["value"]), 3.0 / 5.0, 1.0e-6);
}

TEST_F(PageProtocol, ANewWebViewWithTheSameRelaysTalksToItsOwnPage)
{
    open();
    attach();
    close();
    // After close no backend is alive.
    EXPECT_EQ(page.liveBackends, 0);

    open();
    attach();
    page.post("__juce__slidergain", object({{"eventType", "requestInitialUpdate"}}));
    // A fresh view reusing the same relay members answers its own page's request with the usual
    // two replies.
    EXPECT_EQ(page.take("__juce__slidergain").size(), 2u);
}

} // namespace
