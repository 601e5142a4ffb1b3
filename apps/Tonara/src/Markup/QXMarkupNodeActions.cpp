// QXMarkupNode: buttons, double-click areas, the invisible key-equivalent button and the actions they carry.
#include "QXMarkupNode.h"

#include "QXBuilderAction.h"
#include "QXClasses.h"
#include "QXMarkupButtonFaces.h"
#include "QXMarkupInfoReading.h"
#include "QXMarkupModifierRuntime.h"

using platform::foundation::Value;

namespace {

// An empty callback still yields an action object. The check inside the block keeps such an action
// from throwing std::bad_function_call when it runs.
Value viewAction(QXMarkupViewAction action)
{
    return Value(QXBuilderAction::initWithViewBlock(
        [action = std::move(action)](const std::shared_ptr<platform::appkit::View>& view) {
            if (action)
                action(view);
        }));
}

} // namespace

bool QXMarkupNode::canAdoptAsButton(const MarkupDictionary& attributes, const std::vector<QXMarkupNode>& children)
{
    // A node with children is refused because its whole content would otherwise have to live
    // inside the button; button() wraps it instead.
    if (!children.empty() || attributes.empty())
        return false;
    // By identity: a subclass of the plain view draws something of its own that a button would lose.
    const auto viewClass = markup_info::infoClass(attributes);
    if (!viewClass || viewClass != QXClass("QXDrawView"))
        return false;
    return infoFontSize(attributes).has_value();
}

// There are two routes to the same keys. A bare drawn view that carries a font size is turned into
// the button itself by swapping its class, and everything else becomes the content of a new button
// view around it.
QXMarkupNode QXMarkupNode::button(QXMarkupViewAction action) const
{
    if (canAdoptAsButton(attributes, children)) {
        // The adopted node keeps whatever painters it already has, because they draw the content;
        // the wrapping route below gives the outer button empty painters instead.
        QXMarkupNode node = *this;
        node.attributes.set(Value("nsClass"), Value(QXClass("QXBuilderActionButtonView")));
        node = node.attribute("qxTitle", "").onPress(std::move(action));
        node = node.attribute("qxDisableOnNil", false).attribute("axIsIgnored", false);
        return node.focusable(true, false, std::nullopt, false);
    }
    // Hit testing is denied on the content before wrapping, so the key lands on the inner node and
    // the button around it still receives the clicks.
    QXMarkupNode node = QXMarkupButtonFaces::contentOutOfHitTesting(*this).wrapped(QXClass("QXBuilderActionButtonView"), "onPress", {});
    node = QXMarkupButtonFaces::untitledWithPlainPainters(node).onPress(std::move(action));
    node = node.attribute("qxDisableOnNil", false).attribute("axIsIgnored", false);
    return node.focusable(true, false, std::nullopt, false);
}

// Same wrapping as button(), but the action goes under the double-click key, no click action is
// set, and the view is neither a tab stop nor an accessibility element.
QXMarkupNode QXMarkupNode::actionButton(QXMarkupViewAction action) const
{
    QXMarkupNode node = QXMarkupButtonFaces::contentOutOfHitTesting(*this).wrapped(QXClass("QXBuilderActionButtonView"), "onDoubleClick", {});
    node = QXMarkupButtonFaces::untitledWithPlainPainters(node).onDoubleClick(std::move(action));
    // With no click action, the view hands single clicks to the window, which the area then drags.
    node = node.attribute("qxCanMoveWindow", true)
               .attribute("qxDisableOnNil", false)
               .attribute("axIsIgnored", true)
               .tabStop(false);
    // 1, not true: the factor the pressed opacity is multiplied by, so the area never dims.
    return node.attribute("qxPressedOpacity", markupInteger(1));
}

QXMarkupNode QXMarkupNode::onPress(QXMarkupViewAction action) const
{
    return attribute("qxBuilderAction", viewAction(std::move(action)));
}

QXMarkupNode QXMarkupNode::onDoubleClick(QXMarkupViewAction action) const
{
    return attribute("qxBuilderDoubleClickAction", viewAction(std::move(action)));
}

QXMarkupNode QXMarkupNode::onAppear(QXMarkupViewAction action) const
{
    installMarkupModifierRuntime();
    return attribute("qxOnAppear", viewAction(std::move(action)));
}

// The button comes back as a one-element list. Its action receives no view, and an empty callback
// becomes an action that does nothing.
std::vector<QXMarkupNode> QXMarkupNode::keyEquivalentButton(
    std::function<void()> action, std::string_view key, uint64_t modifierMask)
{
    auto plainAction = QXBuilderAction::initWithBlock([action = std::move(action)] {
        if (action)
            action();
    });
    QXMarkupNode node = textButton("", false, std::move(plainAction));
    // These replace the painters textButton chose, so neither the back nor the title label is
    // drawn.
    node = node.attribute("qxBackPainter", QXMarkupButtonFaces::emptyPainter())
               .attribute("qxForePainter", QXMarkupButtonFaces::emptyPainter());
    node = node.size(0, 1).keyEquivalent(key, modifierMask);
    // This has to follow textButton, whose focusRing call sets both tab stop keys to true.
    node = node.tabStop(false).attribute("axIsIgnored", true);
    return {QXMarkupButtonFaces::contentOutOfHitTesting(node)};
}
