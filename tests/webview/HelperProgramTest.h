#pragma once

// The base of tests that name another helper program: whatever a test chose, the next one starts
// with the helper that was built beside it again.

#include "WebViewTestSupport.h"

#include <gtest/gtest.h>

namespace webviewtest
{

class HelperProgramTest : public ::testing::Test
{
protected:
    void TearDown() override { tondo::webview::setHelperExecutable(juce::File(TONDO_WEBVIEW_HELPER_PATH)); }
};

} // namespace webviewtest
