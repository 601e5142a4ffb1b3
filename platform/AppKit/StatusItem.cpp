#include "platform/AppKit/StatusItem.h"

#include "platform/AppKit/Application.h"
#include "platform/System/WindowServerScene.h"

#include <algorithm>

namespace platform::appkit {

StatusBarWindow::StatusBarWindow(Key key, CGRect frame) : Window(key, frame, kWindowStyleMaskBorderless)
{
    setLevel(kStatusWindowLevel);
}

StatusItem::StatusItem(CGFloat length, std::shared_ptr<StatusBarWindow> window)
    : m_length(length), m_button(std::make_shared<StatusBarButton>(CGRectMake(0, 0, length, window->frame().size.height))),
      m_window(std::move(window))
{
    m_window->contentView()->addSubview(m_button);
    m_window->orderFront();
}

void StatusItem::setVisible(bool visible)
{
    m_visible = visible;
    if (visible)
        m_window->orderFront();
    else
        m_window->orderOut();
}

bool StatusItem::removeByUser()
{
    if (!(m_behavior & kStatusItemBehaviorRemovalAllowed) || !m_visible)
        return false;
    setVisible(false);
    if (m_behavior & kStatusItemBehaviorTerminationOnRemoval)
        Application::shared().terminate();
    return true;
}

StatusBar& StatusBar::systemStatusBar()
{
    static auto* bar = new StatusBar();   // Never destroyed.
    return *bar;
}

CGFloat StatusBar::thickness() const
{
    return system::WindowServerScene::current()->statusBarThickness;
}

std::shared_ptr<StatusItem> StatusBar::statusItemWithLength(CGFloat length)
{
    auto scene = system::WindowServerScene::current();
    CGRect primary = scene->screens.empty() ? CGRectZero : scene->screens.front().frame;
    CGFloat right = scene->statusItemsRightEdge.value_or(CGRectGetMaxX(primary));
    std::erase_if(m_items, [](const auto& item) { return item.expired(); });
    for (const auto& weak : m_items)
        right -= weak.lock()->length();
    CGFloat thickness = scene->statusBarThickness;
    auto window = Window::create<StatusBarWindow>(CGRectMake(right - length, CGRectGetMaxY(primary) - thickness, length, thickness));
    auto item = std::make_shared<StatusItem>(length, std::move(window));
    m_items.push_back(item);
    return item;
}

void StatusBar::removeStatusItem(const std::shared_ptr<StatusItem>& item)
{
    if (!item)
        return;
    std::erase_if(m_items, [&](const auto& weak) { return weak.expired() || weak.lock() == item; });
    if (item->m_button)
        item->m_button->removeFromSuperview();
    item->m_window->orderOut();
}

} // namespace platform::appkit
