// OutputGroupsDetailMarkup: the header, the member panel, the group row and the member row, and the member row's press.
#include "OutputGroupsDetailMarkup.h"

#include <string>
#include <vector>

#include "OutputGroupsMarkupBindings.h"
#include "OutputGroupsRowContent.h"
#include "OutputGroupsWindowTexts.h"
#include "QXMarkupAccessibilityActions.h"
#include "QXClasses.h"
#include "QXEditableTextFieldMarkup.h"
#include "QXInfo.h"
#include "QXMarkupAlignment.h"
#include "QXMarkupColor.h"
#include "QXMarkupFont.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"
#include "QXPopoverStyle.h"
#include "TNOutputGroup.h"
#include "TNQXImageMarkup.h"
#include "TNQXMuteView.h"
#include "TNQXOutputGroupDeviceModel.h"
#include "TNQXOutputGroupsModel.h"
#include "TNQXRowControlMarkup.h"
#include "TNQXRowMarkup.h"
#include "TNQXSliderMarkup.h"
#include "TNQXSymbolBrowserMarkup.h"
#include "TNQXSystemCheckBoxButton.h"
#include "platform/AppKit/AccessibilityObject.h"
#include "platform/CoreGraphics/FontWeights.h"
#include "platform/Foundation/Check.h"

using platform::foundation::Value;

namespace {

// Builds the markup for a group's header, the member list and the two kinds of list row. Small
// private builders make the single controls, and the public functions at the end assemble them.
// The controls hold no state: they name keys such as "selected", "muted" or "volume", and computed
// texts go through boundText(), so data flows from whichever model the row or window is bound to.
// Presses on the rows go the other way, finding their model from the pressed view with
// enclosingModelOf().
constexpr uint64_t kTruncateTail = 4;

// A free function around the model's own method, because boundText() takes a plain function
// pointer with a const model parameter and a member function does not convert to one.
// displayedDeviceSelectionLabel() exists for the same reason.
std::string displayedGroupIconLabel(const TNQXOutputGroupsModel& model)
{
    return model.groupIconLabel();
}

std::string displayedDeviceSelectionLabel(const TNQXOutputGroupsModel& model)
{
    return model.deviceSelectionLabel();
}

QXMarkupNode hstack(double gap, std::vector<QXMarkupNode> nodes)
{
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary{{"w", markupCGFloat(gap)}}, "x", {}, std::move(nodes));
}

QXMarkupNode nameField()
{
    // The keys go through selectedGroup, so the one field serves whichever group is selected. The
    // editing key must stay the same as the one outputGroupHeaderRow() hides its spacer on.
    QXMarkupNode field = QXEditableTextFieldMarkup::editableTextField({.textKey = "selectedGroup.name",
        .placeholder = TNOutputGroup::kDefaultName, .editingKey = "selectedGroup.editingName", .doubleClickToEdit = true});
    return field.attribute("qxFont", QXMarkupFont{15, platform::graphics::kFontWeightBold}.infoValue())
        .axTitle("Output group name");
}

QXMarkupNode iconLabel()
{
    // Ignored by accessibility because the icon button beside it carries its own title; otherwise
    // the word would be met as a separate element.
    return QXMarkupLabel::textStyle(QXMarkupLabel::label("Icon:"), QXMarkupColor::catalog("content"), QXMarkupHAlign::Trailing,
        QXMarkupVAlign::Centre, kTruncateTail, std::nullopt, 13, platform::graphics::kFontWeightRegular)
        .fitContent(true, true)
        .attribute("axIsIgnored", true);
}

// The icon browser, compiled once and registered by name: inside the window's markup it would nest too deep.
const char* iconBrowserContentName()
{
    // The static's initialiser runs once, on the first call, so the content is registered before
    // any caller can hold its name, and later calls neither compile nor merge again. The returned
    // pointer is to a string literal and stays valid for the life of the process.
    static const char* const name = [] {
        constexpr const char* kName = "TNOutputGroupsIconBrowser";
        MarkupDictionary entry;
        entry.set(Value(kName), Value(QXMarkupNode::singleRoot({symbolBrowserNode("symbolBrowser")}).compileInfo()));
        const auto merged = QXInfo::mergeInfoDictionary(Value(std::move(entry)));
        platform::check(merged.ok(), "the icon browser's markup is refused by the registry");
        return kName;
    }();
    return name;
}

