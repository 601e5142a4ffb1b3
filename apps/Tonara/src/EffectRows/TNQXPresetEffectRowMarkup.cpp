// TNQXPresetEffectRowMarkup: the preset row's caption and pop-up, the headphone EQ's profile pop-up, and the frame
// with the preset manager's sheet.
#include "TNQXPresetEffectRowMarkup.h"

#include "MenuView.h"
#include "QXComputedBindingMembers.h"
#include "QXEnclosingModel.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"
#include "QXMarkupText.h"
#include "TNEffectModel.h"
#include "TNHeadphoneEQModel.h"
#include "TNQXEffectRowShellMarkup.h"
#include "TNQXPopoverModifiers.h"
#include "TNQXPresetManagerMarkup.h"
#include "TNQXPresetMenus.h"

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
    const QXMarkupNode face
        = QXMarkupNode::popupButtonFace("", false, true, QXMarkupPainter::rowControlBackground(), "presetSummary");
    return face.popupMenu(false, false, std::nullopt, std::nullopt, false, nullptr,
        [profiles]() -> std::shared_ptr<MenuItemConvertible> {
            auto effect = enclosingModelOfType<TNEffectModel>();
            if (!effect)
                return nullptr;
            AnyMenuView menu = profiles ? makeHeadphoneEQProfileMenu(effect->rowFace())
                                        : makePresetMenu(effect->rowFace(), false);
            return std::const_pointer_cast<MenuView>(menu);
        });
}

std::vector<QXMarkupNode> presetStyleRowMarkup(const QXMarkupNode& content, double gap)
{
    QXMarkupNode trailing = hstack(gap, {content});
    const auto sheet = QXMarkupNode::sheet("rowFace.presetManagerPresentedInRow", std::nullopt, [] {
        return QXMarkupNode::faceModelKeyPath("presetManagerModel", [] { return std::vector {presetManagerMarkup(false, false)}; });
    });
    trailing = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] {
        std::vector<QXMarkupNode> layers {trailing};
        layers.insert(layers.end(), sheet.begin(), sheet.end());
        return layers;
    });
    TNQXEffectRowShellMarkup shell;
    shell.trailing = trailing;
    return shell.markup();
}

std::vector<QXMarkupNode> TNQXPresetEffectRowMarkup::markup() const
{
    const QXMarkupNode popup = keepsAttachedEditor(presetAccessibility(effectPresetPopupMarkup(false)))
                                   .size(std::nullopt, 24)
                                   .compactExpandingSlot(60, 200);
    return presetStyleRowMarkup(hstack(8, {caption("Preset:"), popup}), 6);
}

std::vector<QXMarkupNode> TNQXHeadphoneEQEffectRowMarkup::markup() const
{
    QXMarkupNode popup = QXMarkupText("Profile").store(effectPresetPopupMarkup(true), "axTitle");
    popup = popup.attribute("axValueKeyPath", Value("presetSummary"));
    popup = QXMarkupText::bound(textBinding([](TNEffectModel& effect) { return presetHelp(effect); })).store(popup, "axHelp");
    popup = keepsAttachedEditor(popup).size(std::nullopt, 24).compactExpandingSlot(160, 200);
    // FIXME: the profile browser's sheet ("profileBrowserPresented") waits for the browser's markup, which the
    // settings window's area (above this one) builds.
    return presetStyleRowMarkup(hstack(8, {caption("Profile:"), popup}), 6);
}
