// TNQXSystemCheckBoxButton: the platform's own check box in a markup view tree: on, off or mixed by the sign of its
// value, sized like a markup view, writing its new state when clicked; checkBoxRowContent, the box and its label.
#pragma once

// Main queue only. A view of the markup that is a platform button of the
// switch type: its cell (platform/AppKit's ButtonCell) holds the three
// states, the title, the font and the highlight, and measures it. The value
// shown is the sign of an integer from a number or a Boolean (anything else
// is 0): 1 on, -1 mixed, 0 off. A click (the pointer released on the box, the
// label's click, an assistive press) of an enabled box takes it to on from
// off or mixed and to off from on, then writes the state to the model,
// committed. Mixed is only ever shown, never reached by clicking: a box
// bound to a setting that is off goes on. Info keys, read at every
// vlSetInfo(): "qxTitle" (the title; the box stands alone without one),
// "qxFontSize" (the system font of that size) and "qxCanBecomeKeyView"
// (false keeps the box out of the key-view loop).
//
//     auto box = vlObjectFromInfo<TNQXSystemCheckBoxButton>(info, "TNQXSystemCheckBoxButton").value();
//     box->vlSetViewValue(Value(-5));   // mixed
//     box->performClick();              // on, and 1 written to the model

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/ButtonCell.h"
#include "platform/AppKit/Control.h"

#include "QXMarkupNode.h"
#include "QXView.h"

class TNQXSystemCheckBoxButton : public QXView, public platform::appkit::Control {
public:
    // The least a measured box is along each axis, so that it stays easy to hit.
    static constexpr CGFloat kMinimumSide = 20;

    explicit TNQXSystemCheckBoxButton(CGRect frame = CGRectZero);
    std::string className() const override { return "TNQXSystemCheckBoxButton"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    // True exactly when the state changed.
    bool vlSetViewValue(const std::optional<Value>& value) override;
    std::optional<Value> vlViewValue() const override;
    bool vlIsLeaf() const override { return true; }
    // What a scratch switch cell with this title and font needs, each side at least kMinimumSide.
    CGSize vlMeasureContentSize() const;
    CGSize vlDesiredSize() const override { return vlMeasureContentSize(); }
    double contentWidthForHeight(double) override { return vlMeasureContentSize().width; }
    double contentHeightForWidth(double) override { return vlMeasureContentSize().height; }
    CGSize intrinsicContentSize() const override { return vlMeasureContentSize(); }
    void viewFrameDidChange(CGRect oldFrame) override;
    void vlSetEnabled(bool enabled) override;

    const std::string& checkboxTitle() const { return m_checkboxTitle; }
    platform::appkit::ButtonCell& buttonCell() { return m_buttonCell; }
    const platform::appkit::ButtonCell& buttonCell() const { return m_buttonCell; }
    int64_t buttonState() const { return m_buttonCell.state(); }
    void setHighlighted(bool highlighted);

    // The click as the button takes it: nothing while disabled; else the next
    // state, then toggleValue().
    void performClick();
    // The click's action: the state to the model, committed.
    void toggleValue();

    bool acceptsFirstResponder() const override;
    bool canBecomeKeyView() const override;
    void mouseDown(const platform::appkit::Event& event) override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

    std::string accessibilityRole() const override;
    std::optional<std::string> accessibilityLabel() const override;
    std::optional<std::string> accessibilityHelp() const override;
    std::optional<Value> accessibilityValue() const override;
    bool accessibilityPerformPress() override;

private:
    void updateTitle();
    // The box's own answer, before the markup and the enabled state have their say.
    bool keyFocusAllowed() const;

    std::string m_checkboxTitle;
    platform::appkit::ButtonCell m_buttonCell;
};

// The check box of a settings row, then (when `labelText` is given) its
// label in the regular system font of `fontSize`, sized to its text, which
// neither moves the window nor is read out on its own: clicking it clicks the box.
std::vector<QXMarkupNode> checkBoxRowContent(
    const QXMarkupNode& checkBox, const std::optional<std::string>& labelText, double fontSize);

// Registers the box and its label with the runtime, once.
void TNQXRegisterSystemCheckBox();