QXMarkupNode iconButton()
{
    QXMarkupNode image = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [] {
        return std::vector<QXMarkupNode>{TNQXRowMarkup::iconSlot("selectedGroupIconImage", "")};
    }).stretch(QXMarkupAxis::both);
    const std::optional<std::string> buttonWords = platform::appkit::accessibilityRoleDescription(platform::appkit::kAccessibilityButtonRole, std::nullopt);
    // A press flips the picker's flag, which the host around the toggle presents and dismisses the browser by.
    QXMarkupNode toggle = TNQXImageMarkup::makeToggleButtonMarkup("symbolPickerPresented", image).stretch(QXMarkupAxis::both);
    // The host's value key must match the toggle's: both name symbolPickerPresented, and that
    // shared flag is their only link. The browser itself is referred to by name, and calling
    // iconBrowserContentName() here is also what registers it. The accessibility role, title and
    // tool tip sit on the host, not on the toggle inside it.
    return toggle.wrapped(QXClass("QXMarkupPopoverHostView"), "popover", {})
        .valueKey(Value("symbolPickerPresented"))
        .attribute("qxPresentationContentName", Value(iconBrowserContentName()))
        .attribute("qxPopoverStyle", Value(QXPopoverStyle::standard().info()))
        .attribute("qxPopoverArrowEdge", markupInteger(1))
        .attribute("axPopoverTitle", Value("Icons"))
        .attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::rowControlBackground().attributes))
        .attribute("axRole", Value(platform::appkit::kAccessibilityButtonRole))
        .attribute("axRoleDescription", Value(buttonWords.value_or("button")))
        .accessibilityTitleText(boundText<TNQXOutputGroupsModel>(displayedGroupIconLabel))
        .toolTip("Select an icon for this group")
        .size(56, 24);
}

QXMarkupNode membershipToggle()
{
    // The node below names its view class by a string, so the class is registered first, before
    // any markup can refer to it.
    TNQXRegisterSystemCheckBox();
    QXMarkupNode box{QXMarkupNode::infoAttributes({{"nsClass", Value(QXClass("TNQXSystemCheckBoxButton"))}}), {}, "customView"};
    // The title is left empty because makeMemberRowContent() supplies the visible content next to
    // the box. The box is bound to "selected", the same property toggleMemberMembership() flips,
    // so a click and an accessibility press change one state.
    box = box.attribute("qxTitle", "")
              .attribute("qxDisableOnNil", false)
              .attribute("qxFontSize", markupCGFloat(13))
              .size(20, std::nullopt)
              .fitContent(true, true)
              .valueKey(Value("selected"))
              .accessibilityTitleText(boundText<TNQXOutputGroupDeviceModel>(memberLabel))
              .attribute("axHelpKeyPath", Value(*boundText<TNQXOutputGroupDeviceModel>(memberSelectionHelp).binding()))
              .toolTip(boundText<TNQXOutputGroupDeviceModel>(memberSelectionHelp))
              .attribute("axIsIgnored", true)
              .tabStop(false);
    // Growing with a minimum width of 0 lets this part take the space the controls leave and
    // shrink below its content's natural width in a narrow window. It is ignored by accessibility
    // because the whole member row already stands for the device.
    return hstack(4, {box, makeMemberRowContent()})
        .size(std::nullopt, 22)
        .minWidth(0)
        .grow(1)
        .tabStop(false)
        .attribute("axIsIgnored", true);
}

QXMarkupNode muteButton()
{
    // The glyph and the button use separate keys: a press toggles "muted", while "visualMuted" is
    // there for what is drawn. Output devices need no microphone or timer here, so those keys stay
    // unset.
    TNQXMuteView glyph{.mutedKey = "muted", .visualMutedKey = "visualMuted", .usesMicrophoneKey = std::nullopt,
        .speakerKey = "muteSpeaker", .micKey = std::nullopt, .timerActiveKey = std::nullopt, .timerProgressKey = std::nullopt};
    return TNQXImageMarkup::makeToggleButtonMarkup("muted", glyph.node())
        .size(22, 20)
        .accessibilityTitleText(boundText<TNQXOutputGroupDeviceModel>(memberMuteTitle))
        .attribute("axValueKeyPath", Value(*boundText<TNQXOutputGroupDeviceModel>(memberMuteValue).binding()))
        .toolTip(boundText<TNQXOutputGroupDeviceModel>(memberMuteToolTip));
}

QXMarkupNode volumeSlider()
{
    // The accessibility value comes from a key of its own instead of "volume", so the model
    // decides how the level is worded.
    return TNQXSliderMarkup::makeKeyedEntrySliderMarkup("volume", 1.0, 0)
        .size(150, 22)
        .attribute("qxFollowsAudioFade", true)
        .attribute("qxStylesKeyPath", Value("volumeStyles"))
        .accessibilityTitleText(boundText<TNQXOutputGroupDeviceModel>(memberVolumeTitle))
        .attribute("axValueKeyPath", Value("volumeAccessibilityValue"));
}

