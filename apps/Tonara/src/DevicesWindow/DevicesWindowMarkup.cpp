// DevicesWindowMarkup: the split, the detail column and its settings stack.
#include "DevicesWindowMarkup.h"

#include "DeviceDetailHeaderMarkup.h"
#include "DevicePanesMarkup.h"
#include "DeviceSettingsControlsMarkup.h"
#include "DevicesSidebarMarkup.h"
#include "QXClasses.h"
#include "QXMarkupAccessibilityChildren.h"
#include "QXMarkupAlignment.h"
#include "QXMarkupColor.h"
#include "QXMarkupLabel.h"
#include "QXMarkupNode+Modifiers.h"
#include "TNQXHSplitView.h"
#include "platform/CoreGraphics/FontWeights.h"

using platform::foundation::Value;

namespace {

// Builds the window's content as one tree of markup nodes. devicesWindowContent lays the split in
// an overlay, devicesWindowSplitChildren hands it the sidebar and the detail column, and the
// detail column puts the scrolling settings stack under its title and header. The builders keep no
// state and read no model: rows that depend on the device carry a model key, so the same tree
// serves whichever device is selected.
constexpr uint64_t kTitleTruncatesTail = 4;

QXMarkupNode devicesHStack(double gap, std::vector<QXMarkupNode> nodes)
{
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(gap)}}, "x", {}, std::move(nodes));
}

QXMarkupNode devicesVStack(double gap, std::vector<QXMarkupNode> nodes)
{
    return QXMarkupNode::stack("vstack", "top", MarkupDictionary {{"h", markupCGFloat(gap)}}, "y", {}, std::move(nodes));
}

QXMarkupNode leadingVStack(double gap, std::vector<QXMarkupNode> nodes)
{
    return devicesVStack(gap, QXMarkupNode::alignEach(std::move(nodes), "x", -1));
}

QXMarkupNode withInsets(const QXMarkupNode& node, double leading, double top, double trailing, double bottom)
{
    // The node passed in is const; the insets go into a dictionary that withFlex puts on the
    // returned node, so they take effect only where the result is used.
    MarkupDictionary flex = node.flex();
    QXMarkupNode::insets(flex, leading, top, trailing, bottom);
    return node.withFlex(std::move(flex));
}

// Shown, and hidden with a disclosure, while the model's key is true.
QXMarkupNode disclosedOnKey(const QXMarkupNode& node, const char* key)
{
    // The key is set on the wrapping disclosure view and not on the row inside it, so the wrapper
    // is what comes and goes.
    return node.wrapped(QXClass("QXMarkupDisclosureView"), "showOnKey", {}).showOnKey(key);
}

QXMarkupNode detailTitle()
{
    // Kept out of accessibility; the area below the title is named through axDeviceDetailsLabel
    // instead.
    return QXMarkupLabel::textStyle(QXMarkupLabel::label("Audio Devices"), QXMarkupColor::catalog("content"), QXMarkupHAlign::Centre,
        QXMarkupVAlign::Centre, kTitleTruncatesTail, std::nullopt, 13, platform::graphics::kFontWeightBold)
        .size(std::nullopt, 22)
        .padding(0, 6, 0, 0, 0, 0)
        .stretch(QXMarkupAxis::x)
        .attribute("axIsIgnored", true);
}

QXMarkupNode deviceHeaderRow()
{
    return withInsets(devicesHStack(0, DeviceDetailHeaderMarkup::titleBarContent()).align("y", 0), 16, 10, 16, 16)
        .size(std::nullopt, 32)
        .stretch(QXMarkupAxis::x);
}

QXMarkupNode detailDivider()
{
    return QXMarkupNode::backgroundColor(QXMarkupColor::catalog("content", 18), 1).attribute("axIsIgnored", true);
}

// The settings below the header, scrolling up and down when the window is too short for them: the stack becomes the
// scroll view's document, its insets with it.
QXMarkupNode settingsArea()
{
    // Growing gives the scroll view the height that the header row and the divider leave over.
    return QXMarkupNode::scroll(QXMarkupAxis::y, true, [] { return std::vector<QXMarkupNode> {withInsets(devicesWindowSettingsStack(), 10, 15, 10, 10)}; })
        .grow(1)
        .stretch(QXMarkupAxis::x);
}

} // namespace

