// QXMarkupAccessibilityHostView: the view that shows a subtree of markup views to assistive technologies as one
// element, or as a group of elements, with the role, texts, value, press, custom actions and focus the markup gives.
#pragma once

// Main thread. It keeps no state: every answer is worked out when asked,
// from its info, its element's model and the views below it. Its info's
// "axChildren" picks the mode:
//   "contain" (also when absent or no text): a group whose children are the
//             elements below it, with no texts beyond its own;
//   "ignore":  one element with no children, borrowing the texts, value,
//             role, press and actions of its first visible child;
//   "combine": as "ignore", but its title and value join the texts of all
//             its visible children.
// Any other text takes, answer by answer, the branch of either "contain" or
// "ignore" that the resolved accessors below name. The base answers are the
// drawing view's (its info's accessibility keys, none where it has none);
// the host takes them first for its title, label and help.
//
//     auto host = std::make_shared<QXMarkupAccessibilityHostView>();
//     (void)host->vlSetInfo(QXInfo::infoWithDictionary(Dictionary{{"axChildren", Value("combine")}}));
//     host->addSubview(muteButton);
//     host->addSubview(volumeSlider);
//     host->accessibilityTitle();   // "Mute, Volume"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QXBuilderAction.h"
#include "QXBuilderFunctions.h"
#include "QXDrawView.h"

class QXMarkupAccessibilityHostView : public QXDrawView, public QXFocusedControlAXAnswering {
public:
    using View = platform::appkit::View;
    using AccessibilityElements = platform::appkit::AccessibilityElements;
    using AccessibilityCustomActions = platform::appkit::AccessibilityCustomActions;

    static constexpr uint16_t kReturnKeyCode = 36;
    static constexpr uint16_t kSpaceKeyCode = 49;
    static constexpr uint16_t kKeypadEnterKeyCode = 76;
    // Shift, Control, Option and Command.
    static constexpr uint64_t kModifierMask = 0x1e0000;

    explicit QXMarkupAccessibilityHostView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    std::string className() const override { return "QXMarkupAccessibilityHostView"; }

    // Makes the renderer build this class for markup that names it. Once per process.
    static void registerMarkupClass();

    // Appends to `output` the views below `view` that matter to assistive
    // technologies, in order: hidden, transparent and ignored views are left
    // out with their subtrees, as are nested hosts that are no elements; a
    // nested host that is one, a link label with a link rectangle, a view that
    // owns its children, an element and a control whose cell is one end the
    // descent there; every other view is searched.
    static void visibleChildren(View& view, std::vector<std::shared_ptr<View>>& output);
    // The accessibility children of a markup subtree: the walk, with link
    // labels and views that own their children replaced by their own
    // children, and a control that is no element by its cell.
    static AccessibilityElements collectChildren(View& view);
    // Depth first; hidden and transparent views are left out with their
    // subtrees. A key-view candidate is taken, and so is a control that
    // accepts first responder unless its info says "qxCanBecomeKeyView" NO.
    static std::shared_ptr<View> firstFocusableDescendant(View& view);

    std::string childrenMode() const;
    std::optional<std::string> resolvedTitle() const;
    std::optional<std::string> resolvedLabel() const;
    std::optional<std::string> resolvedHelp() const;
    std::optional<std::string> resolvedRoleDescription() const;
    std::optional<Value> resolvedValue() const;
    std::optional<std::string> resolvedRole() const;
    std::shared_ptr<QXBuilderAction> pressAction() const;
    // Runs the press action and tells of the new value, or presses the first child.
    bool performResolvedPress();
    // The markup's own actions, then the first child's ("ignore" and the
    // rest) or those gathered from the children ("contain"); none for none.
    std::optional<AccessibilityCustomActions> resolvedCustomActions() const;
    // The press of every pressable child and the actions of every child, then
    // the enabled buttons that are no elements, each name offered once.
    std::optional<AccessibilityCustomActions> childActions() const;
    bool resolvedAcceptsFirstResponder() const;
    // No element while it is the only child of a list row, which stands in for it.
    bool resolvedIsAccessibilityElement() const;
    // The base answer, which decides whether a host takes part at all.
    bool baseIsAccessibilityElement() const;

    std::optional<AccessibilityElements> accessibilityChildren() const override;
    std::optional<std::string> accessibilityTitle() const override { return resolvedTitle(); }
    std::optional<std::string> accessibilityLabel() const override { return resolvedLabel(); }
    std::optional<std::string> accessibilityHelp() const override { return resolvedHelp(); }
    std::optional<std::string> accessibilityRoleDescription() const override { return resolvedRoleDescription(); }
    std::optional<Value> accessibilityValue() const override { return resolvedValue(); }
    std::string accessibilityRole() const override { return resolvedRole().value_or(std::string()); }
    bool isAccessibilityExpanded() const override;
    std::optional<AccessibilityElements> accessibilitySelectedChildren() const override;
    std::optional<AccessibilityElements> accessibilityTabs() const override;
    bool accessibilityPerformPress() override { return performResolvedPress(); }
    std::optional<AccessibilityCustomActions> accessibilityCustomActions() const override { return resolvedCustomActions(); }
    bool isAccessibilityElement() const override { return resolvedIsAccessibilityElement(); }
    std::shared_ptr<platform::appkit::AccessibilityObject> accessibilityHitTest(CGPoint point) override;
    bool isAccessibilityFocused() const override;
    void setAccessibilityFocused(bool focused) override;
    bool isAccessibilitySelectorAllowed(std::string_view selector) const override;

    bool acceptsFirstResponder() const override { return resolvedAcceptsFirstResponder(); }
    bool canBecomeKeyView() const override { return false; }
    void keyDown(const platform::appkit::Event& event) override;
    // A host that paints nothing of its own takes no press on its empty part:
    // it reaches what lies behind it (a header's double-click area), as a
    // press on its children reaches them.
    std::shared_ptr<View> hitTest(CGPoint point) override;

    // What the host says for the control that has the focus inside it, in
    // "ignore" and "combine" only.
    std::optional<std::string> focusedControlAXLabel() const override;
    std::optional<Value> focusedControlAXValue() const override;
    std::optional<std::string> focusedControlAXHelp() const override;

private:
    enum class Mode { Contain, Ignore, Combine, Other };
    Mode mode() const;
    std::shared_ptr<View> firstChild() const;
    std::vector<std::shared_ptr<View>> walkedChildren() const;
    // The collected children, or empty in "ignore" and "combine".
    AccessibilityElements candidateChildren() const;
    AccessibilityElements tabElements() const;
    std::shared_ptr<platform::appkit::AccessibilityObject> selectedTab() const;
    std::optional<bool> expandedState() const;
    std::optional<std::string> combinedTitle() const;
    std::optional<std::string> combinedValue() const;
    void postValueChanged(const std::shared_ptr<View>& on) const;

    // The base answers.
    std::optional<std::string> baseTitle() const;
    std::optional<std::string> baseLabel() const;
    std::optional<std::string> baseHelp() const;
    std::optional<Value> baseValue() const;
    std::optional<std::string> baseRoleDescription() const;
    std::string baseRole() const;
};
