// TNQXEffectRowShellMarkup: the card, its slots, the editor wrapping and the texts that follow the effect.
#include "TNQXEffectRowShellMarkup.h"

#include "platform/AppKit/Application.h"
#include "platform/CoreGraphics/FontWeights.h"

#include "QXClasses.h"
#include "QXComputedBindingMembers.h"
#include "QXEnclosingModel.h"
#include "QXMarkupAccessibilityActions.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"
#include "QXMarkupSymbolOptions.h"
#include "QXMarkupText.h"
#include "TNEffectModel.h"
#include "TNQXEffectRowFace.h"
#include "TNQXLoadingShimmerView.h"
#include "TNQXImageMarkup.h"
#include "TNQXReorderable.h"
#include "TNQXSliderMarkup.h"

using platform::foundation::Value;

namespace {

// Wraps a function of the effect as a computed binding, so that an attribute that expects a key
// path can hold a composed text. The function is handed the effect as its argument, so the lambdas
// in this file capture nothing, and a binding is not tied to the effect the markup was built for.
std::shared_ptr<TNEffectModelTextBinding> textBinding(std::function<std::string(TNEffectModel&)> text)
{
    return std::make_shared<TNEffectModelTextBinding>("QXComputedBinding", std::move(text));
}

QXMarkupNode rowText(const QXMarkupNode& node)
{
    return QXMarkupLabel::textStyle(node, QXMarkupColor::catalog("content"), QXMarkupHAlign::Leading,
        QXMarkupVAlign::Centre, 4, std::nullopt, 13, platform::graphics::kFontWeightSemibold);
}

QXMarkupNode hstack(double gap, std::vector<QXMarkupNode> children)
{
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(gap)}}, "x", {}, std::move(children));
}

// The 15 by 20 symbol is only the face. The button around it measures 45 by 20, the same as the
// processing switch, and the two use "nodeErrorVisible" in opposite ways: the badge shows on the
// key that hides the switch, so it takes the switch's place at the head of the card.
QXMarkupNode errorBadge()
{
    QXMarkupSymbolOptions options;
    options.color = QXMarkupColor::catalog("warningYellow");
    const QXMarkupNode face = QXMarkupNode::symbol("exclamationmark.triangle.fill", options)
                                  .size(15, 20)
                                  .flexOffset(0.5, 0)
                                  .attribute("qxClipsToBounds", false)
                                  .accessibilityTitle("Error");
    return face
        .button([](const std::shared_ptr<platform::appkit::View>&) {
            auto effect = enclosingModelOfType<TNEffectModel>();
            // The effect is looked up at the click rather than when the markup is built, and its
            // error may have gone by then; without one the click does nothing.
            if (!effect || !effect->nodeError())
                return;
            platform::appkit::Application::shared().activateIgnoringOtherApps(true);
            TNQXEffectRowFace::presentNodeError(effect->nodeError());
        })
        .size(45, 20)
        .showOnKey("nodeErrorVisible")
        .attribute("axRoleDescription", Value("Alert Button"))
        .attribute("axValueKeyPath", Value("nodeErrorMessage"))
        .attribute("qxToolTipKeyPath", Value(textBinding([](TNEffectModel& effect) { return effect.nodeErrorMessage(); })))
        .attribute("axHelpKeyPath", Value(textBinding([](TNEffectModel& effect) { return effectErrorBadgeHelp(effect); })));
}

QXMarkupNode removeButton()
{
    QXMarkupSymbolOptions options;
    options.size = 12;
    return QXMarkupNode::symbol("xmark", options)
        .size(24, 24)
        .attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::rowControlBackground().attributes))
        .button([](const std::shared_ptr<platform::appkit::View>&) {
            // The local shared pointer keeps the effect alive until removeFromParent() has
            // returned, even if the parent held the last other reference.
            if (auto effect = enclosingModelOfType<TNEffectModel>())
                effect->removeFromParent();
        })
        .size(24, 24)
        .accessibilityTitle("Remove")
        .attribute("qxToolTipKeyPath",
            Value(textBinding([](TNEffectModel& effect) { return "Remove \u201C" + effect.name() + "\u201D"; })));
}

