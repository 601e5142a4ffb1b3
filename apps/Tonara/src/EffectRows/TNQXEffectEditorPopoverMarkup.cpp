// TNQXEffectEditorPopoverMarkup: the header's controls and texts, the editor host, the preset bar and the sheet.
#include "TNQXEffectEditorPopoverMarkup.h"

#include "platform/CoreGraphics/FontWeights.h"

#include "QXClasses.h"
#include "QXComputedBindingMembers.h"
#include "QXEditableTextFieldMarkup.h"
#include "QXEnclosingModel.h"
#include "QXKeyValue.h"
#include "QXMarkupColorValue.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"
#include "QXMarkupSymbolOptions.h"
#include "QXModelBase.h"
#include "TNEffectHost.h"
#include "TNEffectModel.h"
#include "TNEffectModel+PopoverCommands.h"
#include "TNHeadphoneEQModel.h"
#include "TNQXEffectRowFace.h"
#include "TNQXEffectRowShellMarkup.h"
#include "TNQXImageMarkup.h"
#include "TNQXPresetEffectRowMarkup.h"
#include "TNQXPresetManagerMarkup.h"
#include "TNQXRowControlMarkup.h"
#include "TNQXSliderMarkup.h"

using platform::foundation::Value;

namespace {

// The text function gets the effect as its argument, so the builders below can describe a text
// without having an effect in hand.
std::shared_ptr<TNEffectModelTextBinding> textBinding(std::function<std::string(TNEffectModel&)> text)
{
    return std::make_shared<TNEffectModelTextBinding>("QXComputedBinding", std::move(text));
}

std::string quoted(const std::string& text)
{
    return "\u201C" + text + "\u201D";
}

// The source is read by key path as a general model, so it needs no type of its own here. No
// source, a source that is no QXModelBase, or a name that is not a string all give "", and the
// tool tip then reads: Highlight “Gain” in “” in Tonara’s main window.
std::string sourceName(TNEffectModel& effect)
{
    auto* source = dynamic_cast<QXModelBase*>(effect.sourceModel());
    if (!source)
        return "";
    auto name = QXValueForKeyPath(*source, "name");
    return name && name->string() ? *name->string() : "";
}

QXMarkupNode hstack(double gap, std::vector<QXMarkupNode> children)
{
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(gap)}}, "x", {}, std::move(children));
}

QXMarkupNode rowControlFill(const QXMarkupNode& node)
{
    return node.attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::rowControlBackground().attributes));
}

// Bound to the row face's popoverPinned, the flag Command-P flips as well, so click and key share
// one state. The symbol is hidden from accessibility because the toggle itself carries the title
// and the value.
QXMarkupNode pinToggle()
{
    QXMarkupSymbolOptions options;
    options.size = 14;
    options.color = QXMarkupColor::catalog("contentIgnoringBypass", 50);
    options.onColor = QXMarkupColor::catalog("AccentColorIgnoringBypass");
    const QXMarkupNode face = QXMarkupNode::symbol("pin.circle.fill", options).size(22, 22).attribute("axIsIgnored", true);
    return TNQXImageMarkup::makeToggleButtonMarkup("rowFace.popoverPinned", face)
        .attribute("qxViewName", Value("pinToggle"))
        .size(20, 22)
        .accessibilityTitle("Pin popover")
        .attribute("axValueKeyPath", Value(textBinding([](TNEffectModel& effect) {
            return std::string(effect.rowFace().popoverPinned() ? "Pinned" : "Unpinned");
        })))
        .attribute("qxToolTipKeyPath", Value(textBinding(effectEditorPinToolTip)));
}

// The star follows the effect's own favorite value, while favoriteVisible decides whether it is
// shown at all. Tool tip and help are computed separately because their wording differs: one names
// the effect, the other gives the VoiceOver keys.
QXMarkupNode favoriteToggle()
{
    return TNQXRowControlMarkup::makeFavoriteButtonMarkup(
        "favorite", QXMarkupColor::catalog("AccentColor", 100), QXMarkupColor::catalog("controlBackFill", 50))
        .attribute("qxViewName", Value("favoriteToggle"))
        .size(22, 22)
        .showOnKey("favoriteVisible")
        .accessibilityTitle("Favorite")
        .attribute("qxToolTipKeyPath", Value(textBinding(effectEditorFavoriteToolTip)))
        .attribute("axHelpKeyPath", Value(textBinding(effectEditorFavoriteHelp)));
}

