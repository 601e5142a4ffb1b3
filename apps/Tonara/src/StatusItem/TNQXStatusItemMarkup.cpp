/*
 * Builds the markup tree of the menu-bar item: the icon, the volume and battery gauges beside it,
 * and the two popovers that hang from the row. makeStatusItemContentMarkup assembles the whole
 * from the smaller builders, which return nodes by value and can be wrapped further. The nodes
 * mostly name model keys instead of holding values, so levels, visibility and popover state are
 * read from the model later. Two places use a TNQXStatusItemModel directly: the spoken value and
 * the OK button. Gauge painters are named by class, so their registration runs before the gauges
 * are described.
 */
#include "TNQXStatusItemMarkup.h"

#include <cmath>

#include "platform/CoreGraphics/FontWeights.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/Number.h"

#include "MuteMarkMarkup.h"
#include "QXBuilderAction.h"
#include "QXClasses.h"
#include "QXComputedBinding.h"
#include "QXEnclosingModel.h"
#include "QXEnvironmentRuntime.h"
#include "QXMarkupAxis.h"
#include "QXMarkupColor.h"
#include "QXMarkupFont.h"
#include "QXMarkupLabel.h"
#include "QXMarkupText.h"
#include "QXPopoverStyle.h"
#include "TNQXImageMarkup.h"
#include "TNQXStatusItemFillPainter.h"
#include "TNQXStatusItemModel.h"
#include "TNQXStatusNotificationsMarkup.h"

using platform::foundation::Value;

namespace {

constexpr uint64_t kTruncateAtEnd = 4;
// Hit testing skips the gauges and everything in them.
constexpr int64_t kGaugesOutOfHitTesting = 2;

// The gap is stored under the stack's own direction, "w" for a row and "h" for a column.
MarkupDictionary itemGap(const char* axis, double amount)
{
    return MarkupDictionary {{axis, markupCGFloat(amount)}};
}

QXMarkupNode itemRow(double gap, std::vector<QXMarkupNode> children, double alignY)
{
    // A zero alignY leaves the children's own alignment alone; any other value is set on each
    // child before stacking.
    if (alignY != 0)
        children = QXMarkupNode::alignEach(std::move(children), "y", alignY);
    return QXMarkupNode::stack("hstack", "left", itemGap("w", gap), "x", {}, std::move(children));
}

QXMarkupNode itemColumn(double gap, std::vector<QXMarkupNode> children)
{
    return QXMarkupNode::stack("vstack", "top", itemGap("h", gap), "y", {}, std::move(children));
}

// Describes a TNQXStatusItemFillPainter with the keys its vlSetInfo reads, so a key renamed on one
// side alone is silently ignored. "qxLitAt" is left out when there is no threshold, because its
// mere presence turns dimming on.
Value fillPainter(const char* colourName, double cornerRadius, bool fillsLevel, std::optional<int> litAt)
{
    MarkupDictionary painter {{"nsClass", Value(QXClass("TNQXStatusItemFillPainter"))}, {"qxStatusColorName", Value(colourName)},
        {"qxCornerRadius", markupCGFloat(cornerRadius)}, {"qxFillsLevel", Value(fillsLevel)}};
    if (litAt)
        painter.set(Value("qxLitAt"), markupCGFloat(*litAt));
    return Value(std::move(painter));
}

// Returns a node that can itself be content, which lets makeStatusItemContentMarkup put one host
// inside another.
QXMarkupNode popoverHost(const QXMarkupNode& content, const char* valueKey, const QXMarkupNode& presented)
{
    // The host takes the content's place; the content keeps its own size and padding.
    return QXMarkupNode::hostContainer(QXClass("QXMarkupPopoverHostView"), "popover", {}, content)
        .valueKey(Value(valueKey))
        .presentationContent({presented})
        .attribute("qxPopoverStyle", Value(QXPopoverStyle::standard().info()))
        .attribute("qxPopoverArrowEdge", Value(platform::foundation::Number(platform::foundation::NumberType::SInt32, int64_t(1))))
        .attribute("qxPopoverAppearsActive", true);
}

QXMarkupNode firstLaunchLabel(const std::string& words, double size, double weight)
{
    return QXMarkupLabel::textStyle(QXMarkupLabel::label(words), QXMarkupColor::catalog("content"), QXMarkupHAlign::Centre,
        QXMarkupVAlign::Centre, kTruncateAtEnd, std::nullopt, size, weight);
}

// Looks up the model from the view's place in the hierarchy and falls back to the shared one. The
// view is pushed just for the lookup, and the pop must stay paired with it, or later lookups would
// start from this view.
std::shared_ptr<TNQXStatusItemModel> statusItemModelOf(const std::shared_ptr<platform::appkit::View>& view)
{
    QXEnvironmentRuntime::pushView(view);
    std::shared_ptr<TNQXStatusItemModel> model = enclosingModelOfType<TNQXStatusItemModel>();
    QXEnvironmentRuntime::popView();
    return model ? model : TNQXStatusItemModel::shared();
}

} // namespace

