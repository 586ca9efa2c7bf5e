#pragma once

// X errors that the server raises on the framework's own display connection belong to this
// module: requests about windows that the host or its window manager has just destroyed, atoms
// that only a window manager defines. Xlib hands every error of the process to one handler, and
// JUCE installs its own only in stand-alone applications, so in a plug-in they reach the host's.
// A host that kept Xlib's default handler exits on the first one, and so does a GTK 2 host on an
// error of a connection it did not open.

namespace tondo::editor
{

/** Puts a handler in front of the process's X error handler that drops the errors of JUCE's own
    display connection and passes every other error on to the handler it replaced. The first call
    installs it; it stays until the module is unloaded, because errors arrive late, with the next
    reply read on that connection. Message thread. */
void installXErrorFilter();

} // namespace tondo::editor
