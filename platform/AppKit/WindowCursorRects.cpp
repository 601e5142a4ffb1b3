// platform::appkit::WindowCursorRects: the switch kept on the window, the rectangles on the views.
#include "platform/AppKit/WindowCursorRects.h"

#include <memory>

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

namespace platform::appkit {
namespace {

// Only its address matters: the key of the window's associated switch.
constexpr char kDisabledKey = 0;

} // namespace

void disableCursorRects(Window& window)
{
    window.setAssociatedObject(&kDisabledKey, std::make_shared<bool>(true));
}

void enableCursorRects(Window& window)
{
    window.setAssociatedObject(&kDisabledKey, nullptr);
}

bool areCursorRectsEnabled(const Window& window)
{
    return !window.associatedObject(&kDisabledKey);
}

void invalidateCursorRectsForView(Window&, View& view)
{
    view.discardCursorRects();
    view.resetCursorRects();
}

std::optional<std::string> cursorForPoint(Window& window, CGPoint point)
{
    if (!areCursorRectsEnabled(window))
        return std::nullopt;
    const auto content = window.contentView();
    return content ? content->cursorAtPoint(point) : std::nullopt;
}

} // namespace platform::appkit
