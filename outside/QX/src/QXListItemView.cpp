// QXListItemView: a row's press handed to its dragger, and the role it reads as.
#include "QXListItemView.h"

#include "QXListDragger.h"

std::string QXListItemView::accessibilityRole() const
{
    std::string told = QXView::accessibilityRole();
    return told.empty() ? std::string(platform::appkit::kAccessibilityRowRole) : told;
}

void QXListItemView::mouseDown(const platform::appkit::Event& event)
{
    // A press that a touch or a lost mouse-up left behind ends before the next begins.
    if (auto earlier = std::move(m_press); earlier && earlier->pressActive())
        earlier->cancelHook();
    auto press = QXListDragger::press(event, *this);
    if (!press) {
        QXView::mouseDown(event);
        return;
    }
    if (press->pressActive())
        m_press = std::move(press);
}

void QXListItemView::mouseDragged(const platform::appkit::Event& event)
{
    if (!m_press) {
        QXView::mouseDragged(event);
        return;
    }
    // Held: the drag may end the press, and a model change may release this row.
    auto press = m_press;
    press->pressMoved(event);
    if (!press->pressActive() && m_press == press)
        m_press.reset();
}

void QXListItemView::mouseUp(const platform::appkit::Event& event)
{
    auto press = std::move(m_press);
    if (!press) {
        QXView::mouseUp(event);
        return;
    }
    press->pressEnded(&event);
}
