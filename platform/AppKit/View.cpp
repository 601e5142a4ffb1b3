#include "platform/AppKit/View.h"

#include "platform/AppKit/Window.h"

#include <algorithm>

namespace platform::appkit {

View::View(CGRect frame) : m_frame(frame), m_bounds(CGRectMake(0, 0, frame.size.width, frame.size.height)) { }

void View::setFrame(CGRect frame)
{
    m_frame = frame;
    m_bounds.size = frame.size;
}

bool View::isHiddenOrHasHiddenAncestor() const
{
    for (const View* view = this; view; view = view->m_superview.lock().get()) {
        if (view->m_hidden)
            return true;
    }
    return false;
}

void View::addSubview(const std::shared_ptr<View>& view)
{
    if (!view || view.get() == this || isDescendantOf(*view))
        return;
    view->removeFromSuperview();
    view->m_superview = weak_from_this();
    m_subviews.push_back(view);
}

void View::removeFromSuperview()
{
    auto superview = m_superview.lock();
    if (!superview)
        return;
    auto& siblings = superview->m_subviews;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](const auto& view) { return view.get() == this; }),
        siblings.end());
    m_superview.reset();
}

bool View::isDescendantOf(const View& view) const
{
    for (const View* ancestor = this; ancestor; ancestor = ancestor->m_superview.lock().get()) {
        if (ancestor == &view)
            return true;
    }
    return false;
}

std::shared_ptr<Window> View::window() const
{
    const View* root = this;
    while (auto superview = root->m_superview.lock())
        root = superview.get();
    return root->m_window.lock();
}

bool View::superviewIsFlipped() const
{
    auto superview = m_superview.lock();
    return superview && superview->m_flipped;
}

// The point's distance from the view's bottom-left corner, in the superview's
// scale, then placed in the superview's coordinates (the window's for a root).
CGPoint View::toSuperview(CGPoint point) const
{
    CGFloat scaleX = m_bounds.size.width != 0 ? m_frame.size.width / m_bounds.size.width : 1;
    CGFloat scaleY = m_bounds.size.height != 0 ? m_frame.size.height / m_bounds.size.height : 1;
    CGFloat dx = (point.x - m_bounds.origin.x) * scaleX;
    CGFloat dy = (point.y - m_bounds.origin.y) * scaleY;
    CGFloat up = m_flipped ? m_frame.size.height - dy : dy;
    CGFloat y = superviewIsFlipped() ? m_frame.origin.y + (m_frame.size.height - up) : m_frame.origin.y + up;
    return CGPointMake(m_frame.origin.x + dx, y);
}

CGPoint View::fromSuperview(CGPoint point) const
{
    CGFloat scaleX = m_frame.size.width != 0 ? m_bounds.size.width / m_frame.size.width : 1;
    CGFloat scaleY = m_frame.size.height != 0 ? m_bounds.size.height / m_frame.size.height : 1;
    CGFloat up = superviewIsFlipped() ? m_frame.size.height - (point.y - m_frame.origin.y) : point.y - m_frame.origin.y;
    CGFloat dy = m_flipped ? m_frame.size.height - up : up;
    return CGPointMake(m_bounds.origin.x + (point.x - m_frame.origin.x) * scaleX, m_bounds.origin.y + dy * scaleY);
}

CGPoint View::convertPointToView(CGPoint point, const View* view) const
{
    for (const View* step = this; step; step = step->m_superview.lock().get())
        point = step->toSuperview(point);
    return view ? view->convertPointFromView(point, nullptr) : point;
}

CGPoint View::convertPointFromView(CGPoint point, const View* view) const
{
    if (view)
        point = view->convertPointToView(point, nullptr);
    std::vector<const View*> chain;
    for (const View* step = this; step; step = step->m_superview.lock().get())
        chain.push_back(step);
    for (auto step = chain.rbegin(); step != chain.rend(); ++step)
        point = (*step)->fromSuperview(point);
    return point;
}

CGRect View::convertRectToView(CGRect rect, const View* view) const
{
    rect = CGRectStandardize(rect);
    CGPoint a = convertPointToView(rect.origin, view);
    CGPoint b = convertPointToView(CGPointMake(CGRectGetMaxX(rect), CGRectGetMaxY(rect)), view);
    return CGRectStandardize(CGRectMake(a.x, a.y, b.x - a.x, b.y - a.y));
}

CGRect View::convertRectFromView(CGRect rect, const View* view) const
{
    rect = CGRectStandardize(rect);
    CGPoint a = convertPointFromView(rect.origin, view);
    CGPoint b = convertPointFromView(CGPointMake(CGRectGetMaxX(rect), CGRectGetMaxY(rect)), view);
    return CGRectStandardize(CGRectMake(a.x, a.y, b.x - a.x, b.y - a.y));
}

} // namespace platform::appkit
