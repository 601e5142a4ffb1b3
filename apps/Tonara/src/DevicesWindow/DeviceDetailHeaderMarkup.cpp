// DeviceDetailHeaderMarkup: the title bar's content, the identity header, the tab bar, the notes and the warning box.
#include "DeviceDetailHeaderMarkup.h"

#include "TNQXDeviceNicknameTextField.h"

#include "DeviceConnectionBadgeMarkup.h"
#include "DeviceSettingsControlsMarkup.h"
#include "QXClasses.h"
#include "QXInfo.h"
#include "QXMarkupAccessibilityChildren.h"
#include "QXMarkupAlignment.h"
#include "QXMarkupColor.h"
#include "QXMarkupFont.h"
#include "QXMarkupLabel.h"
#include "QXPopoverStyle.h"
#include "QXWidgetMarkup.h"
#include "TNQXDevicesWindowModel.h"
#include "TNQXDevicesWindowTexts.h"
#include "TNQXImageMarkup.h"
#include "TNQXLabelledRowMarkup.h"
#include "TNQXRowMarkup.h"
#include "TNQXSymbolBrowserMarkup.h"
#include "TNQXTextField.h"
#include "platform/AppKit/AccessibilityObject.h"
#include "platform/CoreGraphics/FontWeights.h"
#include "platform/Foundation/Check.h"

using platform::foundation::Value;
using namespace DeviceSettingsControlsMarkup;

namespace DeviceDetailHeaderMarkup {
namespace {

// Assembles the nodes for the title bar, the identity row, the tab bar, the notes and the warning
// box of the detail column. Local helpers make stacks, text, margins and wrapping labels; the
// public builders combine them and return nodes for the caller to stack. No device is read while
// building: changing texts are bindings evaluated on the window model, and selection and
// presentation go through keys such as "selectedPane" and "symbolPickerPresented". The icon
// browser is compiled apart and registered under a name, which the icon button's popover refers
// to. Notes and the warning's body share notePainter, so their text looks alike.
constexpr uint64_t kTruncateTail = 4;
constexpr uint64_t kWordWrap = 0;
// The tags are inline markup and work only with a painter that has useInlineMarkup on, as
// notePainter does; otherwise they would show as plain text.
constexpr const char* kBoldNote = "<boldWeight:{\"qxFontWeight\":\"bold\"}>Note:</boldWeight>";

// The gap of a horizontal stack is stored under "w", that of the vertical one below under "h".
QXMarkupNode hstack(double gap, std::vector<QXMarkupNode> nodes)
{
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(gap)}}, "x", {}, std::move(nodes));
}

QXMarkupNode vstack(double gap, std::vector<QXMarkupNode> nodes)
{
    return QXMarkupNode::stack("vstack", "top", MarkupDictionary {{"h", markupCGFloat(gap)}}, "y", {}, std::move(nodes));
}

QXMarkupNode text(QXMarkupNode label, double size, double weight, QXMarkupHAlign h = QXMarkupHAlign::Leading)
{
    return QXMarkupLabel::textStyle(label, QXMarkupColor::catalog("content"), h, QXMarkupVAlign::Centre, kTruncateTail, std::nullopt, size,
        weight);
}

// The sides run leading, top, trailing, bottom. The node passed in stays as it was, so callers
// must use the returned one.
QXMarkupNode withMargins(const QXMarkupNode& node, double leading, double top, double trailing, double bottom)
{
    MarkupDictionary flex = node.flex();
    QXMarkupNode::margins(flex, leading, top, trailing, bottom);
    return node.withFlex(std::move(flex));
}

// Wrapped to the width it is given and as high as its text then takes, so that a stack makes room for it.
QXMarkupNode wrapping(const QXMarkupNode& label)
{
    QXMarkupNode node = QXWidgetMarkup::wrappingLabel(label, true).stretch(QXMarkupAxis::x);
    MarkupDictionary flex = node.flex();
    // The width comes from the parent through the stretch, and the height has to follow the
    // content, since the number of lines depends on that width.
    flex.set(Value("sizey"), Value("content"));
    return node.withFlex(std::move(flex));
}

// Both dividers of the tab bar grow by the same share, which keeps the tabs between them centred:
// in a row 560 wide the 360 of the tabs leave 200, so each line gets 100. The top margin of 1
// lowers the line a little.
QXMarkupNode divider()
{
    const QXMarkupPainter line = QXMarkupPainter::plain().fillColor(QXMarkupColor::catalog("content", 18));
    QXMarkupNode node = QXMarkupNode::drawView()
                            .attribute("qxBackPainter", QXMarkupPainter::make(line.attributes))
                            .size(std::nullopt, 1)
                            .stretch(QXMarkupAxis::x)
                            .grow(1)
                            .attribute("axIsIgnored", true);
    return withMargins(node, 0, 1, 0, 0);
}