QXMarkupNode devicesWindowContent()
{
    QXMarkupNode root = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [] {
        // The sidebar width goes in twice, as the starting width and as the least one. The two
        // columns' minimums come to 249.5 + 500 = 749.5, which fits the window's minimum of 800;
        // at that width the sidebar can reach about 300 before the detail column is down to 500.
        std::vector<QXMarkupNode> split = QXMarkupNodeHSplit(kDevicesWindowSidebarWidthKey, kDevicesWindowSidebarWidth,
            kDevicesWindowSidebarWidth, kDevicesWindowSidebarMaximumWidth, kDevicesWindowDetailMinimumWidth, devicesWindowSplitChildren());
        // A grown split starts from a length of 0, which the overlay would keep: it stretches instead.
        for (QXMarkupNode& node : split) {
            MarkupDictionary flex = node.flex();
            // Only these three entries go; whatever else the split put in each node's flex stays.
            for (const char* key : {"sizex", "sizey", "_qxGrowBasis"})
                flex.remove(Value(key));
            node = node.withFlex(std::move(flex));
        }
        return split;
    });
    // The height is set to 432, while the width gets only a lower limit of 800. The flex is read
    // after both calls, so the hug flags below are added to a dictionary that already holds the
    // sizes.
    MarkupDictionary flex = root.size(std::nullopt, kDevicesWindowHeight).minWidth(kDevicesWindowMinimumWidth).flex();
    flex.set(Value("hugx"), false);
    flex.set(Value("hugy"), false);
    return root.withFlex(std::move(flex)).stretch(QXMarkupAxis::both).resizable(QXMarkupAxis::both);
}

std::vector<QXMarkupNode> devicesWindowSplitChildren()
{
    // The split receives a plain list with nothing to mark the sidebar, so the order is what ties
    // the stored width to it.
    return {makeDevicesSidebarMarkup(), devicesWindowDetailColumn()};
}

QXMarkupNode devicesWindowDetailColumn()
{
    QXMarkupNode deviceColumn = devicesVStack(0, {deviceHeaderRow(), detailDivider(), settingsArea()});
    QXMarkupNode content = withInsets(leadingVStack(0, {deviceColumn.stretch(QXMarkupAxis::both)}), 0, 10, 0, 0).stretch(QXMarkupAxis::both);
    // The content is captured by value, so the builder does not depend on this function's locals.
    // The area is an accessibility container that takes its name from the model's key.
    QXMarkupNode area = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [content] { return std::vector<QXMarkupNode> {content}; })
                            .grow(1)
                            .stretch(QXMarkupAxis::x)
                            .accessibilityElement(QXMarkupAccessibilityChildren::Contain)
                            .attribute("axTitleKeyPath", Value("axDeviceDetailsLabel"));
    return devicesVStack(0, {detailTitle(), area})
        .selectableBackground(QXMarkupColor::catalog("windowBackground"), std::nullopt, 0)
        .grow(1)
        .stretch(QXMarkupAxis::y);
}

QXMarkupNode devicesWindowSettingsStack()
{
    using namespace DeviceSettingsControlsMarkup;
    QXMarkupNode nameRow = withInsets(devicesHStack(2, DeviceDetailHeaderMarkup::identityHeader()).align("y", 0), 0, 0, 15, 0)
                               .stretch(QXMarkupAxis::x);
    QXMarkupNode modeRow = devicesHStack(8, bluetoothModePopup()).size(250, 24);
    QXMarkupNode note = devicesVStack(0, {DeviceDetailHeaderMarkup::outputOnlyNote()}).paddingLeading(110).stretch(QXMarkupAxis::x);
    // The insets of -10 cancel the 10 that settingsArea puts on either side of the stack, so the
    // tab bar spans the full width of the scroll area.
    QXMarkupNode tabs = withInsets(devicesHStack(0, DeviceDetailHeaderMarkup::paneTabBar()), -10, 0, -10, 0).stretch(QXMarkupAxis::x);
    // The trailing 15 comes on top of the scroll area's 10, 25 in all, the same as for the name
    // row, so their right edges line up.
    QXMarkupNode pane = withInsets(leadingVStack(13, DevicePanesMarkup::paneStack()), 0, 0, 15, 0).stretch(QXMarkupAxis::x);
    // The mode row and its note hang on the same key, so they appear and disappear together.
    return leadingVStack(15, {nameRow, disclosedOnKey(modeRow, "selectedDeviceIsBluetoothDual"),
                                 disclosedOnKey(note, "selectedDeviceIsBluetoothDual"), tabs, pane})
        .stretch(QXMarkupAxis::x);
}
