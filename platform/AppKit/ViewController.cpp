// platform::appkit::ViewController: loading once, the responder chain's place, appearing, children.
#include "platform/AppKit/ViewController.h"

#include "platform/Foundation/Check.h"

#include <algorithm>

namespace platform::appkit {

const std::shared_ptr<View>& ViewController::view()
{
    if (!m_view) {
        loadView();
        platform::check(m_view != nullptr, "loadView() must set a view");
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    if (m_view && m_view->Responder::nextResponder().get() == this)
        m_view->setNextResponder({});
    m_view = std::move(view);
    if (!m_view)
        return;
    // Between the view and its superview: what the view leaves reaches the controller first.
    m_view->setNextResponder(weak_from_this());
}

std::shared_ptr<Responder> ViewController::nextResponder() const
{
    if (auto set = Responder::nextResponder())
        return set;
    if (!m_view)
        return nullptr;
    if (auto superview = m_view->superview())
        return superview;
    return m_view->window();
}

void ViewController::appear()
{
    if (m_appeared)
        return;
    (void)view();
    viewWillAppear();
    m_appeared = true;
    viewDidAppear();
}

void ViewController::disappear()
{
    if (!m_appeared)
        return;
    viewWillDisappear();
    m_appeared = false;
    viewDidDisappear();
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child)
{
    platform::check(child && child.get() != this, "a controller cannot be its own child");
    child->removeFromParentViewController();
    child->m_parent = weak_from_this();
    m_children.push_back(child);
}

void ViewController::removeFromParentViewController()
{
    auto parent = m_parent.lock();
    if (!parent)
        return;
    std::erase_if(parent->m_children, [this](const auto& child) { return child.get() == this; });
    m_parent.reset();
}

} // namespace platform::appkit