// The icon browser, compiled once and registered by name: inside the window's markup it would nest too deep.
const char* iconBrowserContentName()
{
    // The static's initializer runs on the first call only, so the browser is compiled and
    // registered once however many buttons are built; later calls just return the name.
    static const char* const name = [] {
        constexpr const char* kName = "TNDevicesWindowIconBrowser";
        MarkupDictionary entry;
        // The key of this entry is the very name that is returned and given to the popover as its
        // content name. The two must stay equal for the popover to find its content.
        entry.set(Value(kName), Value(QXMarkupNode::singleRoot({symbolBrowserNode("symbolBrowser")}).compileInfo()));
        const auto merged = QXInfo::mergeInfoDictionary(Value(std::move(entry)));
        // A refused registration is caught here, where the cause is known, and not later when the
        // popover asks for the name.
        platform::check(merged.ok(), "the icon browser's markup is refused by the registry");
        return kName;
    }();
    return name;
}

QXMarkupNode nicknameRow()
{
    // The class is registered before the node below names it as its view class, since the markup
    // carries only the class name.
    TNQXRegisterDeviceNicknameTextField();
    QXMarkupNode field = TNQXTextField::node({.textKey = "device.nickname", .placeholder = "Nickname", .insetTop = 4, .insetLeft = 8,
        .insetBottom = 4, .insetRight = 8, .viewClass = QXClass("TNQXDeviceNicknameTextField"),
        .backPainter = QXMarkupPainter::rowControlBackground()})
                             .attribute("qxFont", QXMarkupFont::regular13().infoValue())
                             .size(150, 24)
                             .accessibilityTitleText(windowText([](TNQXDevicesWindowModel& m) { return nicknameFieldTitle(m.visibleDetailDevice()); }));
    // The field's horizontal stretch is taken off again so that it keeps its 150 points beside the
    // 100-point label instead of filling the row.
    MarkupDictionary flex = field.flex();
    QXMarkupNode::flexClearStretch(flex, QXMarkupAxis::x);
    field = field.withFlex(std::move(flex));
    return makeLabelMarkup({.title = "Nickname:", .width = 100, .height = 24}, field.hug(QXMarkupAxis::x)).hug(QXMarkupAxis::x);
}

QXMarkupNode iconButton()
{
    // The icon slot is 20 by 16 and centred, while the stack around it stretches both ways, so the
    // whole 56 by 24 button takes the click and not just the icon.
    QXMarkupNode image = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [] {
        return std::vector<QXMarkupNode> {TNQXRowMarkup::iconSlot("selectedIconImage", "").size(20, 16)};
    }).stretch(QXMarkupAxis::both);
    // The system may give no description for the role; the plain word "button" is used then.
    const std::optional<std::string> buttonWords =
        platform::appkit::accessibilityRoleDescription(platform::appkit::kAccessibilityButtonRole, std::nullopt);
    // The host presents the browser while the flag is true and writes it false when a click elsewhere closes it.
    QXMarkupNode toggle = TNQXImageMarkup::makeToggleButtonMarkup("symbolPickerPresented", image).stretch(QXMarkupAxis::both);
    // From here on the attributes belong to the popover host that wraps the toggle. Toggle and
    // host share the key "symbolPickerPresented": the toggle flips it and the host presents or
    // closes the browser by it, so renaming it in one place only would cut the link.
    return toggle.wrapped(QXClass("QXMarkupPopoverHostView"), "popover", {})
        .valueKey(Value("symbolPickerPresented"))
        .attribute("qxPresentationContentName", Value(iconBrowserContentName()))
        .attribute("qxPopoverStyle", Value(QXPopoverStyle::standard().info()))
        .attribute("qxPopoverArrowEdge", markupInteger(1))
        .attribute("axPopoverTitle", Value("Icons"))
        .attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::rowControlBackground().attributes))
        .attribute("axRole", Value(platform::appkit::kAccessibilityButtonRole))
        .attribute("axRoleDescription", Value(buttonWords.value_or("button")))
        .axValue("")
        .accessibilityTitleText(windowText([](TNQXDevicesWindowModel& m) { return iconButtonTitle(m.visibleDetailDevice()); }))
        .toolTip(windowText([](TNQXDevicesWindowModel& m) { return iconButtonToolTip(m.visibleDetailDevice()); }))
        .size(56, 24);
}

// A tab is on while "selectedPane" holds its pane, as its "selectedPane…" key says.
struct Tab {
    const char* title;
    // The value written to "selectedPane" when the tab is chosen.
    const char* pane;
    // The window model key that decides whether the tab is there at all, for instance no "Input"
    // tab while "canShowInputPane" is false.
    const char* shownKey;
    const char* accessibilityTitle;
};

// The order here is the order on screen. Input and Output share one pane in DevicePanesMarkup,
// shown on "selectedPaneIO", so four tabs lead to three panes.
constexpr Tab kTabs[] = {
    {"Input", "input", "canShowInputPane", "Input device settings"},
    {"Output", "output", "canShowOutputPane", "Output device settings"},
    {"Shortcuts", "shortcuts", "canShowShortcutsPane", "Shortcuts device settings"},
    {"Advanced", "advanced", "canShowAdvancedPane", "Advanced device settings"},
};

