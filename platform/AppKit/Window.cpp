#include "platform/AppKit/Window.h"

#include "platform/AppKit/Screen.h"

#include <atomic>

namespace platform::appkit {

namespace {

std::atomic<uint32_t> s_nextNumber {1};

std::vector<std::weak_ptr<Window>>& windowList()
{
    static auto* windows = new std::vector<std::weak_ptr<Window>>();   // Main thread only; never destroyed.
    return *windows;
}

CGFloat area(CGRect rect)
{
    return CGRectIsNull(rect) ? 0 : CGRectGetWidth(rect) * CGRectGetHeight(rect);
}

} // namespace

Window::Window(Key, CGRect contentRect, WindowStyleMask style)
    : m_number(s_nextNumber.fetch_add(1)), m_style(style), m_frame(contentRect),
      m_contentView(View::create(CGRectMake(0, 0, contentRect.size.width, contentRect.size.height)))
{
}

void Window::didCreate()
{
    m_contentView->m_window = weak_from_this();
    auto& windows = windowList();
    std::erase_if(windows, [](const auto& window) { return window.expired(); });
    windows.push_back(weak_from_this());
}

void Window::setFrame(CGRect frame, bool display)
{
    m_frame = frame;
    m_displayed = display;
    if (m_contentView)
        m_contentView->setFrame(CGRectMake(0, 0, frame.size.width, frame.size.height));
}

void Window::setContentView(std::shared_ptr<View> view)
{
    if (m_contentView)
        m_contentView->m_window.reset();
    m_contentView = std::move(view);
    if (!m_contentView)
        return;
    m_contentView->removeFromSuperview();
    m_contentView->m_window = weak_from_this();
    m_contentView->setFrame(CGRectMake(0, 0, m_frame.size.width, m_frame.size.height));
}

WindowOcclusionState Window::occlusionState() const
{
    if (m_occlusion)
        return *m_occlusion;
    return m_visible ? kWindowOcclusionStateVisible : 0;
}

std::shared_ptr<Screen> Window::screen() const
{
    std::shared_ptr<Screen> best;
    CGFloat bestArea = 0;
    for (const auto& screen : Screen::screens()) {
        CGFloat shared = area(CGRectIntersection(m_frame, screen->frame()));
        if (shared > bestArea) {
            best = screen;
            bestArea = shared;
        }
    }
    return best;
}

Panel::Panel(Key key, CGRect contentRect, WindowStyleMask style) : Window(key, contentRect, style)
{
    setHidesOnDeactivate(true);
}

void Panel::setFloatingPanel(bool floating)
{
    m_floating = floating;
    setLevel(floating ? kFloatingWindowLevel : kNormalWindowLevel);
}

std::vector<std::shared_ptr<Window>> applicationWindows()
{
    std::vector<std::shared_ptr<Window>> windows;
    for (const auto& weak : windowList()) {
        if (auto window = weak.lock())
            windows.push_back(window);
    }
    return windows;
}

} // namespace platform::appkit