// Yields the stretching middle of the card. With an accessory the name is left out and only the
// spacer remains, but the stack is still needed: it grows into the free width and so pushes the
// trailing control and the remove button to the far end.
QXMarkupNode nameStack(const std::optional<QXMarkupNode>& titleAccessory)
{
    std::vector<QXMarkupNode> children;
    if (!titleAccessory) {
        // The label starts empty because its text comes from the effect's "name" and its styles
        // from "nameStyles". Accessibility ignores it, since the outer row already has "name" as
        // its title and would otherwise offer the same text twice.
        QXMarkupNode name = QXMarkupLabel::label("")
                                .attribute("qxDisplayValueKey", Value("name"))
                                .attribute("qxStylesKeyPath", Value("nameStyles"));
        name = rowText(name).size(200, 30).attribute("axIsIgnored", true);
        children.push_back(loadingShimmer(name, "nodeLoadingView"));
    }
    children.push_back(QXMarkupNode::spacer());
    return hstack(4, std::move(children))
        .stretch(QXMarkupAxis::both)
        .grow(1)
        .size(std::nullopt, 30)
        .tabStop(false)
        .attribute("qxDenyHitTest", int64_t(2));
}

// Makes the whole card the face of a toggle on "rowFace.rowEditorToggle", then puts the popover
// anchor around that toggle. The nesting matters: the anchor has to enclose the card for the
// editor to be attached to the card as a whole.
QXMarkupNode editorWrapped(const QXMarkupNode& card)
{
    QXMarkupNode toggle = TNQXImageMarkup::makeToggleButtonMarkup("rowFace.rowEditorToggle", card)
                              .attribute("nsClass", Value(QXClass("TNQXEffectCardToggleView")))
                              .attribute("axTitleKeyPath",
                                  Value(textBinding([](TNEffectModel& effect) { return "Edit \u201C" + effect.name() + "\u201D"; })));
    // The toggle covers the card, so it is the toggle that must carry the mark allowing a reorder
    // drag to start there.
    toggle = reorderDragSurface(toggle);
    return toggle
        .wrapped(QXClass("QXMarkupPopoverAnchorView"), "popoverAnchor",
            MarkupDictionary {{"qxPopoverControllerKey", Value("popoverController")}})
        .attribute("axHelp", Value("Opens the effect editor"));
}

} // namespace

std::string effectProcessingTooltip(const TNEffectModel& effect)
{
    return "Turn the processing for \u201C" + effect.name() + "\u201D " + (effect.enabled() ? "off" : "on");
}

std::string effectProcessingHint(const TNEffectModel& effect)
{
    return std::string("VO\u2014Space Bar to toggle the processing ") + (effect.enabled() ? "off" : "on");
}

std::string effectErrorBadgeHelp(const TNEffectModel& effect)
{
    // The badge is hidden, not left out, while there is no error, so its help can be asked for at
    // such a time; this check keeps the dereference below from meeting a null token.
    if (!effect.nodeError())
        return "Opens Alerts for the effect error.";
    return "Opens Alerts: " + effect.nodeError()->error().message;
}

std::string effectReorderHelp(const TNEffectModel& effect)
{
    // The index is printed as it comes, so reorderPosition() has to count from one: index 2 and
    // count 3 give "Position 2 of 3".
    const auto position = effect.reorderPosition();
    if (!position)
        return "";
    return "Position " + std::to_string(position->index) + " of " + std::to_string(position->count) + ". "
        + "To move, press Option-Up Arrow or Option-Down Arrow.";
}

QXMarkupNode keepsAttachedEditor(const QXMarkupNode& node, std::optional<bool> keeps)
{
    // There are three outcomes, not two: true, false, or, for nullopt, an empty Value stored under
    // the key.
    return node.attribute("tnKeepsAttachedEditor", keeps ? Value(*keeps) : Value());
}

QXMarkupNode reorderDragSurface(const QXMarkupNode& node, std::optional<bool> surface)
{
    return node.attribute("tnReorderDragSurface", surface ? Value(*surface) : Value());
}

// Builds the slot first and then rewrites the horizontal flex of each child in it: no hugging, a
// stretch of 1 and no fixed width. A control made 200 wide thus loses the 200 and follows the slot
// between compactWidth and expandedWidth, while its other flex entries stay as they were.
QXMarkupNode filledCompactExpandingSlot(const QXMarkupNode& node, double compactWidth, double expandedWidth)
{
    QXMarkupNode slot = node.compactExpandingSlot(compactWidth, expandedWidth);
    for (QXMarkupNode& child : slot.children) {
        MarkupDictionary flex = child.flex();
        QXMarkupNode::flexSetHugStretch(flex, QXMarkupAxis::x, false, 1);
        // The stretch alone is not enough: a fixed width left in the flex would still compete with
        // it.
        flex.remove(Value("sizex"));
        child = child.withFlex(std::move(flex));
    }
    return slot;
}