// The text is the effect's name, but the editing state is kept on the row face, apart from the
// effect's own data. Editing starts with a double click, and the field may then grow from 290 to
// 310 points wide.
QXMarkupNode nameField()
{
    QXEditableTextFieldMarkup::Options options;
    options.textKey = "name";
    options.editingKey = "rowFace.editingName";
    options.doubleClickToEdit = true;
    options.maxWidth = 290;
    options.maxEditingWidth = 310;
    QXMarkupNode field = QXEditableTextFieldMarkup::editableTextField(options);
    field = QXMarkupLabel::textStyle(field, QXMarkupColor::catalog("content"), QXMarkupHAlign::Leading,
        QXMarkupVAlign::Centre, 4, std::nullopt, 15, platform::graphics::kFontWeightBold);
    return field.minWidthFitsContent().attribute("qxViewName", Value("effectName")).accessibilityTitle("Effect name");
}

QXMarkupNode sourceButton()
{
    const QXMarkupNode icon = TNQXImageMarkup::makeTemplateImageMarkup(
        "sourceModel.sourceImage", std::nullopt, false, TNQXImageMarkup::kTemplateImagePainter, 1)
                                  .size(20, 20);
    // Starts empty and takes its text from the source's name. The minimum width of 0 lets a long
    // name give way instead of pushing the other header controls aside.
    const QXMarkupNode label = QXMarkupLabel::label("").attribute("qxDisplayValueKey", Value("sourceModel.name")).minWidth(0);
    QXMarkupNode face = rowControlFill(hstack(5, {icon, label}).padding(0, 2, 0, 2, 10, 10));
    return face
        .button([](const std::shared_ptr<platform::appkit::View>&) {
            // The effect is looked up when the button is clicked, not captured when the markup is
            // built, so the button does not keep the effect alive. Without an enclosing effect the
            // click does nothing.
            if (auto effect = enclosingModelOfType<TNEffectModel>())
                focusSource(*effect);
        })
        .attribute("qxViewName", Value("sourceButton"))
        .attribute("tnClickDoesNotMakeKey", true)
        .showOnKey("focusButtonVisible")
        .attribute("qxToolTipKeyPath", Value(textBinding(effectEditorSourceToolTip)))
        .attribute("axTitleKeyPath", Value(textBinding(effectEditorSourceTitle)));
}

// Bound to the effect's enabled value, which Command-B flips too. The function passed in returns
// an empty list, so the switch gets no extra child nodes.
QXMarkupNode processingSwitch()
{
    QXMarkupNode toggle = TNQXSliderMarkup::makeSwitchMarkup(
        "enabled", QXMarkupColor::catalog("AccentColor"), [] { return std::vector<QXMarkupNode> {}; }, 45, 24);
    return processingSwitchAttributes(toggle).attribute("qxViewName", Value("processingSwitch"));
}

// The spacer takes the spare width, which keeps the source button and the switch at the far end.
// The header sets its own foreground colour, which differs from the one on the popover's root. Its
// height of 40 and the preset bar's 40 make up the 80 of
// TNQXEffectEditorPopoverSheet::kChromeHeight, so change them together.
QXMarkupNode header()
{
    return hstack(10, {pinToggle(), favoriteToggle(), nameField(), QXMarkupNode::spacer(), sourceButton(), processingSwitch()})
        .attribute("qxForegroundStyle", QXMarkupColorValue::make(QXMarkupColor::catalog("contentIgnoringBypass")))
        .size(std::nullopt, 40)
        .padding(0, 0, 0, 0, 10, 10)
        .stretch(QXMarkupAxis::x);
}

