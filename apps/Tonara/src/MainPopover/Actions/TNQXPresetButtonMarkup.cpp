#include "TNQXPresetButtonMarkup.h"

#include "MenuView.h"
#include "QXEnclosingModel.h"
#include "QXMarkupFont.h"
#include "QXMarkupPainter.h"
#include "TNEffectModel.h"
#include "TNQXPresetMenus.h"
#include "TNQXSectionHeaderMarkup.h"

namespace {

// The menu `make` builds for the effect enclosing the button as it opens; none without one.
template<typename MakeMenu>
std::function<std::shared_ptr<MenuItemConvertible>()> enclosingEffectMenu(MakeMenu make)
{
    return [make]() -> std::shared_ptr<MenuItemConvertible> {
        auto effect = enclosingModelOfType<TNEffectModel>();
        if (!effect)
            return nullptr;
        return std::const_pointer_cast<MenuView>(make(effect->rowFace()));
    };
}

} // namespace

std::vector<QXMarkupNode> makePresetPopupButtonMarkup(bool inPopover)
{
    // The icon and the summary 6 apart, then the chevron, all in the face's own row: a stack of their own would take
    // an effect row past the markup's nesting bound.
    std::vector<QXMarkupNode> summary = TNQXSectionHeaderMarkup::makePresetSummaryMarkup(inPopover);
    const QXMarkupNode text = summary.back().paddingLeading(6);
    QXMarkupNode face = QXMarkupNode::popupFace("", true, true, QXMarkupPainter::rowControlBackground(),
        [&] { return std::vector {text}; });
    face.children.insert(face.children.begin(), summary.begin(), summary.end() - 1);
    return {face.popupMenu(false, false, CGPointMake(0, -0.5), std::nullopt, false, nullptr,
        enclosingEffectMenu([inPopover](TNQXEffectRowFace& face) { return makePresetMenu(face, inPopover); }))};
}

std::vector<QXMarkupNode> makeHeadphoneEQProfileButtonMarkup()
{
    const QXMarkupNode face = QXMarkupNode::popupButtonLabel("Profile", std::string("presetSummary"), true, true,
        QXMarkupFont::standard(), QXMarkupPainter::rowControlBackground());
    return {face.popupMenu(false, false, CGPointMake(0, 0), std::nullopt, false, nullptr,
        enclosingEffectMenu([](TNQXEffectRowFace& face) { return makeHeadphoneEQProfileMenu(face); }))};
}
