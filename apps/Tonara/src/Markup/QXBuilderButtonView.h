// QXBuilderButtonView: the button of every markup button: its accessibility from its info and content, dimmed while
// pressed, and keeping the focus by the rules of the application's controls.
#pragma once

// Main thread. The view itself is the accessibility element (its cell is
// not), unless its content holds a control, which then stays reachable on
// its own. Its label, role description and help come from its helper, else
// from the host that speaks for the focused control, else from its content.
// While pressed it shows its idle opacity times "qxPressedOpacity" (0.8);
// the idle opacity is "qxOpacity" when the info has it, else the alpha it
// had when the press began. Disabling it while it has the keyboard focus
// keeps the focus. A click inside a list row gives the focus first.

#include <functional>
#include <optional>

#include "QXButtonView.h"

class QXBuilderButtonView : public QXButtonView {
public:
    explicit QXBuilderButtonView(CGRect frame = CGRectZero) : QXButtonView(frame) { }
    std::string className() const override { return "QXBuilderButtonView"; }

    bool pressOpacityApplied() const { return m_pressOpacityApplied; }
    double pressIdleOpacity() const { return m_pressIdleOpacity; }
    bool keepsFocusWhileDisabling() const { return m_keepsFocusWhileDisabling; }

    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    bool vlUpdateCustom() override;

    // Whether a view below, not hidden from accessibility, is a control.
    bool containsAXControls();
    // The first answer of `ask` over the helpers of the content, breadth
    // first, leaving out hidden views and controls with what is below them.
    std::optional<Value> contentAXValue(const std::function<std::optional<Value>(QXElement& helper)>& ask);

    bool isAccessibilityElement() const override;
    std::string accessibilityRole() const override;
    std::optional<std::string> accessibilityRoleDescription() const override;
    std::optional<std::string> accessibilityTitle() const override { return std::nullopt; }
    std::optional<std::string> accessibilityLabel() const override;
    std::optional<Value> accessibilityValue() const override;
    std::optional<std::string> accessibilityHelp() const override;
    std::optional<std::vector<std::string>> accessibilityActionNames() const override;
    bool accessibilityPerformAction(const std::string& action) override;
    bool accessibilityPerformPress() override;
    void setAccessibilityFocused(bool focused) override;

    bool canBecomeKeyView() const override;
    bool acceptsFirstResponder() const override;
    void setEnabled(bool enabled) override;
    bool resignFirstResponder() override;
    void mouseDown(const platform::appkit::Event& event) override;

protected:
    // The texts of the content's helpers: a title, else a label.
    std::optional<std::string> contentAXText(const std::function<std::optional<std::string>(QXElement& helper)>& ask) const;
    QXElement& helper() const { return const_cast<QXBuilderButtonView*>(this)->vlHelper(); }

private:
    bool m_pressOpacityApplied = false;
    double m_pressIdleOpacity = 1.0;
    bool m_keepsFocusWhileDisabling = false;
};
