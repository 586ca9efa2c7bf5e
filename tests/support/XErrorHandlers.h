#pragma once

// JUCE installs an X error handler only in stand-alone applications; a plain program has Xlib's
// default, which exits the process on the first error. Without a window manager (as under Xvfb)
// JUCE 7's windows ask for atoms and properties that only a window manager defines, which is such
// an error. Call one of these once, before JUCE's GUI starts.

namespace testsupport
{
/** Prints X errors instead of dying of them; BadAtom, the window-manager case, is not printed. */
void installXErrorPrinter();

/** Ignores X errors, as a host that installed its own handler does. */
void ignoreXErrorsAsAHostWould();
} // namespace testsupport