// Mute wins over the level. Otherwise the volume is rounded to a whole percent and held to 0 to
// 100: 0.456 reads "46%", a boosted 1.5 reads "100%", and a negative level or no volume controller
// reads "0%".
std::string statusItemAccessibilityValue(const TNQXStatusItemModel& model)
{
    const std::shared_ptr<VolumeController>& volume = model.volume();
    if (volume && volume->muted())
        return "Muted";
    const double effective = volume ? volume->effectiveVolume() : 0;
    const long percent = effective >= 1 ? 100 : std::lround(std::max(effective, 0.0) * 100);
    return std::to_string(percent) + "%";
}

void dismissFirstLaunchHighlight(TNQXStatusItemModel& model)
{
    model.setFirstLaunchHighlightPresented(false);
}

QXMarkupNode makeStatusVolumeSegmentsMarkup()
{
    TNQXRegisterStatusItemPainters();
    std::vector<QXMarkupNode> segments;
    // Counts down because the column stacks from the top, which puts the highest threshold
    // uppermost. With volumeSegmentsFilled at 2, the two lower segments are lit and the two upper
    // ones dimmed.
    for (int litAt = 4; litAt >= 1; --litAt) {
        segments.push_back(QXMarkupNode::drawView()
                .size(5, 3)
                .valueKey(Value("volumeSegmentsFilled"))
                .attribute("qxForePainter", fillPainter("statusItem", 1.5, false, litAt)));
    }
    // Four 3-point segments and three 1-point gaps make 15 points in a height of 16. The spare
    // point would put the column on a half point when centred, hence the pixel-centring wrapper.
    QXMarkupNode gauge = itemColumn(1, std::move(segments))
                             .wrapped(QXClass("TNQXPixelCenteringView"), "pixelCentered", MarkupDictionary {{"tnPixelCenterFavorsBottom", Value(false)}})
                             .size(5, 16);
    // The overlay goes around the finished gauge, so the cross and its gap apply to the column as
    // a whole and not to single segments.
    return muteKnockoutOverlay(gauge, "muteOverlayVisible");
}

// A 3 by 1.5 cap sits without a gap on a 6 by 15 body. The body's back painter draws the empty
// shape, and its fore painter fills the same shape from the bottom by batteryLevel, so 0.5 fills
// 7.5 points.
QXMarkupNode makeStatusBatteryMarkup()
{
    TNQXRegisterStatusItemPainters();
    // Neither a value nor a threshold is given, so the cap draws in its full colour whatever the
    // charge.
    QXMarkupNode cap = QXMarkupNode::drawView().size(3, 1.5).attribute("qxForePainter", fillPainter("menuMeterBack", 0.5, false, std::nullopt));
    QXMarkupNode body = QXMarkupNode::drawView()
                            .size(6, 15)
                            .attribute("qxBackPainter", fillPainter("menuMeterBack", 2, false, std::nullopt))
                            .valueKey(Value("batteryLevel"))
                            .attribute("qxForePainter", fillPainter("statusItem", 2, true, std::nullopt));
    return itemColumn(0, {cap, body});
}

QXMarkupNode makeStatusItemVolumeChromeMarkup()
{
    QXMarkupNode segments = itemColumn(0, {makeStatusVolumeSegmentsMarkup()}).padding(0, 0, 0, 0, 0.5, 1.5);
    QXMarkupNode spacer = QXMarkupNode::spacer().attribute("nsClass", Value(QXClass("TNQXFlexSpacerView")));
    QXMarkupNode volume = itemRow(0, {segments, spacer}, -1).paddingLeading(2).size(9, 21);
    QXMarkupNode battery = itemColumn(0, {makeStatusBatteryMarkup()}).padding(2, 0.25, 2, 1.25, 0, 0).showOnKey("batteryVisible");
    // The gauges are hidden from accessibility as the icon is; the row around them carries the
    // title and the spoken value instead.
    return itemRow(0, {volume, battery}, -1)
        .size(std::nullopt, 21)
        .hug(QXMarkupAxis::x)
        .attribute("qxDenyHitTest", markupInteger(kGaugesOutOfHitTesting))
        .attribute("axIsIgnored", true);
}

