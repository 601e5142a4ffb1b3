// QXBuilderActionButtonView: the builder button that runs the click and double-click actions its info holds, and that
// can be a window-drag area.
#pragma once

// Main thread. Its content never takes a click: the button does. A button
// with only a double-click action that may move its window lets single
// clicks (and every odd click) drag the window, and runs the action on the
// second click of each pair. The space bar clicks it, and so does its key
// equivalent ("qxKeyEquivalent", with exactly the modifiers of
// "qxKeyEquivalentModifierMask" among Shift, Control, Option and Command)
// while it is shown.

#include <memory>

#include "QXBuilderAction.h"
#include "QXBuilderButtonView.h"

class QXBuilderActionButtonView : public QXBuilderButtonView {
public:
    static constexpr uint16_t kSpaceKeyCode = 49;

    explicit QXBuilderActionButtonView(CGRect frame = CGRectZero) : QXBuilderButtonView(frame) { }
    std::string className() const override { return "QXBuilderActionButtonView"; }

    const std::shared_ptr<QXBuilderAction>& builderAction() const { return m_builderAction; }
    const std::shared_ptr<QXBuilderAction>& builderDoubleClickAction() const { return m_builderDoubleClickAction; }

    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    std::shared_ptr<platform::appkit::View> hitTest(CGPoint point) override;
    bool mouseDownCanMoveWindow() const override;
    std::string accessibilityRole() const override { return platform::appkit::kAccessibilityButtonRole; }
    std::optional<std::string> accessibilityLabel() const override;
    void keyDown(const platform::appkit::Event& event) override;
    bool performKeyEquivalent(const platform::appkit::Event& event) override;
    void mouseDown(const platform::appkit::Event& event) override;
    void performClick(const std::shared_ptr<platform::appkit::Responder>& sender) override;

private:
    std::shared_ptr<QXBuilderAction> m_builderAction;
    std::shared_ptr<QXBuilderAction> m_builderDoubleClickAction;
};
