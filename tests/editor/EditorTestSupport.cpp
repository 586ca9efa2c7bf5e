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
        const testsupport::RecordingBackendScope recording(record);
        made = processor.createEditorIfNeeded();
    }

    editorComponent.reset(dynamic_cast<TondoAudioProcessorEditor*>(made));
    if (editorComponent == nullptr)
    {
        ADD_FAILURE() << "createEditor did not make a TondoAudioProcessorEditor";
        delete made;
        return;
    }

    editorComponent->setVisible(true);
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
    const auto promiseId = nextPromiseId++;

    auto* invocation = new juce::DynamicObject();
    invocation->setProperty("name", function);
    invocation->setProperty("params", arguments);
    invocation->setProperty("resultId", promiseId);

    record.events.clear();
    record.post("__juce__invoke", juce::var(invocation));

    // Answered before the call returned: no message loop has run since.
    std::vector<juce::var> answers;
    for (const auto& completion : record.take("__juce__complete"))
        if (static_cast<int>(completion["promiseId"]) == promiseId)
            answers.push_back(completion["result"]);

    if (answers.size() != 1)
    {
        ADD_FAILURE() << function << " was answered " << answers.size() << " times";
        return {};
    }
    return answers.front();
}

//==============================================================================
void EditorTest::setFromHost(const char* parameterId, float plainValue)
{
    auto* parameter = processor.apvts.getParameter(parameterId);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

std::vector<double> EditorTest::bloomProfile()
{
    std::vector<double> gains;
    const auto profile = processor.getBloomProfile();
    for (const auto& g : *profile.getArray())
        gains.push_back(static_cast<double>(g));
    return gains;
}

} // namespace editortest