QXMarkupNode makeFirstLaunchHighlightMarkup(double buttonWidth)
{
    // The negative padding lets the 44-point image take up 40 points in the column.
    QXMarkupNode image = TNQXImageMarkup::makeAssetImageMarkup("menubar-icon-larger", std::nullopt, *platform::foundation::Bundle::mainBundle())
                             .size(44, 44)
                             .paddingUniform(-2)
                             .flexOffset(0, -0.5);
    // Wrapped before showOnKey, so the key shows or hides the disclosure view around the label and
    // not the label itself.
    QXMarkupNode title = firstLaunchLabel("Meet the New Menu Bar Icon", 17, platform::graphics::kFontWeightBold)
                             .size(240, std::nullopt)
                             .wrapped(QXClass("QXMarkupDisclosureView"), "showOnKey", {})
                             .showOnKey("firstLaunchTitleVisible");
    // The sentence is broken by hand into two labels, since a label truncates at its end; a longer
    // translation would need its own split.
    QXMarkupNode lines = itemColumn(2, {firstLaunchLabel("Tonara lives in your menu bar", 13, platform::graphics::kFontWeightRegular).size(std::nullopt, 14),
                                           firstLaunchLabel("for quick access.", 13, platform::graphics::kFontWeightRegular).size(std::nullopt, 14)})
                             .size(240, std::nullopt);
    // The block captures no model. It finds one from the view it is handed when the button is
    // pressed, so the same markup serves whichever model encloses it.
    QXMarkupNode ok = QXMarkupNode::textButton("OK", false, QXBuilderAction::initWithViewBlock([](const std::shared_ptr<platform::appkit::View>& view) {
        if (auto model = statusItemModelOf(view))
            dismissFirstLaunchHighlight(*model);
    }))
                          .attribute("qxFont", QXMarkupFont {13, platform::graphics::kFontWeightSemibold}.infoValue())
                          .size(buttonWidth, 26)
                          .paddingUniform(5);
    return itemColumn(20, {image, title, lines, ok}).size(260, std::nullopt).paddingUniform(10);
}

QXMarkupNode makeStatusItemContentMarkup()
{
    QXMarkupNode icon = TNQXImageMarkup::makeTemplateImageMarkup("iconImage", QXMarkupColor::catalog("statusItem"), true, "TNQXStatusItemImagePainter", 1)
                            .size(22, 18)
                            .attribute("axIsIgnored", true);
    QXMarkupNode gauges = makeStatusItemVolumeChromeMarkup()
                              .wrapped(QXClass("QXMarkupDisclosureView"), "showOnKey", {})
                              .showOnKey("volumeChromeVisible")
                              .flexOffset(0, 2);
    // The binding is evaluated against the model it is given, and a model of another type yields
    // an empty string instead of a failed cast.
    const QXMarkupText value = QXMarkupText::bound(std::make_shared<QXComputedBinding<QXModelBase, std::string>>("QXComputedBinding",
        [](QXModelBase& source) {
            auto* model = dynamic_cast<TNQXStatusItemModel*>(&source);
            return model ? statusItemAccessibilityValue(*model) : std::string();
        }));
    QXMarkupNode row = itemRow(0, {icon, gauges}, 0)
                           .size(std::nullopt, kStatusItemRowHeight)
                           .padding(0, 0, 0, 0, 2, 2)
                           .hug(QXMarkupAxis::x)
                           .attribute("axTitle", Value("Tonara"))
                           .attribute("axValueKeyPath", Value(*value.binding()));
    // The notifications host wraps the row and becomes the content of the first-launch host, so
    // both popovers belong to the same item while each opens on its own key. The detached key is
    // set on the inner host alone.
    QXMarkupNode notices = popoverHost(row, "notificationsPresented", makeStatusNotificationListMarkup())
                               .attribute("qxPopoverDetachedKey", Value("notificationsDetached"));
    return popoverHost(notices, "firstLaunchHighlightPresented", makeFirstLaunchHighlightMarkup(kFirstLaunchButtonWidth));
}
