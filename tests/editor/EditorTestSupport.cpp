/*
 * Opens an editor the way a host does and plays the page's side of JUCE's native-function protocol
 * against it. The constructor has the processor make the editor while a RecordingBackendScope on
 * record is open, then shows the editor on the desktop and pumps the loop until it is showing.
 * call turns its arguments into JSON text for callWithArgumentsText. callWithArgumentsText posts
 * an invoke event and reads back the completion whose promiseId matches. EditorTest's helpers
 * reach the processor's parameters and bloom profile directly, without the page.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace editortest
{
//==============================================================================
OpenEditor::OpenEditor(TondoAudioProcessor& processorIn) : processor(processorIn)
{
    // As a host asks for it: the processor makes the editor and remembers it as its active one.
    juce::AudioProcessorEditor* made = nullptr;
    {
        // The scope is open only while the editor is made, so whatever it installs is in place
        // when createEditorIfNeeded builds the web view, and is gone afterwards.
        const testsupport::RecordingBackendScope recording(record);
        made = processor.createEditorIfNeeded();
    }

    // If made is of another type the cast gives nullptr, and made is deleted here instead of being
    // owned.
    editorComponent.reset(dynamic_cast<TondoAudioProcessorEditor*>(made));
    if (editorComponent == nullptr)
    {
        ADD_FAILURE() << "createEditor did not make a TondoAudioProcessorEditor";
        delete made;
        return;
    }

    editorComponent->setVisible(true);
    // Events reach only a showing web view, so the editor gets its own desktop window, and the
    // wait below allows up to 5000 ms for it to appear.
    editorComponent->addToDesktop(juce::ComponentPeer::windowHasDropShadow);
    pumpUntil([this] { return editorComponent->isShowing(); }, 5000);
}

OpenEditor::~OpenEditor()
{
    close();
}

void OpenEditor::close()
{
    editorComponent.reset();
}

juce::WebBrowserComponent* OpenEditor::webView()
{
    for (auto* child : editorComponent->getChildren())
        if (auto* view = dynamic_cast<juce::WebBrowserComponent*>(child))
            return view;
    return nullptr;
}

juce::var OpenEditor::call(const juce::String& function, const juce::Array<juce::var>& arguments)
{
    return callWithArgumentsText(function, juce::JSON::toString(juce::var(arguments), true));
}

juce::var OpenEditor::callWithArgumentsText(const juce::String& function, const juce::String& argumentsJson)
{
    // Ids start at 0 and rise with each call, so a completion can only be matched to the call that
    // sent it.
    const auto promiseId = nextPromiseId++;

    // Written out by hand, so a test can send number literals that JUCE's JSON writer never makes.
    record.events.clear();
    record.postRaw(
        "{\"eventId\": \"__juce__invoke\", \"payload\": {\"name\": " + juce::JSON::toString(function) +
        ", \"params\": " + argumentsJson + ", \"resultId\": " + juce::String(promiseId) + "}}");

    // Answered before the call returned: no message loop has run since.
    std::vector<juce::var> answers;
    // take returns only completion events; any whose promiseId belongs to another call are
    // skipped.
    for (const auto& completion : record.take("__juce__complete"))
        if (static_cast<int>(completion["promiseId"]) == promiseId)
            answers.push_back(completion["result"]);

    // No answer or more than one both fail the test, and the caller then gets a void var.
    if (answers.size() != 1)
    {
        ADD_FAILURE() << function << " with " << argumentsJson << " was answered " << answers.size()
                      << " times";
        return {};
    }
    return answers.front();
}

//==============================================================================
void EditorTest::setFromHost(const char* parameterId, float plainValue)
{
    // The id must name a parameter of the apvts. The plain value is mapped into 0..1 through the
    // parameter's own range before it is set.
    auto* parameter = processor.apvts.getParameter(parameterId);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

std::vector<double> EditorTest::bloomProfile()
{
    std::vector<double> gains;
    const auto profile = processor.getBloomProfile();
    // The profile is read as an array, and each gain is converted to a double.
    for (const auto& g : *profile.getArray())
        gains.push_back(static_cast<double>(g));
    return gains;
}

} // namespace editortest
