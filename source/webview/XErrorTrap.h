#pragma once

// While one of these exists, X errors are ignored instead of reaching the process's error
// handler. A host that never installed one gets Xlib's default, which exits the process; the
// embedded window of a helper that has died turns every request about it into such an error.
// Message thread only; errors of requests made inside the scope must be flushed (XSync) inside it.

namespace tondo::webview
{

class ScopedXErrorTrap
{
public:
    ScopedXErrorTrap();
    ~ScopedXErrorTrap();

    ScopedXErrorTrap(const ScopedXErrorTrap&) = delete;
    ScopedXErrorTrap& operator=(const ScopedXErrorTrap&) = delete;

private:
    using Handler = int (*)(void*, void*);
    using SetHandler = Handler (*)(Handler);

    SetHandler setHandler = nullptr;
    Handler previous = nullptr;
};

} // namespace tondo::webview
