#pragma once

#include <functional>

namespace testsupport
{
/** Runs JUCE's message loop until the condition holds or the time is up; returns the condition. */
bool pumpUntil(const std::function<bool()>& condition, int timeoutMs);

/** Runs JUCE's message loop for a while. */
void pumpFor(int ms);
} // namespace testsupport
