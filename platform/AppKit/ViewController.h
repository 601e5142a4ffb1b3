// platform::appkit::ViewController: owns a view, loads it once, follows its appearing and disappearing, and keeps
// child controllers and a preferred content size.
#pragma once

// The view is made by loadView() on first use (a plain view unless a
// subclass makes another); viewDidLoad() follows once. The controller stands
// in the responder chain between its view and the view's superview. Its
// window's presentation calls the appearing steps. Main thread.

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::appkit {

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    ~ViewController() override = default;
    virtual std::string className() const { return "NSViewController"; }
    // The view's superview (or window) unless set otherwise.
    std::shared_ptr<Responder> nextResponder() const override;

    // Loads the view when it has none yet.
    const std::shared_ptr<View>& view();
    void setView(std::shared_ptr<View> view);
    bool isViewLoaded() const { return m_view != nullptr; }

    virtual void loadView() { setView(View::create()); }
    virtual void viewDidLoad() { }
    virtual void viewWillAppear() { }
    virtual void viewDidAppear() { }
    virtual void viewWillDisappear() { }
    virtual void viewDidDisappear() { }
    // The appearing and disappearing steps in their order, each pair once per change.
    void appear();
    void disappear();
    bool isAppeared() const { return m_appeared; }

    CGSize preferredContentSize() const { return m_preferredContentSize; }
    virtual void setPreferredContentSize(CGSize size) { m_preferredContentSize = size; }
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }

    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return m_children; }
    std::shared_ptr<ViewController> parentViewController() const { return m_parent.lock(); }

private:
    std::shared_ptr<View> m_view;
    bool m_appeared = false;
    CGSize m_preferredContentSize{0, 0};
    std::string m_title;
    std::vector<std::shared_ptr<ViewController>> m_children;
    std::weak_ptr<ViewController> m_parent;
};

} // namespace platform::appkit
