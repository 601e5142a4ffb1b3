/*
 * Builds the node tree of a menu-bar meter item and makes its two custom views creatable by class
 * name. The markup names the views only as classes, so the tree builder runs the registration
 * itself before it makes any node. The strip is wrapped from the inside out: mute knock-out, then
 * inset, then disclosure; the outer stack sets icon and strip side by side and carries the
 * accessibility texts. Those texts, the mute and the disclosure are bound by key, so the model
 * must offer keys under exactly these names.
 */
#include "MenuMeterMarkup.h"

#include <mutex>

#include "platform/ObjectRuntime/ClassRegistry.h"

#include "MuteMarkMarkup.h"
#include "QXClasses.h"
#include "QXObjectFromInfo.h"
#include "TNQXMenuMeterIconView.h"
#include "TNQXMenuMeterView.h"

using platform::foundation::Value;

namespace {

constexpr double kMenuMeterItemHeight = 22;
constexpr double kMenuMeterItemInset = 2;

} // namespace

void TNQXRegisterMenuMeterViews()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        // The base classes are declared first, as both views name QXDrawView as their superclass.
        QXDeclareClasses();
        platform::runtime::ClassRegistry::declareClass("TNQXMenuMeterIconView", "QXDrawView");
        platform::runtime::ClassRegistry::declareClass("TNQXMenuMeterView", "QXDrawView");
        QXRegisterInfoClass("TNQXMenuMeterIconView", [] { return std::make_shared<TNQXMenuMeterIconView>(); });
        QXRegisterInfoClass("TNQXMenuMeterView", [] { return TNQXMenuMeterView::create(); });
    });
}

QXMarkupNode menuMeterItemMarkup()
{
    TNQXRegisterMenuMeterViews();
    const QXMarkupNode icon = QXMarkupNode::drawView()
                                  .attribute("nsClass", Value(QXClass("TNQXMenuMeterIconView")))
                                  .size(TNQXMenuMeterIconView::kIconSide, TNQXMenuMeterIconView::kIconSide)
                                  .attribute("axIsIgnored", true);
    const QXMarkupNode strip = QXMarkupNode::drawView().attribute("nsClass", Value(QXClass("TNQXMenuMeterView"))).size(8, 16);
    // The inset goes around the strip in a stack of its own: on the strip's fixed size it would squeeze the strip away.
    const QXMarkupNode cut = QXMarkupNode::stack("meterInset", "left", std::nullopt, "x", {}, {muteKnockoutOverlay(strip, "muteOverlayVisible")})
                                 .padding(0, 0, 0, 0, 6, 4)
                                 .attribute("axIsIgnored", true);
    // Wrapped around the inset stack, not the bare strip, so the margins are disclosed along with
    // the strip.
    const QXMarkupNode disclosed = cut.wrapped(QXClass("QXMarkupDisclosureView"), "showOnKey", {}).showOnKey("meterVisible");
    return QXMarkupNode::stack("hstack", "left", std::nullopt, "x", {}, {icon, disclosed})
        .padding(0, 0, 0, 0, kMenuMeterItemInset, kMenuMeterItemInset)
        .size(std::nullopt, kMenuMeterItemHeight)
        .hug(QXMarkupAxis::x)
        .accessibilityElement(QXMarkupAccessibilityChildren::Ignore)
        .attribute("axTitleKeyPath", Value(std::string("sourceName")))
        .attribute("axValueKeyPath", Value(std::string("accessibilityValue")))
        .attribute("axHelpKeyPath", Value(std::string("accessibilityHint")));
}