QXMarkupNode tabSegment(const Tab& tab)
{
    // The segment's value goes to "selectedPane", which keeps it for the selected device.
    return QXMarkupNode::segmentButton(tab.title, QXMarkupSegmentValue(MarkupValue(std::string(tab.pane))), "selectedPane",
        std::string(tab.shownKey), 13, platform::graphics::kFontWeightRegular, std::string(tab.accessibilityTitle), false, nullptr);
}

} // namespace

std::vector<QXMarkupNode> titleBarContent()
{
    // The label starts empty and takes its text from "deviceHeaderTitle". It is left out of
    // accessibility.
    QXMarkupNode title = text(QXMarkupLabel::label(""), 15, platform::graphics::kFontWeightBold)
                             .valueKey(Value("deviceHeaderTitle"))
                             .grow(1)
                             .attribute("axIsIgnored", true);
    return {title, QXMarkupNode::spacer(), DeviceConnectionBadgeMarkup::badge()};
}

std::vector<QXMarkupNode> identityHeader()
{
    return {nicknameRow(), QXMarkupNode::spacer(), iconButton()};
}

QXMarkupNode outputOnlyNote()
{
    // The body begins with a space because noteLabel joins it directly to the bold "Note:".
    QXMarkupNode note = noteLabel(" Setting this device to “Output Only” will improve sound quality, but require the use of another "
                                  "microphone for input.");
    return withMargins(note, 0, 0, 10, 0).stretch(QXMarkupAxis::x);
}

std::vector<QXMarkupNode> paneTabBar()
{
    // The control and its segments use the same key, "selectedPane". It is announced as a radio
    // group that contains its tabs, so each tab stays reachable by itself.
    QXMarkupNode segments = QXMarkupNode::segmentedControl("selectedPane", false, [] {
        std::vector<QXMarkupNode> nodes;
        for (const Tab& tab : kTabs)
            nodes.push_back(tabSegment(tab));
        return nodes;
    }, 24)
                                .size(360, 24)
                                .accessibilityElement(QXMarkupAccessibilityChildren::Contain)
                                .accessibilityRole(platform::appkit::kAccessibilityRadioGroupRole)
                                .axTitle("Device settings");
    return {divider(), segments, divider()};
}

QXMarkupPainter notePainter()
{
    // Starts from the common text painter and overrides only what notes need. Word wrap is
    // required by wrapping(), and inline markup by the bold "Note:". The weight name is looked up
    // through the index of the nearest known weight.
    return QXMarkupPainter(QXMarkupLabel::textPainter())
        .fontColor(QXMarkupColor::catalog("secondaryContent"))
        .fontSize(11)
        .setting(Value(QXMarkupFont::weightNames()[QXMarkupFont::nearestWeight(platform::graphics::kFontWeightRegular)]), "qxFontWeight")
        .alignment(0, 0)
        .lineBreakMode(kWordWrap)
        .useInlineMarkup(true)
        .lineSpacing(1);
}

QXMarkupNode noteLabel(const std::string& body)
{
    // The body goes through the inline markup parser together with the bold prefix, so a tag in it
    // would be read as markup. The accessibility title is built separately without tags, so that
    // they are not read out.
    QXMarkupNode label = QXMarkupLabel::forePainter(QXMarkupLabel::label(std::string(kBoldNote) + body), notePainter().attributes)
                             .attribute("qxFontLocked", true)
                             .attribute("qxForegroundStyleLocked", true)
                             .attribute("axTitle", Value("Note:" + body));
    return wrapping(label);
}

QXMarkupNode outputOnlyWarningBox()
{
    // The sign is decoration and is hidden from accessibility; the headline and the body say the
    // same in words.
    QXMarkupNode sign = text(QXMarkupLabel::label("⚠️"), 16, platform::graphics::kFontWeightRegular).size(22, 20).attribute("axIsIgnored", true);
    sign = withMargins(sign, 0, 1, 0, 0);
    QXMarkupNode headline = text(QXMarkupLabel::label("Device set to “Output Only”"), 12, platform::graphics::kFontWeightSemibold)
                                .size(std::nullopt, 16)
                                .stretch(QXMarkupAxis::x);
    // Uses the note painter directly and not noteLabel, because this text must not begin with
    // "Note:".
    QXMarkupNode body = wrapping(QXMarkupLabel::forePainter(
        QXMarkupLabel::label("This device is currently in “Output Only” mode, which disables its input controls."), notePainter().attributes)
                                     .attribute("qxFontLocked", true)
                                     .attribute("qxForegroundStyleLocked", true));
    body = withMargins(body, 0, 0, 30, 0);
    // The words grow to take the width beside the sign, which gives the wrapping body a width to
    // wrap to. The -1 aligns headline and body to the leading edge.
    QXMarkupNode words = vstack(5, QXMarkupNode::alignEach({headline, body}, "x", -1)).grow(1);
    // Here -1 aligns to the top, so the sign stays beside the headline however many lines the body
    // takes.
    QXMarkupNode row = hstack(10, QXMarkupNode::alignEach({sign, words}, "y", -1));
    return noticeCardStyle("systemOrange", row).stretch(QXMarkupAxis::x).paddingLeading(15);
}

} // namespace DeviceDetailHeaderMarkup
