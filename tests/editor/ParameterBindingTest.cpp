// The relays and parameter attachments: which parameters the page reaches, under which name and
// kind, and that values travel both ways.

#include "EditorTestSupport.h"
#include "ParameterIds.h"

#include <gtest/gtest.h>

#include <thread>

using namespace editortest;

namespace
{
// Each test gets its own processor with an editor opened on it as a member. The editor is made
// after the processor and deleted before it.
class ParameterBinding : public ::testing::Test, protected EditorTest
{
protected:
    OpenEditor open{processor};

    juce::var event(const juce::String& type, const juce::var& value = {})
    {
        auto* object = new juce::DynamicObject();
        object->setProperty("eventType", type);
        // A void value leaves the value property out, as the requestInitialUpdate and drag events
        // carry none.
        if (!value.isVoid())
            object->setProperty("value", value);
        return juce::var(object);
    }

    // What the page's state object of this event id hears when it asks for its first update.
    std::vector<juce::var> initialUpdate(const juce::String& eventId)
    {
        open.page().events.clear();
        // The relay's replies are taken at once without pumping, so they must arrive while post is
        // still running.
        open.page().post(eventId, event("requestInitialUpdate"));
        return open.page().take(eventId);
    }
};

TEST_F(ParameterBinding, FifteenParametersAnswerThePageUnderTheirOwnNameAndKind)
{
    const struct
    {
        const char* parameterId;
        const char* kind;
    } bound[] = {
        {ParameterIds::mix, "slider"},         {ParameterIds::decay, "slider"},
        {ParameterIds::lush, "slider"},        {ParameterIds::size, "slider"},
        {ParameterIds::predelay, "slider"},    {ParameterIds::width, "slider"},
        {ParameterIds::damp, "slider"},        {ParameterIds::duck, "slider"},
        {ParameterIds::air, "slider"},         {ParameterIds::sweep, "slider"},
        {ParameterIds::sweepres, "slider"},    {ParameterIds::freeze, "toggle"},
        {ParameterIds::syncDecay, "toggle"},   {ParameterIds::decayDiv, "comboBox"},
        {ParameterIds::sweeprate, "comboBox"},
    };

    for (const auto& b : bound)
    {
        // The event id joins JUCE's prefix, the kind and the parameter id, for example
        // __juce__slidermix.
        const auto eventId = juce::String("__juce__") + b.kind + b.parameterId;
        const auto updates = initialUpdate(eventId);
        // A bound relay answers with exactly two events: its properties first, then its value.
        ASSERT_EQ(updates.size(), 2u) << eventId;

        auto* parameter = processor.apvts.getParameter(b.parameterId);
        const auto& properties = updates[0];
        EXPECT_EQ(properties["eventType"].toString(), "propertiesChanged") << eventId;
        // getName(100) allows up to 100 characters, so the page gets the name as the parameter
        // gives it.
        EXPECT_EQ(properties["name"].toString(), parameter->getName(100)) << eventId;
        EXPECT_EQ(static_cast<int>(properties["parameterIndex"]), parameter->getParameterIndex()) << eventId;

        if (juce::String(b.kind) == "slider")
        {
            // Sliders report the end of their range in the parameter's own units.
            EXPECT_FLOAT_EQ(static_cast<float>(properties["end"]), parameter->getNormalisableRange().end)
                << eventId;
        }
        if (juce::String(b.kind) == "comboBox")
        {
            // A combo box sends as many choices as the parameter has steps.
            EXPECT_EQ(properties["choices"].size(), parameter->getNumSteps()) << eventId;
        }

        EXPECT_EQ(updates[1]["eventType"].toString(), "valueChanged") << eventId;
    }

    // Send high-pass and bass decay have no relay at all.
    EXPECT_TRUE(initialUpdate("__juce__slidersendhp").empty());
    EXPECT_TRUE(initialUpdate("__juce__sliderbassdecay").empty());
}

TEST_F(ParameterBinding, ThePagesControlsSetTheirParameters)
{
    // The drag events bracket the change as the page's slider sends it. The value 0.8 is the mix
    // itself, not a 0..1 position.
    open.page().post("__juce__slidermix", event("sliderDragStarted"));
    open.page().post("__juce__slidermix", event("valueChanged", 0.8));
    open.page().post("__juce__slidermix", event("sliderDragEnded"));
    EXPECT_FLOAT_EQ(valueOf(ParameterIds::mix), 0.8f);

    // Sliders carry the parameter's own units: seconds for decay.
    open.page().post("__juce__sliderdecay", event("valueChanged", 3.0));
    EXPECT_FLOAT_EQ(valueOf(ParameterIds::decay), 3.0f);

    open.page().post("__juce__togglefreeze", event("valueChanged", true));
    EXPECT_EQ(valueOf(ParameterIds::freeze), 1.0f);

    // A choice travels as index / (choices - 1): 0.4 is "1 bar", the third of six.
    open.page().post("__juce__comboBoxdecayDiv", event("valueChanged", 0.4));
    // 0.4 × (6 − 1) = 2, so decayDiv holds index 2.
    EXPECT_EQ(valueOf(ParameterIds::decayDiv), 2.0f);
}

TEST_F(ParameterBinding, AChangeByTheHostReachesThePageOnlyForBoundParameters)
{
    open.page().events.clear();

    // From a host thread; the attachment hands it to the message thread.
    std::thread host([this] { setFromHost(ParameterIds::decay, 7.5f); });
    // The thread is joined before pumping. The relay's valueChanged reaches the page only once the
    // message loop runs.
    host.join();
    ASSERT_TRUE(pumpUntil(
        [this]
        {
            for (const auto& e : open.page().events)
                if (e.id == "__juce__sliderdecay" && e.payload["eventType"] == juce::var("valueChanged"))
                    return std::abs(static_cast<double>(e.payload["value"]) - 7.5) < 1.0e-4;
            return false;
        },
        2000));

    // "size" has a relay but no control on the page; "sendhp" reaches no relay.
    open.page().events.clear();
    setFromHost(ParameterIds::size, 1.5f);
    setFromHost(ParameterIds::sendhp, 300.0f);
    // 50 ms of pumping gives any relay update time to reach the page before the ids are collected.
    pumpFor(50);
    juce::StringArray relayEvents;
    for (const auto& e : open.page().events)
        if (e.id.startsWith("__juce__"))
            relayEvents.add(e.id);
    // Exactly one relay event is expected, from size, and none for sendhp.
    EXPECT_EQ(relayEvents, juce::StringArray{"__juce__slidersize"});
}

TEST_F(ParameterBinding, AnEditorOpenedAgainStartsFromTheParametersCurrentValues)
{
    // The first editor is deleted before the change, so only the new editor can report the change.
    open.close();
    setFromHost(ParameterIds::lush, 0.66f);

    OpenEditor again(processor);
    again.page().events.clear();
    again.page().post("__juce__sliderlush", event("requestInitialUpdate"));
    const auto updates = again.page().take("__juce__sliderlush");
    ASSERT_EQ(updates.size(), 2u);
    // updates[1] is the valueChanged reply. It must carry the 0.66 that was set while no editor
    // was open.
    EXPECT_NEAR(static_cast<double>(updates[1]["value"]), 0.66, 1.0e-6);
}

} // namespace