QXMarkupNode volumeReadout()
{
    // Ignored by accessibility because the slider beside it already carries the volume as its
    // value; exposing both would give the same level twice.
    return TNQXRowControlMarkup::makeVolumeReadoutMarkup("volumeReadout", std::string("volumeReadoutReset"), "volume",
        QXMarkupColor::catalog("content"))
        .attribute("qxFont", QXMarkupFont{11, platform::graphics::kFontWeightRegular}.infoValue())
        .size(36, 22)
        .attribute("axIsIgnored", true);
}

} // namespace

QXMarkupNode outputGroupHeaderRow()
{
    // The spacer keeps the icon controls apart from the name and is hidden while the name is being
    // edited, which frees its width for the text field.
    return hstack(8, {nameField(), QXMarkupNode::spacer().hideOnKey("selectedGroup.editingName"), iconLabel(), iconButton()})
        .stretch(QXMarkupAxis::x);
}

QXMarkupNode outputGroupMemberListPanel()
{
    // The panel's rounded grey is the scrolling list's own background: a layer of its own under the list would nest
    // the rows' markup past the runtime's limit.
    return QXMarkupNode::list("deviceItems", true, true, QXClass("TNQXSourceListView"), QXClass("QXListAccessibilityRowView"), 22, 6,
        0, 0, [] { return QXMarkupNode::vstackBlock([] { return std::vector<QXMarkupNode>{outputGroupMemberRow()}; }); })
        .documentContentInsets(16, 16, 16, 16)
        .scrollIndicatorInsets(QXMarkupEdgeSet::top | QXMarkupEdgeSet::bottom, 10)
        .selectableBackground(QXMarkupColor::catalog("systemGray", 10), std::nullopt, 10)
        .stretch(QXMarkupAxis::both)
        .accessibilityTitleText(boundText<TNQXOutputGroupsModel>(displayedDeviceSelectionLabel));
}

QXMarkupNode outputGroupRow()
{
    QXMarkupNode button{QXMarkupNode::infoAttributes({}), {makeGroupRowContent()}, "contextButton"};
    button.attributes.set(Value("nsClass"), Value(QXClass("TNQXContextMenuBuilderActionButtonView")));
    button = button.attribute("qxButtonType", Value("toggle"))
                 .valueKey(Value("selected"))
                 .onPress([](const auto& view) {
                     // The row needs two models: its own group, and the window's model that holds
                     // the selection. If either cannot be found from the pressed view, the press
                     // does nothing.
                     auto group = enclosingModelOf<TNOutputGroup>(view);
                     auto model = enclosingModelOf<TNQXOutputGroupsModel>(view);
                     if (group && model)
                         model->select(group);
                 })
                 .tabStop(false)
                 .size(std::nullopt, 24)
                 .stretch(QXMarkupAxis::x);
    // The children are ignored so that the row reads as a single element, and its title therefore
    // has to come from groupRowLabel() and not from the views inside.
    return button.accessibilityElement(QXMarkupAccessibilityChildren::Ignore)
        .accessibilityTitleText(boundText<TNOutputGroup>(groupRowLabel))
        .attribute("axHelp", Value("Selects this output group"));
}

QXMarkupNode outputGroupMemberRow()
{
    // The three controls show and hide together on "controlsVisible", the same property
    // handleMemberRowKey() tests, so the keys act only where the controls can be seen. Hugging
    // their width leaves the rest of the row to the membership part.
    QXMarkupNode controls = hstack(8, {muteButton(), volumeSlider(), volumeReadout()})
                                .hug(QXMarkupAxis::x)
                                .showOnKey("controlsVisible")
                                .attribute("qxDisableOnKey", Value("controlsDisabled"));
    // Unlike the group row, this one contains its children, so the mute button and the slider can
    // still be reached as elements of their own. The row itself takes its title from the device's
    // name and its value from memberCheckedValue().
    QXMarkupNode row = hstack(8, {membershipToggle(), controls})
                           .size(std::nullopt, 22)
                           .stretch(QXMarkupAxis::x)
                           .accessibilityElement(QXMarkupAccessibilityChildren::Contain)
                           .attribute("axTitleKeyPath", Value("name"))
                           .attribute("axValueKeyPath", Value(*boundText<TNQXOutputGroupDeviceModel>(memberCheckedValue).binding()));
    // The check box is hidden from accessibility, so this action on the row is what lets an
    // accessibility client change the membership. A view without a member model leaves everything
    // unchanged.
    return accessibilityPressAction(row, [](const auto& view) {
        if (auto member = enclosingModelOf<TNQXOutputGroupDeviceModel>(view))
            toggleMemberMembership(*member);
    });
}

void toggleMemberMembership(TNQXOutputGroupDeviceModel& member)
{
    // The setter stores, announces the change and hands the change to the group.
    member.setSelected(!member.selected());
}

std::string memberCheckedValue(const TNQXOutputGroupDeviceModel& member)
{
    return member.selected() ? "checked" : "unchecked";
}
