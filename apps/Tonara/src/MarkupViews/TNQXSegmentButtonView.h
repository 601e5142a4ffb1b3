// TNQXSegmentButtonView: one segment of a row of toggle buttons that is a radio group, or a row of tabs: one keyboard
// stop for the group and the arrow keys along it.
#pragma once

// Main thread. There is no group object: the segments that belong together
// are found in the view tree at each ask (segmentGroup). To assistive
// technologies a segment is a radio button, or a tab with the subrole
// "AXTabButton" ("axSubrole" of its info). Only the selected segment of a
// group is a keyboard stop, or every segment while none is selected; every
// tab is one. Return and keypad Enter, without Shift, Control, Option or
// Command, click it; the arrow keys (Shift aside; left and up back, right
// and down on; tabs leave up and down to the button) move the keyboard focus
// to the neighbouring segment, swallowed at either end without wrapping,
// and left alone while VoiceOver runs with its cursor on another view.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QXBuilderActionButtonView.h"

class TNQXSegmentButtonView : public QXBuilderActionButtonView {
public:
    static constexpr uint16_t kReturnKeyCode = 36;
    static constexpr uint16_t kKeypadEnterKeyCode = 76;
    static constexpr uint16_t kLeftArrowKeyCode = 123;
    static constexpr uint16_t kRightArrowKeyCode = 124;
    static constexpr uint16_t kDownArrowKeyCode = 125;
    static constexpr uint16_t kUpArrowKeyCode = 126;

    explicit TNQXSegmentButtonView(CGRect frame = CGRectZero) : QXBuilderActionButtonView(frame) { }
    std::string className() const override { return "TNQXSegmentButtonView"; }

    std::string accessibilityRole() const override;
    std::optional<std::string> accessibilitySubrole() const override;
    std::optional<std::string> accessibilityRoleDescription() const override;
    bool canBecomeKeyView() const override;
    void keyDown(const platform::appkit::Event& event) override;

    // The visible segments under the nearest ancestor that holds more than
    // one (this segment alone when none does), by their left edge in the
    // window, ties kept in the tree's order. A segment is not searched into.
    std::vector<std::shared_ptr<TNQXSegmentButtonView>> segmentGroup() const;

private:
    bool isTab() const;
    bool isSelected() const;
};
