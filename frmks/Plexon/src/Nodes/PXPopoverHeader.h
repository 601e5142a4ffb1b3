// PXPopoverHeader and HeaderStack: a popover's header, which lines up its left buttons, its title and its right
// buttons, and the stacks that hold the buttons.
#pragma once

// Main thread. The header keeps constraint records between itself and the
// three views, and since the platform resolves sizes only, it places them
// itself by the same rules, now and whenever its frame changes: it hugs its
// content (as high as the highest of them), each is centred on its height,
// the left stack at its left edge, the right one at its right edge, the
// title (when there is one) on its centre; without a title the left stack
// stretches until left and right meet at the system spacing.

#include "QXView.h"

#include "platform/AppKit/StackView.h"

#include <memory>

// A row centred on its cross axis, filling proportionally, 5 points apart, laid out by the stack itself.
std::shared_ptr<platform::appkit::StackView> headerStack();

// The header stack with room on the right.
class HeaderStack : public platform::appkit::StackView {
public:
    explicit HeaderStack(CGRect frame);
};

class PXPopoverHeader : public QXView {
public:
    using QXView::QXView;
    std::string className() const override { return "PXPopoverHeader"; }
    static void registerInfoClass();

    // The views must be in the view tree already; `title` may be none.
    void lineUpWithLeft(const std::shared_ptr<platform::appkit::View>& left,
        const std::shared_ptr<platform::appkit::View>& title, const std::shared_ptr<platform::appkit::View>& right);
    // Places the lined-up views again, their stacks sized to what they show (a button hidden or shown).
    void placeLinedUpViews();

    void viewFrameDidChange(CGRect oldFrame) override;

private:
    std::weak_ptr<platform::appkit::View> m_left;
    std::weak_ptr<platform::appkit::View> m_title;
    std::weak_ptr<platform::appkit::View> m_right;
    bool m_placing = false;
};
