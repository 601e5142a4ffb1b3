// TNQXPresetEffectRowMarkup: the preset row's caption and pop-up, the headphone EQ's profile pop-up, and the frame
// with the preset manager's sheet.
#include "TNQXPresetEffectRowMarkup.h"

#include "QXComputedBindingMembers.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"
#include "QXMarkupText.h"
#include "TNEffectModel.h"
#include "TNHeadphoneEQModel.h"
#include "TNQXEffectRowShellMarkup.h"
#include "TNQXHPEQBrowserMarkup.h"
#include "TNQXPopoverModifiers.h"
#include "TNQXPresetManagerMarkup.h"
#include "TNQXPresetButtonMarkup.h"

using platform::foundation::Value;

namespace {

std::shared_ptr<TNEffectModelTextBinding> textBinding(std::function<std::string(TNEffectModel&)> text)
{
    return std::make_shared<TNEffectModelTextBinding>("QXComputedBinding", std::move(text));
}

QXMarkupNode hstack(double gap, std::vector<QXMarkupNode> children)
{
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(gap)}}, "x", {}, std::move(children));
}

// A caption shown only in the popover's expanded width, out of the Tab loop and of accessibility.
QXMarkupNode caption(const char* text)
{
    return TNQXPopoverModifiers::makeWidthProgressMarkup(
        QXMarkupLabel::label(text)
            .attribute("qxHAlign", markupCGFloat(1))
            .fitContent(true, false)
            .size(std::nullopt, 24)
            .tabStop(false)
            .attribute("axIsIgnored", true),
        true, false);
}

} // namespace

std::string presetTypeName(const TNEffectModel& effect)
{
    return dynamic_cast<const TNHeadphoneEQModel*>(&effect) ? "profile" : "preset";
}

std::string presetHelp(const TNEffectModel& effect)
{
    return "Select a " + presetTypeName(effect) + " to apply";
}

QXMarkupNode presetAccessibility(const QXMarkupNode& node)
{
    QXMarkupNode titled = QXMarkupText("Preset").store(node, "axTitle");
    titled = titled.attribute("axValueKeyPath", Value("presetSummary"));
    return QXMarkupText::bound(textBinding([](TNEffectModel& effect) { return presetHelp(effect); })).store(titled, "axHelp");
}

QXMarkupNode effectPresetPopupMarkup(bool profiles)
{
    return (profiles ? makeHeadphoneEQProfileButtonMarkup() : makePresetPopupButtonMarkup(false)).front();
}

std::vector<QXMarkupNode> presetStyleRowMarkup(const QXMarkupNode& content, double gap, std::vector<QXMarkupNode> moreAttached)
{
    // The manager's root takes its model itself rather than through a wrapper, and the sheet sits on the outer row:
    // the row and the manager compiled into it come close to the deepest markup the runtime takes.
    TNQXEffectRowShellMarkup shell;
    shell.trailing = hstack(gap, {content});
    shell.attached = QXMarkupNode::sheet("rowFace.presetManagerPresentedInRow", std::nullopt, [] {
        return std::vector {presetManagerMarkup(false, false).attribute("qxFaceModel",
            Value(MarkupDictionary {{"qxFaceModelKeyPath", Value("presetManagerModel")}}))};
    });
    for (QXMarkupNode& attached : moreAttached)
        shell.attached.push_back(std::move(attached));
    return shell.markup();
}

std::vector<QXMarkupNode> TNQXPresetEffectRowMarkup::markup() const
{
    const QXMarkupNode popup = keepsAttachedEditor(presetAccessibility(effectPresetPopupMarkup(false)))
                                   .size(std::nullopt, 24);
    return presetStyleRowMarkup(hstack(8, {caption("Preset:"), filledCompactExpandingSlot(popup, 60, 200)}), 6);
}

std::vector<QXMarkupNode> TNQXHeadphoneEQEffectRowMarkup::markup() const
{
    QXMarkupNode popup = presetAccessibility(effectPresetPopupMarkup(true));
    popup = QXMarkupText("Profile").store(popup, "axTitle");
    popup = keepsAttachedEditor(popup).size(std::nullopt, 24);
    return presetStyleRowMarkup(hstack(8, {caption("Profile:"), filledCompactExpandingSlot(popup, 160, 200)}), 6,
        QXMarkupNode::sheet("profileBrowserPresented", std::nullopt, [] { return std::vector {hpeqBrowserNode("browserModel")}; }));
}
