// TNQXLabelledRowMarkup: labels, labelled rows and the focus and hide modifiers.
#include "TNQXLabelledRowMarkup.h"

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/CoreGraphics/FontWeights.h"

#include "QXClasses.h"
#include "QXMarkupLabel.h"
#include "QXMarkupModifierRuntime.h"
#include "QXNotificationFocusID.h"
#include "TNQXImageMarkup.h"
#include "TNQXRowMarkup.h"

using platform::foundation::Value;

namespace {

constexpr uint64_t kTruncateTail = 4;

// Both label builders go through here, so a form's labels and the switches' labels share one style
// and differ only in alignment.
QXMarkupNode labelText(std::string_view text, QXMarkupHAlign alignment)
{
    return QXMarkupLabel::textStyle(QXMarkupLabel::label(std::string(text)), QXMarkupColor::catalog("content"), alignment,
        QXMarkupVAlign::Centre, kTruncateTail, std::nullopt, 13, platform::graphics::kFontWeightRegular)
        .attribute("qxForegroundStyleLocked", Value(false));
}

// Position across the row as a number from -1 (top) through 0 (centre) to 1 (bottom).
// makeLabelMarkup handles baseline itself and does not ask for it here. The return after the
// switch catches numbers outside the enumeration, such as 7, which count as top.
double crossAlignment(TNQXLabelAlignment alignment)
{
    switch (alignment) {
    case TNQXLabelAlignment::centre:
        return 0;
    case TNQXLabelAlignment::bottom:
        return 1;
    case TNQXLabelAlignment::top:
    case TNQXLabelAlignment::baseline:
        return -1;
    }
    return -1;
}

} // namespace

QXMarkupNode makeLabelMarkup(const TNQXLabelOptions& options, const QXMarkupNode& content)
{
    // An empty title with a value key still builds the label, since its text may come from the
    // model.
    if (options.title.empty() && !options.valueKey)
        return content;
    QXMarkupNode label = labelText(options.title, QXMarkupHAlign::Trailing).tabStop(false).attribute("axIsIgnored", Value(true));
    // The height is fixed either way; only the width is left to the text when none is given, hence
    // the fit on one axis.
    label = options.width ? label.size(*options.width, options.height) : label.fitContent(true, false).size(std::nullopt, options.height);
    if (options.valueKey)
        label = label.valueKey(Value(*options.valueKey));
    std::vector<QXMarkupNode> children {label, content};
    // Alignment takes one of two routes: a y position set on each child, or, for baseline, a flag
    // on the stack's layout. Baseline children therefore get no y position of their own.
    if (options.alignment != TNQXLabelAlignment::baseline)
        children = QXMarkupNode::alignEach(std::move(children), "y", crossAlignment(options.alignment));
    MarkupDictionary layout;
    if (options.alignment == TNQXLabelAlignment::baseline)
        layout.set(Value("baseline"), Value(true));
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(options.gap)}}, "x", layout, std::move(children));
}

QXMarkupNode makePlainLabelMarkup(std::string_view text)
{
    return labelText(text, QXMarkupHAlign::Leading).fitContent(true, true);
}

// The same key goes to the switch and to the toggle button wrapped around the whole row, so the
// two must stay on one key to show one state.
QXMarkupNode makeCustomLabelSwitchMarkup(std::string_view key, const QXMarkupColor& tint,
    const std::function<QXMarkupNode()>& label, double width, double height)
{
    // The closure borrows `label` by reference, so it is valid only while this function runs.
    std::vector<QXMarkupNode> content = TNQXRowMarkup::makeSwitchRowContent(
        key, tint, [&] { return std::vector {label()}; }, width, height);
    const QXMarkupNode row = QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(8)}}, "x", {},
        QXMarkupNode::alignEach(std::move(content), "y", 0));
    // The words come from the platform for a check box with the switch subrole; the English
    // "switch" is used only when it has none.
    const std::optional<std::string> words = platform::appkit::accessibilityRoleDescription(
        platform::appkit::kAccessibilityCheckBoxRole, platform::appkit::kAccessibilitySwitchSubrole);
    return TNQXImageMarkup::makeToggleButtonMarkup(key, row).attribute("axRoleDescription", Value(words.value_or("switch")));
}

QXMarkupNode makeLabelledSwitchMarkup(
    std::string_view key, const QXMarkupColor& tint, std::string_view text, double width, double height)
{
    // Copied because `text` is only a view; the closure then owns the string it builds the label
    // from.
    const std::string title(text);
    return makeCustomLabelSwitchMarkup(key, tint, [title] { return makePlainLabelMarkup(title); }, width, height);
}

QXMarkupNode notificationFocusID(const QXMarkupNode& node, const std::optional<std::string>& identifier)
{
    installMarkupModifierRuntime();
    installFocusRingHooks();
    // No identifier still writes the attribute, with an empty value, rather than leaving the node
    // as it was: this is what clears a name set earlier.
    if (!identifier)
        return node.attribute("qxNotificationFocusID", Value());
    // The closure keeps its own copy of the name and ignores the model it is given, so the answer
    // is the same for every model.
    const std::string named = *identifier;
    return node.attribute("qxNotificationFocusID",
        Value(QXNotificationFocusID::make([named](const std::shared_ptr<QXModelBase>&) -> std::optional<std::string> { return named; })));
}

// The key and the flag are set on the node that wrapped returns, not on `node`, so the content's
// own value key is not overwritten.
QXMarkupNode disclosureHideOnKey(const QXMarkupNode& node, std::string_view keyPath)
{
    installMarkupModifierRuntime();
    return node.wrapped(QXClass("QXMarkupDisclosureView"), "hideOnKey", {})
        .valueKey(Value(keyPath))
        .attribute("qxHideOnKeyValueDriven", Value(true));
}