// The only one of the three parts that grows: header and preset bar are fixed at 40 points each,
// so a body 300 high leaves 220 for the host. The view class is looked up by name, so it must be
// installed before this markup is built.
QXMarkupNode editorHost()
{
    const QXMarkupNode host {QXMarkupNode::infoAttributes(MarkupDictionary {
                                 {"nsClass", Value(QXClass("TNQXEffectNodeHostView"))},
                                 {"qxViewName", Value("effectNodeHost")}}),
        {}, "effectNodeHost"};
    return host.grow(1).stretch(QXMarkupAxis::x).minWidth(40).minHeight(40).padding(0, 0, 0, 0, 10, 10);
}

// Unlike the bound texts, the choice of popup is made while the markup is built, so the effect
// must already be the environment's model. A headphone EQ gets the popup with profiles; another
// effect, or none, gets the plain one.
QXMarkupNode presetBar()
{
    auto effect = enclosingModelOfType<TNEffectModel>();
    const bool profiles = effect && dynamic_cast<TNHeadphoneEQModel*>(effect.get());
    const QXMarkupNode caption = QXMarkupLabel::label("Preset:").fitContent(true, false).size(std::nullopt, 24);
    const QXMarkupNode popup = presetAccessibility(effectPresetPopupMarkup(profiles)).size(200, 24);
    // The leading spacer pushes caption and popup to the far end. They sit in a stack of their own
    // so that the gap of 8 applies between them and not next to the spacer.
    return hstack(0, {QXMarkupNode::spacer(), hstack(8, {caption, popup})})
        .attribute("qxViewName", Value("presetBar"))
        .size(std::nullopt, 40)
        .padding(0, 0, 0, 0, 10, 10)
        .stretch(QXMarkupAxis::x);
}

} // namespace

// Names what a click will do, so a pinned popover says "Unpin". The toggle's accessibility value
// gives the present state instead, "Pinned" in the same case.
std::string effectEditorPinToolTip(TNEffectModel& effect)
{
    return std::string(effect.rowFace().popoverPinned() ? "Unpin" : "Pin") + " " + quoted(effect.name());
}

std::string effectEditorFavoriteToolTip(TNEffectModel& effect)
{
    return std::string(effect.favorite() ? "Unfavorite" : "Favorite") + " " + quoted(effect.name());
}

std::string effectEditorFavoriteHelp(TNEffectModel& effect)
{
    return std::string("VO\u2014Space Bar to ") + (effect.favorite() ? "unfavorite" : "favorite");
}

std::string effectEditorSourceToolTip(TNEffectModel& effect)
{
    return "Highlight " + quoted(effect.name()) + " in " + quoted(sourceName(effect)) + " in Tonara\u2019s main window";
}

std::string effectEditorSourceTitle(TNEffectModel& effect)
{
    return "Show " + quoted(sourceName(effect)) + " in Tonara";
}

std::vector<QXMarkupNode> effectEditorPopoverMarkup()
{
    std::vector<QXMarkupNode> children {header(), editorHost(), presetBar()};
    // The preset manager gets presetManagerModel as its face model in place of the root's rowFace,
    // so its face keys resolve against the manager. The sheet's nodes are anchored, which keeps
    // them apart from the three stacked parts.
    for (const QXMarkupNode& sheet : QXMarkupNode::sheet("rowFace.presetManagerPresentedInPopover", std::nullopt, [] {
             return std::vector {presetManagerMarkup(false, false).attribute("qxFaceModel",
                 Value(MarkupDictionary {{"qxFaceModelKeyPath", Value("presetManagerModel")}}))};
         }))
        children.push_back(sheet.anchored());
    // The gap is 0 because each part brings its own height and padding; a gap here would add to
    // the chrome height the popover sheet counts on.
    QXMarkupNode root = QXMarkupNode::stack("vstack", "top", MarkupDictionary {{"h", markupCGFloat(0)}}, "y", {},
        QXMarkupNode::alignEach(std::move(children), "x", -1))
                            .stretch(QXMarkupAxis::both)
               .attribute("qxFaceModel", Value(MarkupDictionary {{"qxFaceModelKeyPath", Value("rowFace")}}))
               .attribute("qxForegroundStyle", QXMarkupColorValue::make(QXMarkupColor::catalog("content")))
               .attribute("qxMenuItemsKeyPath", Value("contextMenuItems"));
    return {root};
}
