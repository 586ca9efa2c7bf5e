// Shapes a window on JUCE's own display connection with the X shape extension, which libXext
// provides; JUCE loads libX11 at run time and so is this library looked up at run time.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_extra/juce_gui_extra.h>

#include "EmbeddingShape.h"
#include "XErrorTrap.h"

#include <X11/extensions/shapeconst.h>
#include <dlfcn.h>
#include <vector>

namespace tondo::webview
{
namespace
{
using CombineRectangles = void (*)(Display*, ::Window, int, int, int, XRectangle*, int, int, int);

CombineRectangles combineRectangles()
{
    static const auto function = []() -> CombineRectangles
    {
        auto* library = ::dlopen("libXext.so.6", RTLD_LAZY | RTLD_LOCAL);
        return library != nullptr ? reinterpret_cast<CombineRectangles>(::dlsym(library, "XShapeCombineRectangles"))
                                  : nullptr;
    }();
    return function;
}
} // namespace

void setEmbeddingHoles(juce::XEmbedComponent& embedding, const juce::RectangleList<int>& holes)
{
    auto* combine = combineRectangles();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* peer = embedding.getPeer();
    const auto window = static_cast<::Window>(embedding.getHostWindowID());
    if (combine == nullptr || display == nullptr || peer == nullptr || window == 0)
        return;

    const auto scale = peer->getPlatformScaleFactor();
    const auto toPhysical = [scale](juce::Rectangle<int> r)
    { return (r.toDouble() * scale).getSmallestIntegerContainer(); };

    juce::RectangleList<int> shape(toPhysical(embedding.getLocalBounds()));
    for (const auto& hole : holes)
        shape.subtract(toPhysical(hole));

    std::vector<XRectangle> rectangles;
    for (const auto& r : shape)
        rectangles.push_back({static_cast<short>(r.getX()), static_cast<short>(r.getY()),
                              static_cast<unsigned short>(r.getWidth()), static_cast<unsigned short>(r.getHeight())});

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const ScopedXErrorTrap trap;
    combine(display, window, ShapeBounding, 0, 0, rectangles.data(), static_cast<int>(rectangles.size()), ShapeSet,
            Unsorted);
    combine(display, window, ShapeInput, 0, 0, rectangles.data(), static_cast<int>(rectangles.size()), ShapeSet,
            Unsorted);
    // Inside the trap: a window that has gone makes both requests fail, and the errors must
    // arrive before the trap ends.
    juce::X11Symbols::getInstance()->xSync(display, False);
}
} // namespace tondo::webview
