// TNQXSliderMarkup: the keyed-entry volume slider, the switch, rotation and the card painter.
#include "TNQXSliderMarkup.h"

#include "QXClasses.h"
#include "QXMarkupModifierRuntime.h"
#include "QXMarkupPainter.h"
#include "TNQXImageMarkup.h"

#include "platform/AppKit/AccessibilityObject.h"

using platform::foundation::Value;

namespace {

// The painter stored in `key`, or a new plain one.
QXMarkupPainter painterAt(const QXMarkupNode& node, std::string_view key)
{
    // The attribute may hold a painter object or a bare dictionary. The object is tried first, and
    // a value of neither kind falls through to the plain painter.
    if (const Value* current = node.attributes.find(key)) {
        if (auto painter = current->objectAs<QXMarkupPainter>())
            return *painter;
        if (current->dictionary())
            return QXMarkupPainter(*current->dictionary());
    }
    return QXMarkupPainter::plain();
}

MarkupDictionary edges(double leading, double top, double trailing, double bottom)
{
    return {{"l", markupCGFloat(leading)}, {"t", markupCGFloat(top)}, {"r", markupCGFloat(trailing)},
        {"b", markupCGFloat(bottom)}};
}

} // namespace

QXMarkupNode TNQXSliderMarkup::makeKeyedEntrySliderMarkup(
    std::string_view valueKey, double defaultValue, double trailingInset)
{
    // The slider's own range ends at 1, so a keystroke of 0.0625 moves it a sixteenth, and with
    // the entry scale of 100 a typed 50 means 0.5.
    QXMarkupNode node = QXMarkupNode::slider(valueKey, 0, 1, defaultValue);
    node.attributes.set(Value("nsClass"), Value(QXClass("TNQXVolumeSliderView")));
    node = node.attribute("qxKeystrokeFraction", markupCGFloat(0.0625))
               .attribute("qxKeyedEntryScale", markupCGFloat(100))
               .attribute(
                   "qxKnobPainter", QXMarkupPainter::make(QXMarkupPainter::focusedSliderKnob().attributes))
               .attribute("qxLimitPainter",
                   QXMarkupPainter::make(QXMarkupPainter()
                                             .custom(QXClass("QXPainter"))
                                             .cornerRadius(1000)
                                             .frameColor(QXMarkupColor::catalog("content", 25))
                                             .strokeWidth(2)
                                             .attributes));
    // Only the height is fixed; the width comes from the grow at the end.
    node = node.size(std::nullopt, 20);
    // A copy, so the changes below reach the node only through withFlex.
    MarkupDictionary flex = node.flex();
    // Margins lie outside a node and insets inside it, so a slider with a back painter keeps the
    // spacing out of the painted area.
    if (node.attributes.contains("qxBackPainter"))
        QXMarkupNode::margins(flex, 5, 0, trailingInset, 0);
    else
        QXMarkupNode::insets(flex, 5, 0, trailingInset, 0);
    return withTrackInsets(node.withFlex(std::move(flex))).grow(1);
}

QXMarkupNode TNQXSliderMarkup::withTrackInsets(const QXMarkupNode& node, double inset)
{
    // The track stops short of each end, where the knob's centre can reach.
    QXMarkupPainter track = painterAt(node, "qxTrackPainter");
    // Asked before the edge insets are set, so the answer describes the painter as it came in, not
    // one already changed here.
    const bool insetsBackground = track.wantsBackgroundInset();
    // The default inset of 2 gives l 2, t 0, r 2, b 0: the ends move in and the track keeps its
    // thickness.
    track = track.setting(Value(edges(inset, 0, inset, 0)), "qxEdgeInsets");
    if (insetsBackground)
        track = track.setting(Value(edges(inset, 0, inset, 0)), "qxBackgroundInset");
    return node.attribute("qxTrackPainter", QXMarkupPainter::make(track.attributes));
}

// Switch and content first go into one horizontal stack, then the toggle button wraps that stack,
// so the content belongs to the same button as the switch and not to a control of its own.
QXMarkupNode TNQXSliderMarkup::makeSwitchMarkup(std::string_view valueKey,
    const std::optional<QXMarkupColor>& color, const QXMarkupContent& content, double width, double height,
    const TNQXRowMarkup::RoleDescriber& describe)
{
    // Centred across: the stack's children carry no alignment of their own.
    std::vector<QXMarkupNode> nodes = TNQXRowMarkup::makeSwitchRowContent(
        valueKey, color.value_or(QXMarkupColor::catalog("AccentColor")), content, width, height);
    const QXMarkupNode row = QXMarkupNode::stack(
        "hstack", "left", MarkupDictionary {{"w", markupCGFloat(8)}}, "x", {}, std::move(nodes))
                                 .hug(QXMarkupAxis::both);
    // A describer from the caller replaces the AppKit lookup altogether: when it returns nothing,
    // AppKit is not asked and the literal "switch" is used.
    const std::optional<std::string> words = describe
        ? describe(
            platform::appkit::kAccessibilityCheckBoxRole, platform::appkit::kAccessibilitySwitchSubrole)
        : platform::appkit::accessibilityRoleDescription(
            platform::appkit::kAccessibilityCheckBoxRole, platform::appkit::kAccessibilitySwitchSubrole);
    return TNQXImageMarkup::makeToggleButtonMarkup(valueKey, row)
        .attribute("axRoleDescription", Value(words.value_or("switch")));
}

QXMarkupNode TNQXSliderMarkup::rotationDegrees(const QXMarkupNode& node, double degrees)
{
    installMarkupModifierRuntime();
    // Clipping goes off because a turned rectangle reaches past its bounds: a 20 by 20 square at
    // 45 degrees spans about 28.
    return node.attribute("qxRotationDegrees", markupCGFloat(degrees)).attribute("qxClipsToBounds", false);
}

QXMarkupNode TNQXSliderMarkup::rowControlCardPainter(const QXMarkupNode& node, QXPainterSlot slot)
{
    const std::string_view key = infoKey(slot);
    // The slot's current painter is handed in as the base, and the result replaces it under the
    // same key.
    const QXMarkupPainter card = QXMarkupPainter::effectCardBackground(true, painterAt(node, key));
    return node.attribute(key, QXMarkupPainter::make(card.attributes));
}
