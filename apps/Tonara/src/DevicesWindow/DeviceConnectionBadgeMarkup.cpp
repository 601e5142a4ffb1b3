// DeviceConnectionBadgeMarkup: the three capsules of the connection badge and its texts.
#include "DeviceConnectionBadgeMarkup.h"

#include <optional>
#include <vector>

#include "DeviceSettingsControlsMarkup.h"
#include "HDXDevice.h"
#include "QXMarkupAccessibilityChildren.h"
#include "QXMarkupAlignment.h"
#include "QXMarkupColor.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"
#include "QXMarkupSymbolOptions.h"
#include "RLYDeviceConnectionState.h"
#include "TNQXDevicesWindowModel.h"
#include "TNQXDevicesWindowTexts.h"
#include "platform/CoreGraphics/FontWeights.h"

using platform::foundation::Value;
using namespace DeviceSettingsControlsMarkup;

namespace {

// Builds the connection badge as one node tree and derives its spoken texts from a device's
// connection state. badge() lays three capsules over each other, each shown by its own window
// model key, so a change of state switches keys instead of building new nodes. The title, value
// and tooltip are bindings that ask the window model for its visible detail device and hand it to
// the three connectionBadge functions. Value and tooltip both go through stateOf and treat a
// missing device as disconnected, but they group awaitingActivity differently.
std::optional<RLYDeviceConnectionState> stateOf(const std::shared_ptr<HDXDevice>& device)
{
    if (!device)
        return std::nullopt;
    return connectionState(*device);
}

QXMarkupNode capsuleText(const char* words)
{
    QXMarkupNode label = QXMarkupLabel::textStyle(QXMarkupLabel::label(words), QXMarkupColor::catalog("content"), QXMarkupHAlign::Leading,
        QXMarkupVAlign::Centre, 4, std::nullopt, 13, platform::graphics::kFontWeightRegular)
                             .fitContent(true, false)
                             .stretch(QXMarkupAxis::y)
                             .attribute("axIsIgnored", true);
    // The flex settings are edited in a local dictionary and reach the label only through
    // withFlex; the 5 is trailing space before the capsule's end.
    MarkupDictionary flex = label.flex();
    QXMarkupNode::insets(flex, 0, 0, 5, 0);
    return label.withFlex(std::move(flex));
}

QXMarkupNode capsule(QXMarkupNode mark, const char* words, double width, const char* fill, const char* shownKey)
{
    // Bolt and spinner both get the same 15 by 20 frame, so the words start at the same place in
    // every capsule.
    QXMarkupNode frame = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return std::vector<QXMarkupNode> {mark}; })
                             .size(15, 20)
                             .attribute("axIsIgnored", true);
    QXMarkupNode content = QXMarkupNode::stack("hstack", "left", std::nullopt, "x", {}, {frame, capsuleText(words)}).hug(QXMarkupAxis::x);
    // The radius is far above half the height of 24, which gives fully round ends.
    const QXMarkupPainter back = QXMarkupPainter::plain().fillColor(QXMarkupColor::catalog(fill, 25)).cornerRadius(1000);
    // The width comes from the caller and does not follow the text, so longer words need a larger
    // number: "Connected" has 114, "Ready To Connect" 158.
    return QXMarkupNode::edgeInsets(10, 10, 10, 10, [&] { return std::vector<QXMarkupNode> {content}; })
        .attribute("qxBackPainter", QXMarkupPainter::make(back.attributes))
        .size(width, 24)
        .showOnKey(shownKey);
}

QXMarkupNode boltSymbol(const char* name)
{
    return QXMarkupNode::symbol(name, {.color = QXMarkupColor::catalog("content"), .size = 14});
}

} // namespace

namespace DeviceConnectionBadgeMarkup {

QXMarkupNode badge()
{
    // These words match what connectionBadgeValue returns, so a change to one belongs in the other
    // too, or the badge would show one thing and read out another.
    std::vector<QXMarkupNode> capsules {
        capsule(boltSymbol("bolt.fill"), "Connected", 114, "AccentColor", "selectedStatusConnected"),
        capsule(QXMarkupNode::spinner(std::string("selectedStatusConnecting")), "Connecting...", 130, "connectionYellow",
            "selectedStatusConnecting"),
        capsule(boltSymbol("bolt.slash.fill"), "Ready To Connect", 158, "connectionYellow", "selectedStatusReadyToConnect"),
    };
    return QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return capsules; })
        .hug(QXMarkupAxis::x)
        .size(std::nullopt, 24)
        .tabStop(false)
        .accessibilityElement(QXMarkupAccessibilityChildren::Ignore)
        .showOnKey("selectedStatusVisible")
        .flexOffset(0, -3)
        .accessibilityTitleText(windowText([](TNQXDevicesWindowModel& m) { return connectionBadgeTitle(m.visibleDetailDevice()); }))
        .attribute("axValueKeyPath", boundValue([](TNQXDevicesWindowModel& m) { return connectionBadgeValue(m.visibleDetailDevice()); }))
        .toolTip(windowText([](TNQXDevicesWindowModel& m) { return connectionBadgeToolTip(m.visibleDetailDevice()); }));
}

} // namespace DeviceConnectionBadgeMarkup

std::string connectionBadgeTitle(const std::shared_ptr<HDXDevice>& device)
{
    return "“" + deviceName(device) + "” connection status";
}

// Awaiting activity counts as connected here, while the tooltip counts it as connecting: for
// "Kitchen" in that state the value is "Connected" and the tooltip "Connecting to “Kitchen”".
std::string connectionBadgeValue(const std::shared_ptr<HDXDevice>& device)
{
    switch (stateOf(device).value_or(RLYDeviceConnectionState::disconnected)) {
    case RLYDeviceConnectionState::awaitingActivity:
    case RLYDeviceConnectionState::connected:
        return "Connected";
    case RLYDeviceConnectionState::connecting:
        return "Connecting...";
    case RLYDeviceConnectionState::disconnected:
        break;
    }
    return "Ready To Connect";
}

std::string connectionBadgeToolTip(const std::shared_ptr<HDXDevice>& device)
{
    // The lead stays as it is for the disconnected state and for no device, which value_or turns
    // into disconnected.
    const char* lead = "Connect to “";
    switch (stateOf(device).value_or(RLYDeviceConnectionState::disconnected)) {
    case RLYDeviceConnectionState::awaitingActivity:
    case RLYDeviceConnectionState::connecting:
        lead = "Connecting to “";
        break;
    case RLYDeviceConnectionState::connected:
        lead = "Connected to “";
        break;
    case RLYDeviceConnectionState::disconnected:
        break;
    }
    return lead + deviceName(device) + "”";
}
