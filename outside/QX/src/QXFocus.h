// QXFocus: a window's keyboard focus among the runtime's focus elements, and the elements that stand for responders.
#pragma once

// Main queue only. A focus element stands for one view (the responder it
// is made for) and is kept while that view lives: code that wants the
// runtime to move the keyboard past a view as one stop (a list of rows,
// say, whose controls come and go) makes it an element. A window's focus
// object (QXWindow::focus()) moves the keyboard from an element to the
// nearest view along the window's key-view loop, made afresh, that can
// become the key view and lies outside the element's view.
//
//     QXFocus::makeElement(list);
//     if (auto element = QXFocus::elementForResponder(*list))
//         window->focus().focusNextStopFrom(*element, true);

#include <memory>

namespace platform::appkit {
class Responder;
class View;
class Window;
}

class QXFocusElement {
public:
    explicit QXFocusElement(const std::shared_ptr<platform::appkit::View>& view) : m_view(view) { }
    // None once the view is gone.
    std::shared_ptr<platform::appkit::View> view() const { return m_view.lock(); }

private:
    std::weak_ptr<platform::appkit::View> m_view;
};

class QXFocus {
public:
    explicit QXFocus(platform::appkit::Window& window) : m_window(window) { }
    QXFocus(const QXFocus&) = delete;
    QXFocus& operator=(const QXFocus&) = delete;

    // The element made for `view`, made now when it has none yet.
    static std::shared_ptr<QXFocusElement> makeElement(const std::shared_ptr<platform::appkit::View>& view);
    // `view` stands for itself again.
    static void removeElement(const platform::appkit::View& view);
    // The element standing for `responder` itself; none when it has none (a view inside an element's view has none
    // of its own).
    static std::shared_ptr<QXFocusElement> elementForResponder(const platform::appkit::Responder& responder);

    // The first view after (before, `forward` false) the element's view along the key-view loop that can become the
    // key view and lies outside the element's view becomes the window's first responder. False when the element's
    // view is gone or in another window, when the loop has no such view, or when the view refuses.
    bool focusNextStopFrom(const QXFocusElement& element, bool forward);

private:
    platform::appkit::Window& m_window;
};