QXMarkupNode processingSwitchAttributes(const QXMarkupNode& node)
{
    // The title stays the same in both states; only the tool tip and the hint are bindings, as
    // they change with the effect's enabled state.
    return node
        .attribute("qxToolTipKeyPath", Value(textBinding([](TNEffectModel& effect) { return effectProcessingTooltip(effect); })))
        .accessibilityTitle("Effect processing")
        .attribute("axHelpKeyPath", Value(textBinding([](TNEffectModel& effect) { return effectProcessingHint(effect); })));
}

// Works from the inside out: the controls go into the card, the card into the editor toggle if
// there is an editor, and the result into an outer row with the attached presenters. The
// accessibility title, value and help sit on that outer row, so they are the same with and without
// an editor.
std::vector<QXMarkupNode> TNQXEffectRowShellMarkup::markup() const
{
    const auto effect = enclosingModelOfType<TNEffectModel>();
    // Read once, while the markup is built. An effect that gains or loses its editor later needs
    // its row rendered again, which TNQXEffectRowDynamicView does. With no effect in the
    // environment the plain card is built.
    const bool hasEditor = effect && effect->hasPopover();

    QXMarkupNode processing = TNQXSliderMarkup::makeSwitchMarkup(
        "enabled", QXMarkupColor::catalog("AccentColor"), [] { return std::vector<QXMarkupNode> {}; }, 45, 20);
    // Marked so that switching the processing on or off does not close an editor that is open on
    // this row.
    processing = keepsAttachedEditor(processingSwitchAttributes(processing)).hideOnKey("nodeErrorVisible");

    std::vector<QXMarkupNode> children {processing, errorBadge()};
    // The accessory gets a stack of its own with the name's text style and its height of 30, so it
    // lines up as the name would.
    if (titleAccessory)
        children.push_back(rowText(hstack(0, {*titleAccessory})).size(std::nullopt, 30));
    children.push_back(nameStack(titleAccessory));
    if (trailing)
        children.push_back(*trailing);
    children.push_back(removeButton());

    QXMarkupNode card = hstack(10, std::move(children))
                            .stretch(QXMarkupAxis::x)
                            .padding(0, 0, 0, 0, 10, 10)
                            .size(std::nullopt, 44)
                            .attribute("qxBackPainter",
                                QXMarkupPainter::make(QXMarkupPainter::effectCardBackground(true,
                                    QXMarkupPainter::plain().fillColor(QXMarkupColor::catalog("rowControlFill")))
                                        .attributes));
    if (hasEditor)
        card = editorWrapped(card);

    std::vector<QXMarkupNode> rowChildren {card};
    for (const QXMarkupNode& presenter : attached)
        rowChildren.push_back(presenter.anchored());
    QXMarkupNode row = hstack(0, std::move(rowChildren))
                           .size(std::nullopt, 44)
                           .stretch(QXMarkupAxis::x)
                           .accessibilityElement(QXMarkupAccessibilityChildren::Contain)
                           .attribute("axTitleKeyPath", Value("name"))
                           .attribute("axValueKeyPath",
                               Value(textBinding([](TNEffectModel& effect) { return effect.axValueDescription(); })))
                           .attribute("axHelpKeyPath",
                               Value(textBinding([](TNEffectModel& effect) { return effectReorderHelp(effect); })));
    // Gives assistive clients the same open and close as a click on the card. The effect is taken
    // from the pressed view's helper; if the view, the helper or a model of the right type is
    // missing, the press changes nothing.
    if (hasEditor)
        row = accessibilityPressAction(row, [](const std::shared_ptr<platform::appkit::View>& view) {
            auto* helper = view ? vlHelperMaybe(*view) : nullptr;
            auto pressed = helper ? std::dynamic_pointer_cast<TNEffectModel>(helper->model()) : nullptr;
            if (pressed)
                pressed->rowFace().setPopoverPresented(!pressed->rowFace().popoverPresented());
        });
    return {row.attribute("tnClickDoesNotMakeKey", true)};
}
