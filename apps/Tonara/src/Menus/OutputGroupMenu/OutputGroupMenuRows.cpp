// OutputGroupMenuRows: the header and member rows' trees and the member's computed texts.
#include "OutputGroupMenuRows.h"

#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "OutputGroupsMarkupBindings.h"
#include "QXClasses.h"
#include "QXMarkupColor.h"
#include "QXMarkupFont.h"
#include "QXMarkupLabel.h"
#include "QXMarkupSymbolOptions.h"
#include "RLYDeviceConnectionState.h"
#include "TNQXOutputGroupDeviceModel.h"
#include "TNQXOutputGroupMenuHeaderModel.h"
#include "TNQXPopoverModifiers.h"
#include "TNQXRowMarkup.h"
#include "TNQXSliderMarkup.h"
#include "platform/CoreGraphics/FontWeights.h"
#include "platform/Foundation/Value.h"

using platform::foundation::Value;

namespace {

constexpr uint64_t kTruncateTail = 4;

std::string memberDeviceName(const TNQXOutputGroupDeviceModel& member)
{
    const std::shared_ptr<HDXDevice> device = member.device();
    return device ? device->displayName() : std::string();
}

QXMarkupNode hstack(std::vector<QXMarkupNode> nodes)
{
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(8)}}, "x", {}, std::move(nodes));
}

// Both rows' name: the row as a whole is the accessibility element.
QXMarkupNode rowLabel()
{
    QXMarkupNode label = QXMarkupLabel::textStyle(QXMarkupLabel::label(""), QXMarkupColor::catalog("content"),
        QXMarkupHAlign::Leading, QXMarkupVAlign::Centre, kTruncateTail, std::nullopt, 13, platform::graphics::kFontWeightRegular);
    return label.valueKey(Value("name")).minWidth(0).grow(1).stretch(QXMarkupAxis::y).attribute("axIsIgnored", true);
}

QXMarkupNode disclosure()
{
    QXMarkupNode glyph = QXMarkupNode::symbol(OutputGroupMenuRows::kDisclosureSymbol,
        {.size = 15, .weightIndex = double(QXMarkupFont::nearestWeight(platform::graphics::kFontWeightSemibold))});
    glyph = glyph.size(21, 17).valueKey(Value("expanded")).filledWhenOn("expanded", 4, OutputGroupMenuRows::kExpandedSymbolScale);
    QXMarkupNode centred = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [glyph] { return std::vector<QXMarkupNode> {glyph}; });
    QXMarkupNode button = centred.button([](const std::shared_ptr<platform::appkit::View>& view) {
        if (auto header = enclosingModelOf<TNQXOutputGroupMenuHeaderModel>(view))
            header->toggleExpanded();
    });
    // It reaches 12.5 points into the row's trailing margin.
    button = button.size(33, 22)
                 .padding(0, 0, -12.5, 0, 0, 0)
                 .axTitle("Expand output group devices")
                 .attribute("axValueKeyPath", Value("expansionValue"))
                 .attribute("axHelp", Value("Shows or hides the output group device controls"));
    return button.wrapped(QXClass("QXMarkupDisclosureView"), "showOnKey", {}).showOnKey("hasSubdevices");
}

QXMarkupNode memberVolumeSlider()
{
    QXMarkupNode slider = TNQXPopoverModifiers::padding(TNQXSliderMarkup::makeKeyedEntrySliderMarkup("volume", 1.0, 0), 4, 4);
    return slider.attribute("qxFollowsAudioFade", true)
        .attribute("qxStylesKeyPath", Value("volumeStyles"))
        .size(110, 20)
        .grow(0)
        .padding(0, 0, -10, 0, 0, 0)
        .showOnKey("controlsVisible")
        .accessibilityTitleText(boundText<TNQXOutputGroupDeviceModel>(OutputGroupMenuRows::memberVolumeTitle))
        .attribute("axValueKeyPath", Value("volumeAccessibilityValue"))
        .toolTip(boundText<TNQXOutputGroupDeviceModel>(OutputGroupMenuRows::memberVolumeToolTip));
}

QXMarkupNode row(std::vector<QXMarkupNode> children)
{
    return hstack(std::move(children))
        .size(std::nullopt, OutputGroupMenuRows::kRowHeight)
        .stretch(QXMarkupAxis::x)
        .attribute("qxClipsToBounds", false)
        .attribute("axTitleKeyPath", Value("name"));
}

} // namespace

namespace OutputGroupMenuRows {

std::vector<QXMarkupNode> headerRowMarkup()
{
    QXMarkupNode header = row({TNQXRowMarkup::iconSlot("iconImage", "connecting"), rowLabel(), disclosure()});
    return {header.attribute("axValueKeyPath", Value("accessibilityValue")).attribute("axHelp", Value("Selects this output group"))};
}

std::vector<QXMarkupNode> memberRowMarkup()
{
    QXMarkupNode member = row({TNQXRowMarkup::iconSlot("iconImage", "deviceConnecting"), rowLabel(), memberVolumeSlider()})
                              .paddingLeading(kMemberIndent);
    const QXMarkupText status = boundText<TNQXOutputGroupDeviceModel>(memberStatusText);
    return {member.attribute("axValueKeyPath", Value(*status.binding()))
            .attribute("axHelp", Value("Adjusts this device within the output group; hold Option to control its own volume"))};
}

std::string memberVolumeTitle(const TNQXOutputGroupDeviceModel& member)
{
    return "Volume, \u201C" + memberDeviceName(member) + "\u201D, output group device";
}

std::string memberVolumeToolTip(const TNQXOutputGroupDeviceModel& member)
{
    return "Adjust the volume for \u201C" + memberDeviceName(member) + "\u201D in this output group";
}

std::string memberStatusText(const TNQXOutputGroupDeviceModel& member)
{
    const std::shared_ptr<HDXDevice> device = member.device();
    if (device && connectionState(*device) == RLYDeviceConnectionState::connecting)
        return "Connecting";
    if (device && tnIsReachable(*device))
        return "Available";
    return "Not Connected";
}

} // namespace OutputGroupMenuRows
