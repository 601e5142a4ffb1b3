// SettingsWindowMarkup: the Settings window's frame and its three panes.
#include "SettingsWindowMarkup.h"

#include <algorithm>

#include "MenuGroup.h"
#include "MenuItem.h"
#include "MenuSeparator.h"
#include "MenuView.h"
#include "ModifierFlagMonitor.h"
#include "QXClasses.h"
#include "QXComputedBinding.h"
#include "QXHotkeyRecorderView.h"
#include "QXMarkupAccessibilityChildren.h"
#include "QXMarkupFont.h"
#include "QXMarkupColor.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"
#include "QXMarkupSymbolOptions.h"
#include "QXMarkupText.h"
#include "QXTransition.h"
#include "SettingsApplicationPicker.h"
#include "MenuIcon+Styles.h"
#include "TNPreferences.h"
#include "TNSupportSite.h"
#include "TNQXImageMarkup.h"
#include "SettingsMarkup.h"
#include "TNQXMaterialContainerView.h"
#include "TNQXSettingsModel.h"
#include "TNQXSettingsPaneBackdropView.h"
#include "ThemeColours.h"
#include "platform/CoreGraphics/FontWeights.h"

using platform::foundation::Value;

namespace {

// Space between a section's title and its body. The software update section writes its own 10 and
// does not follow a change made here.
constexpr double kSectionGap = 10;
// Space a divider keeps on both of its sides, so two sections stand 30 apart plus the line, before
// any padding of their own.
constexpr double kDividerMargin = 15;

// Fills the available width and lines its nodes up at the leading edge. The spacing entry is a
// height, "h", where hstack's is a width, "w".
QXMarkupNode vstack(double gap, std::vector<QXMarkupNode> nodes)
{
    const MarkupDictionary spacing {{"h", markupCGFloat(gap)}};
    return QXMarkupNode::stack("vstack", "top", spacing, "y", {}, std::move(nodes)).stretch(QXMarkupAxis::x).align("x", -1);
}

// Unlike vstack it does not stretch by itself: callers that want the full width add the stretch,
// and a spacer to hold the nodes to one side.
QXMarkupNode hstack(double gap, std::vector<QXMarkupNode> nodes)
{
    const MarkupDictionary spacing {{"w", markupCGFloat(gap)}};
    return QXMarkupNode::stack("hstack", "left", spacing, "x", {}, std::move(nodes));
}

// Line break modes of labels.
constexpr uint64_t kWrapByWords = 0;
// These numbers are AppKit's own for word wrapping and tail truncation, so they can't be
// renumbered. labelledRow passes the 4 directly.
constexpr uint64_t kTruncateTail = 4;

// Wrapped text starts at the top of its frame, so a short note isn't left floating in the middle;
// text on the truncating default is centred vertically. The font is locked in both cases, the
// colour just when it differs from the default "content".
QXMarkupNode text(const std::string& words, double size, double weight, const std::string& colour = "content",
    uint64_t lineBreakMode = kTruncateTail)
{
    QXMarkupNode label = QXMarkupLabel::textStyle(QXMarkupLabel::label(words), QXMarkupColor::catalog(colour),
        QXMarkupHAlign::Leading, lineBreakMode == kWrapByWords ? QXMarkupVAlign::Top : QXMarkupVAlign::Centre, lineBreakMode,
        std::nullopt, size, weight);
    label = label.attribute("qxFontLocked", true);
    if (colour != "content")
        label = label.attribute("qxForegroundStyleLocked", true);
    return label;
}

// The words are left empty because the value at the key supplies them.
QXMarkupNode boundText(const std::string& key, double size)
{
    return text("", size, 0).valueKey(Value(key));
}

// An explanatory note: wrapped by words in a fixed height, so its length never widens the pane.
QXMarkupNode note(const std::string& words, double height = 26)
{
    // The height isn't worked out from the words, so a note that wraps to more lines than 26 can
    // hold has to be given a larger one. The minimum width of 0 lets the label shrink below its
    // natural width.
    return text(words, 10, 0, "secondaryContent", kWrapByWords).size(std::nullopt, height).stretch(QXMarkupAxis::x).minWidth(0);
}

// A section's title, read as a heading, above its content.
QXMarkupNode titledSection(const std::string& title, std::vector<QXMarkupNode> content)
{
    // The role is set by hand because the header is otherwise an ordinary label and would not be
    // announced as a heading.
    QXMarkupNode header = text(title, 14, 0.4).size(std::nullopt, 18).stretch(QXMarkupAxis::x).attribute("axRole", Value("AXHeading"));
    QXMarkupNode body = vstack(8, std::move(content)).padding(10, 0, 10, 0, 0, 0);
    return vstack(kSectionGap, {header, body});
}

QXMarkupNode divider()
{
    return QXMarkupNode::backgroundColor(QXMarkupColor::catalog("content", 18), 1)
        .stretch(QXMarkupAxis::x)
        .attribute("axIsIgnored", true)
        .padding(0, kDividerMargin, 0, kDividerMargin, 0, 0);
}

// "Enabled" or "Disabled" as the setting itself stands, read where it is kept (the getter reads the login items, the
// feedback switch, the media-key controller or the preferences), not as the model last told it.
MarkupValue enabledOrDisabled(bool (TNQXSettingsModel::*setting)() const)
{
    // The member pointer is kept and called when the binding is evaluated, not while the markup is
    // built. A source that isn't the settings model makes the cast null and reads as "Disabled"
    // instead of being dereferenced.
    auto binding = std::make_shared<QXComputedBinding<QXModelBase, std::string>>("QXComputedBinding", [setting](QXModelBase& source) {
        const auto* model = dynamic_cast<const TNQXSettingsModel*>(&source);
        return std::string(model && (model->*setting)() ? "Enabled" : "Disabled");
    });
    // The bound text is a throwaway made to get at its binding, which is what the attribute takes.
    return Value(*QXMarkupText::bound(binding).binding());
}

// The title serves twice, as the visible label and in the spoken help. The box itself works
// through the key, while the getter feeds just the accessibility value, so both must name the same
// setting: "playFeedback" goes with &TNQXSettingsModel::playFeedback. A mismatch compiles, yet has
// the box show one setting and assistive technologies read another.
QXMarkupNode checkbox(const std::string& title, const std::string& key, bool (TNQXSettingsModel::*setting)() const,
    std::optional<std::string> disableOnKey = std::nullopt)
{
    return settingsCheckboxRowMarkup({.title = title,
                                         .keyPath = key,
                                         .disableOnKey = std::move(disableOnKey),
                                         .label = title,
                                         .accessibilityValue = enabledOrDisabled(setting)})
        .stretch(QXMarkupAxis::x);
}

// The caption sits against the control in a column of fixed width, so rows given the same width
// line up. It is hidden from assistive technologies, which means the control has to bring an
// accessibility title of its own. An empty caption acts as an indent, as below the latency slider.
QXMarkupNode labelledRow(const std::string& caption, double width, QXMarkupNode control)
{
    QXMarkupNode label = QXMarkupLabel::textStyle(QXMarkupLabel::label(caption), QXMarkupColor::content(),
        QXMarkupHAlign::Trailing, QXMarkupVAlign::Centre, 4, std::nullopt, 13, 0)
                             .size(width, 24)
                             .attribute("axIsIgnored", true);
    return hstack(8, {label, std::move(control)}).stretch(QXMarkupAxis::x);
}

// Takes a callable without arguments and copies it into the press handler, where the pressed view
// is dropped. Padding and background come before the button step, so they belong to the part that
// can be pressed. The accessibility title is a default that a caller may set again, as
// accessibilityPrompt does.
template<typename Action>
QXMarkupNode textButton(const std::string& title, Action action)
{
    const QXMarkupPainter back = QXMarkupPainter::plain().fillColor(QXMarkupColor::catalog("content", 12)).cornerRadius(5);
    return text(title, 11, 0)
        .padding(8, 2, 8, 2, 0, 0)
        .attribute("qxBackPainter", QXMarkupPainter::make(back.attributes))
        .button([action](const auto&) { action(); })
        .accessibilityTitle(title);
}

// Handlers call this when they run instead of capturing the result, so the markup they are stored
// in holds no reference to the model.
std::shared_ptr<TNQXSettingsModel> model()
{
    return TNQXSettingsModel::shared();
}

// --- General.

QXMarkupNode accessibilityPrompt()
{
    // The visible text is broken by hand into two lines; the accessibility title gives the same
    // sentence without the break.
    const QXMarkupNode words = text("Super Volume Keys requires\nAccessibility permissions.", 11, 0)
                                   .accessibilityTitle("Super Volume Keys requires Accessibility permissions.")
                                   .stretch(QXMarkupAxis::x);
    // The visible "Enable…" doesn't say what is enabled when heard on its own, so the title set by
    // textButton is replaced by a fuller one.
    const QXMarkupNode enable = textButton("Enable…", [] { model()->showAccessibilityPermissions(); })
                                    .accessibilityTitle("Enable Super Volume Keys…");
    const QXMarkupPainter box = QXMarkupPainter::plain().fillColor(QXMarkupColor::catalog("content", 10)).cornerRadius(8);
    // The Super Volume Keys check box in generalPaneMarkup hides on this same key, so the prompt
    // and the box take turns in one place. Renaming the key on one side alone would break that
    // exchange.
    return hstack(8, {words, enable})
        .padding(10, 0, 10, 0, 0, 0)
        .size(std::nullopt, 52)
        .stretch(QXMarkupAxis::x)
        .attribute("qxBackPainter", QXMarkupPainter::make(box.attributes))
        .showOnKey("accessibilityPermissionPromptVisible");
}


// The note's last words open the support page about test releases.
QXMarkupNode testReleasesNote()
{
    // One constant ends the sentence and names the link's text further down, so the two cannot
    // drift apart.
    constexpr const char* kLink = "Learn More...";
    QXMarkupNode label = note(std::string("Official releases are recommended for most users. Test releases provide early access to "
                                          "less-tested features and fixes. ")
        + kLink);
    // Replaces the view class of the label that note() made; its wrapping, size and colour stay as
    // they were set.
    label.attributes.set(Value("nsClass"), Value(QXClass("TNQXInlineLinkLabelView")));
    return label.attribute("tnLinkText", Value(kLink))
        .attribute("tnLinkURL", Value(TNSupportPage("/support/ping/TN-TestReleases.php").absoluteString()))
        .padding(0, 8, 0, 0, 0, 0);
}

// The pop-up buttons' bordered white face.
QXMarkupPainter popupFacePainter()
{
    return QXMarkupPainter::whiteBorderedFill();
}

// Doesn't use titledSection because the button shares the line with the title. It repeats that
// function's measures (size 14, weight 0.4, height 18, gaps of 8 and 10), so a change to the look
// of sections has to be made in both places.
QXMarkupNode softwareUpdateSectionMarkup()
{
    const QXMarkupNode title = text("Software Update", 14, 0.4).size(122, 18).attribute("axRole", Value("AXHeading"));
    const QXMarkupNode checkNowButton = textButton("Check Now…", checkNow)
                                            .size(95, 20)
                                            .attribute("axHelp", Value("Checks for a newer Tonara version"));
    const QXMarkupNode header = hstack(8, {title, checkNowButton, QXMarkupNode::spacer()}).size(std::nullopt, 18).stretch(QXMarkupAxis::x);
    // The face shows the text at "updateChannelValue", while the check marks in the menu come from
    // testReleasesEnabled, read in updateChannelMenu.
    QXMarkupNode channel = QXMarkupNode::popupButtonFace("Check For", true, true, popupFacePainter(), "updateChannelValue")
                               .size(200, 24)
                               .attribute("axHelp", Value("Selects official or test releases"));
    // The menu is handed over as a function, so its check marks reflect the setting at the time it
    // is called and not when the pane was built. The cast is needed because the menu builders
    // return pointers to const and the pop-up takes a non-const one.
    channel = channel.popupMenu(false, true, std::nullopt, std::nullopt, false, nullptr,
        []() -> std::shared_ptr<MenuItemConvertible> { return std::const_pointer_cast<MenuView>(updateChannelMenu()); });
    const QXMarkupNode content = vstack(8,
        {checkbox("Periodically check for updates", "versionCheckingEnabled", &TNQXSettingsModel::versionCheckingEnabled),
            note("Periodic update checks send usage data that aids us in supporting Tonara. All data is entirely anonymous."),
            labelledRow("Check For:", 80, channel),
            testReleasesNote()})
                                     .padding(10, 0, 10, 0, 0, 0);
    return vstack(10, {header, content}).padding(0, 0, 0, 13, 0, 0);
}


// The recorder's model is the bring-forward hot key, the settings model's "hotkey".
QXMarkupNode showHideRecorder()
{
    const QXMarkupNode recorder = QXHotkeyRecorderView::markup(true, std::nullopt, std::nullopt)
                                      .size(228, 24)
                                      .accessibilityTitle("Show/Hide Tonara Shortcut")
                                      .attribute("axHelp", Value("Click to record the global shortcut"))
                                      .attribute("axIsIgnored", false);
    // Inside this wrapper, key paths start from the hot key rather than from the settings model.
    // The closure supplies a single recorder, and front() relies on getting that node back.
    return QXMarkupNode::faceModelKeyPath("hotkey", [recorder] { return std::vector<QXMarkupNode> {recorder}; }).front();
}

} // namespace

// The nodes come back in the order they appear from top to bottom. settingsWindowMarkup stacks
// them with no gap, so the space between sections comes from the dividers' margins and the padding
// set here.
std::vector<QXMarkupNode> generalPaneMarkup()
{
    const QXMarkupNode general = titledSection("General",
        {checkbox("Start Tonara at Login", "isInLoginItems", &TNQXSettingsModel::isInLoginItems),
            checkbox("Play feedback when volume is changed", "playFeedback", &TNQXSettingsModel::playFeedback)});
    const QXMarkupNode shortcut = titledSection("Global Shortcut",
        {hstack(8, {labelledRow("Show/Hide Tonara:", 154, showHideRecorder()), QXMarkupNode::spacer()}).stretch(QXMarkupAxis::x)});
    // Two keys govern the check box: it is hidden while the permission prompt shows, and disabled
    // while "superVolumeKeysDisabled" is true. The note below follows neither and stays visible.
    const QXMarkupNode keyboard = titledSection("Keyboard Volume Controls",
        {accessibilityPrompt(),
            checkbox("Super Volume Keys", "superVolumeKeys", &TNQXSettingsModel::superVolumeKeys, "superVolumeKeysDisabled")
                .hideOnKey("accessibilityPermissionPromptVisible"),
            note("Enables keyboard volume control for audio devices that do not natively support it.")});
    const QXMarkupNode update = softwareUpdateSectionMarkup();
    return {general.padding(0, 0, 0, -7, 0, 0), divider(), shortcut, divider(), keyboard, divider(), update};
}

namespace {

// A pop-up whose face is a picture and the text at `valueKey` beside the chevron, on the bordered white face.
QXMarkupNode appearancePopup(const std::string& title, const std::string& valueKey, const QXMarkupNode& picture, double gap,
    double width, std::function<std::shared_ptr<const MenuView>()> menu)
{
    // The label takes the spare width, which keeps the chevron at the far edge however short the
    // chosen value is.
    const QXMarkupNode label = boundText(valueKey, 13).stretch(QXMarkupAxis::x);
    const QXMarkupNode chevron = QXMarkupNode::symbol("chevron.up.chevron.down", {.color = QXMarkupColor::catalog("content"), .size = 10})
                                     .size(10, 14);
    // The key that fills the label is also the accessibility value, so the current choice is read
    // together with the pop-up's title.
    const QXMarkupNode face = hstack(gap, {picture, label, chevron})
                                  .padding(6, 0, 6, 0, 0, 0)
                                  .size(width, 24)
                                  .attribute("qxBackPainter", QXMarkupPainter::make(popupFacePainter().attributes))
                                  .accessibilityTitle(title)
                                  .attribute("axValueKeyPath", Value(valueKey));
    // The builder is copied into the closure, since it is called after this function has returned.
    return face.popupMenu(false, true, std::nullopt, std::nullopt, false, nullptr,
        [menu]() -> std::shared_ptr<MenuItemConvertible> { return std::const_pointer_cast<MenuView>(menu()); });
}

} // namespace

std::vector<QXMarkupNode> appearancePaneMarkup()
{
    // The swatch uses the plain image painter because its colour is the information. The menu bar
    // icon further down uses the template painter, which tints the image's shape.
    const QXMarkupNode accent = labelledRow("Accent color:", 110,
        appearancePopup("Accent Color", "accentColorValue",
            TNQXImageMarkup::makeTemplateImageMarkup("accentSwatchImage", std::nullopt, true, "QXImagePainter", 1)
                .size(16, 16)
                .attribute("qxInactiveOpacity", 0.5),
            9, 152, [] { return accentColorMenu(); }));
    // The node describes no content; the view class named on the next line provides it. With
    // clipping off, the switcher may draw beyond its 260 by 81 frame, and it answers for its own
    // accessibility children.
    QXMarkupNode switcher {QXMarkupNode::infoAttributes({}), {}, "themeSwitcher"};
    switcher.attributes.set(Value("nsClass"), Value(QXClass("TNQXThemeSwitcherView")));
    switcher = switcher.size(260, 81).attribute("axOwnsChildren", true).attribute("qxInactiveOpacity", 0.5).attribute("qxClipsToBounds", false);
    // The spacers take the rest of each row, so the switcher and the accent pop-up keep their
    // widths at the leading edge.
    const QXMarkupNode theme = titledSection("Theme",
        {hstack(0, {switcher, QXMarkupNode::spacer()}).stretch(QXMarkupAxis::x),
            hstack(0, {accent, QXMarkupNode::spacer()}).size(std::nullopt, 28).stretch(QXMarkupAxis::x)});
    const QXMarkupNode icon = appearancePopup("Menu Bar Icon", "menuIconValue",
        TNQXImageMarkup::makeTemplateImageMarkup("menuIconImage", std::nullopt, true, TNQXImageMarkup::kTemplateImagePainter, 1).size(18, 16),
        8, 250, [] { return menuBarIconMenu(); });
    const QXMarkupNode menuBar = titledSection("Menu Bar Icon", {icon});
    // The closing spacer takes up leftover height, which holds the two sections at the top.
    return {theme, divider(), menuBar, QXMarkupNode::spacer()};
}

namespace {

// The pop-up is the one control: its face's parts are neither read nor hit on their own.
QXMarkupNode addExclusionPopup()
{
    // The symbol options take a weight as an index, so the platform's font weight is first matched
    // to the nearest one.
    const QXMarkupNode plus = QXMarkupNode::symbol("plus.circle.fill",
        {.color = QXMarkupColor::catalog("secondaryContent"), .size = 19, .weightIndex = double(QXMarkupFont::nearestWeight(platform::graphics::kFontWeightSemibold))})
                                  .size(20, 20);
    const QXMarkupNode chevron = QXMarkupNode::symbol("chevron.down",
        {.color = QXMarkupColor::catalog("content"), .size = 8, .weightIndex = double(QXMarkupFont::nearestWeight(platform::graphics::kFontWeightHeavy))})
                                     .size(10, 12);
    const QXMarkupNode face = hstack(4, {plus, text("Add Exclusion", 13, 0), chevron})
                                  .size(std::nullopt, 24)
                                  .accessibilityTitle("Add Exclusion")
                                  .attribute("qxToolTip", Value("Add an application to the “Exclude” list."));
    // A new picker is made at each call, so an application excluded a moment ago is no longer
    // offered. The temporary pointer from model() lives until the call returns, which keeps the
    // reference passed to it valid.
    return face.popupMenu(false, true, std::nullopt, std::nullopt, true, nullptr, []() -> std::shared_ptr<MenuItemConvertible> {
        return std::const_pointer_cast<MenuView>(exclusionPickerMenuContent(*model()));
    });
}

} // namespace

std::vector<QXMarkupNode> audioPaneMarkup()
{
    // The second row has an empty caption of the same width, 66, so the text for the chosen
    // latency starts directly under the slider.
    const QXMarkupNode latency = titledSection("Audio Processing",
        {labelledRow("Latency:", 66, QXMarkupNode::slider("latencyValue", 0, 2, 1).size(200, 24).accessibilityTitle("Latency")),
            labelledRow("", 66, boundText("latencyLabel", 13)),
            note("Lower latency reduces microphone echo but can increase audio skips.")});
    // The name and the icon are looked up in the model of the list row that shows them, one of
    // "exclusions.subModels", not in the settings model.
    const QXMarkupNode name = text("", 13, 0).valueKey(Value("name")).stretch(QXMarkupAxis::x);
    const QXMarkupNode icon = TNQXImageMarkup::makeTemplateImageMarkup("iconImage", QXMarkupColor::catalog("secondaryContent"), true, TNQXImageMarkup::kTemplateImagePainter, 1)
                                  .size(20, 20)
                                  .attribute("qxInactiveOpacity", 0.5);
    // Icon and name are combined into one accessibility element, so a row is read once as a whole.
    // Its height of 24 matches the row height given to the list below; change the two together.
    const QXMarkupNode row = hstack(6, {icon, name})
                                 .padding(10, 0, 10, 0, 0, 0)
                                 .size(std::nullopt, 24)
                                 .stretch(QXMarkupAxis::x)
                                 .accessibilityElement(QXMarkupAccessibilityChildren::Combine)
                                 .attribute("axHelp", Value("Application exclusion"));
    // The row is captured by value because the list may ask for it after this function has
    // returned.
    const QXMarkupNode list = QXMarkupNode::list("exclusions.subModels", true, true, QXClass("TNQXSourceListView"),
        QXClass("QXListAccessibilityRowView"), 24, 0, 0, 0, [row] { return std::vector<QXMarkupNode> {row}; })
                                  .listItemSelectable(2)
                                  .stretch(QXMarkupAxis::x)
                                  .size(std::nullopt, 80);
    // Stacked above the list rather than swapped with it: the list has no visibility key of its
    // own and stays in place when empty.
    const QXMarkupNode empty = text("No Excluded Applications", 14, 0, "secondaryContent").showOnKey("exclusionsEmpty");
    const QXMarkupPainter box = QXMarkupPainter::plain()
                                    .fillColor(QXMarkupColor::catalog("secondaryWindowBackground"))
                                    .cornerRadius(20)
                                    .style("on", QXMarkupPainter()
                                                     .fillColor(QXMarkupColor::catalog("secondaryWindowBackground"))
                                                     .frameColor(QXMarkupColor::catalog("AccentColor"))
                                                     .strokeWidth(2.5)
                                                     .cornerRadius(20));
    // The box is bound to the drop state to switch its look, not to show a value: while
    // "exclusionsDropTargeted" is true, the painter's "on" style adds the accent-coloured frame.
    // Without "qxUseOnStyle" the frame would not follow the key.
    const QXMarkupNode listBox = vstack(0, {empty, list})
                                     .padding(0, 10, 0, 0, 0, 0)
                                     .size(std::nullopt, 100)
                                     .attribute("qxBackPainter", QXMarkupPainter::make(box.attributes))
                                     .valueKey(Value("exclusionsDropTargeted"))
                                     .attribute("qxUseOnStyle", true)
                                     .accessibilityTitle("Excluded Applications");
    QXMarkupSymbolOptions options;
    options.color = QXMarkupColor::catalog("secondaryContent");
    options.size = 19;
    // The button passes no selection along; the model knows which exclusions are selected and
    // disables the button through its own key.
    const QXMarkupNode remove = QXMarkupNode::symbol("minus.circle.fill", options)
                                    .size(20, 20)
                                    .button([](const auto&) { model()->removeSelectedExclusion(); })
                                    .attribute("qxDisableOnKey", Value("removeExclusionDisabled"))
                                    .accessibilityTitle("Remove selected exclusions")
                                    .attribute("qxToolTip", Value("Remove selected applications from the “Exclude” list."));
    const QXMarkupNode buttons = hstack(8, {addExclusionPopup(), QXMarkupNode::spacer(), remove}).stretch(QXMarkupAxis::x);
    const QXMarkupNode excluded = titledSection("Excluded Applications",
        {listBox, buttons,
            note("By default, Tonara tracks all audio played by the system. To exclude specific applications, add them to "
                 "this list.")});
    return {latency, divider(), excluded};
}

namespace {

// Covers the view together with its subtree, so nothing placed inside the backdrop would catch
// clicks either.
constexpr int64_t kDenyHitTestWithSubtree = 2;

// The translucent material the toolbar's band shows, behind everything.
QXMarkupNode material()
{
    // The class is registered first because the node below refers to it by name.
    TNQXRegisterMaterialContainerView();
    QXMarkupNode node {QXMarkupNode::infoAttributes({}), {}, "materialBackground"};
    node.attributes.set(Value("nsClass"), Value(QXClass("TNQXMaterialContainerView")));
    // Anchored to fill, the material takes its size from the window's stack and adds none of its
    // own.
    return QXMarkupNodeMaterial(node, "thick", "behindWindow", "followsWindow")
        .flexAnchor(QXMarkupAnchor::Fill)
        .attribute("axIsIgnored", true);
}

// The opaque ground below the band, over the material; clicks pass through it.
QXMarkupNode backdrop()
{
    // As with the material, registration has to come before the class is named.
    TNQXSettingsPaneBackdropView::registerClass();
    const QXMarkupPainter ground
        = QXMarkupPainter::plain().fillColor(QXMarkupColor::catalog("windowBackground")).cornerRadius(0).strokeWidth(0);
    QXMarkupNode node {QXMarkupNode::infoAttributes({}), {}, "paneBackdrop"};
    node.attributes.set(Value("nsClass"), Value(QXClass("TNQXSettingsPaneBackdropView")));
    return node.attribute("qxBackPainter", QXMarkupPainter::make(ground.attributes))
        .flexAnchor(QXMarkupAnchor::Fill)
        .attribute("qxDenyHitTest", markupInteger(kDenyHitTestWithSubtree))
        .attribute("axIsIgnored", true);
}

// A pane's body, shown while `shownKey` is true, built when first shown and faded in and out.
QXMarkupNode pane(const QXMarkupNode& body, const char* shownKey)
{
    // The body is wrapped first, so the key, the deferral and the transition apply to the
    // disclosure view around it and the body's own attributes are left alone.
    return body.wrapped(QXClass("QXMarkupDisclosureView"), "showOnKey", {})
        .showOnKey(shownKey)
        .attribute("qxDeferContent", true)
        .transition(QXTransition::opacity());
}

} // namespace

// The part of the backdrop below the toolbar band. If the band were 80 high, bounds at y 0 with a
// height of 500 would give y 80 and height 420 when flipped, and y 0 and height 420 when not.
CGRect settingsBackdropPaintedRect(CGRect bounds, bool flipped)
{
    // Limiting the band to the view's height makes a view shorter than the toolbar yield a height
    // of 0 instead of a negative one.
    const double band = std::min(double(bounds.size.height), kSettingsToolbarHeight);
    CGRect painted = bounds;
    // In flipped coordinates y grows downwards, so the band lies at the origin and has to be
    // stepped over. Otherwise the band is at the far end, and shortening the rectangle is enough.
    if (flipped)
        painted.origin.y += band;
    painted.size.height -= band;
    return painted;
}

QXMarkupNode settingsWindowMarkup()
{
    // The closure keeps the pointer and not a copy of the characters, so an identifier has to
    // outlive the window's markup, as the model's constants do.
    auto tab = [](const char* identifier) { return [identifier] { model()->selectTab(identifier); }; };
    // A press does nothing but tell the model which tab to select. The highlighted button and the
    // visible pane follow from the model's keys, so a new tab needs an identifier, a selected key
    // and a shown key that agree.
    const QXMarkupNode tabs = hstack(5,
        {QXMarkupNode::spacer(),
            settingsTabButtonMarkup("General", "generalTabSelected", "settings-general", tab(TNQXSettingsModel::kGeneralTab)),
            settingsTabButtonMarkup("Appearance", "appearanceTabSelected", "settings-appearance", tab(TNQXSettingsModel::kAppearanceTab)),
            settingsTabButtonMarkup("Audio", "audioTabSelected", "settings-audio", tab(TNQXSettingsModel::kAudioTab)),
            QXMarkupNode::spacer()})
                                  .stretch(QXMarkupAxis::x)
                                  .padding(0, 15, 0, 0, 0, 0);
    // The height is the constant settingsBackdropPaintedRect leaves unpainted, so the opaque
    // ground begins where the toolbar ends.
    const QXMarkupNode toolbar = vstack(0, {tabs}).size(std::nullopt, kSettingsToolbarHeight).padding(15, 0, 15, 0, 0, 0)
                                     .accessibilityTitle("Toolbar");

    // The three panes share one stack and differ in the key that shows them. Their markup is made
    // here at once; it is the views that are deferred until a pane is first shown.
    const QXMarkupNode general = pane(vstack(0, generalPaneMarkup()), "showGeneral");
    const QXMarkupNode appearance = pane(vstack(0, appearancePaneMarkup()).padding(0, 0, 0, 15, 0, 0), "showAppearance");
    const QXMarkupNode audio = pane(vstack(0, audioPaneMarkup()).size(std::nullopt, 365), "showAudio");
    const QXMarkupPainter background = QXMarkupPainter::plain().fillColor(QXMarkupColor::catalog("windowBackground"));
    const QXMarkupNode panes = vstack(15, {general, appearance, audio})
                                   .padding(15, 15, 15, 0, 0, 0)
                                   .attribute("qxBackPainter", QXMarkupPainter::make(background.attributes))
                                   .size(kSettingsPaneWidth, std::nullopt);
    const QXMarkupNode column = vstack(0, {toolbar, panes}).stretch(QXMarkupAxis::x);
    // Listed from back to front: material, ground, then the controls. Another order would cover
    // the controls or hide the material. The closure captures by reference, so it depends on
    // zstack running it before this function returns.
    return QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return std::vector<QXMarkupNode> {material(), backdrop(), column}; })
        .stretch(QXMarkupAxis::x);
}

// The setting is read once and the two marks are opposites of it, so exactly one item is marked.
std::shared_ptr<const MenuView> updateChannelMenu()
{
    const bool testReleases = model()->testReleasesEnabled();
    auto choose = [](bool wanted) -> MenuItemAction {
        return [wanted]() -> platform::concurrency::Async<void> {
            // Choosing the channel already chosen still writes it and looks again, quietly.
            model()->setTestReleasesEnabled(wanted);
            // The channel is written before this check so that the check runs under the new
            // choice. The hook is optional; without it the choice is still stored.
            if (const auto& check = TNQXSettingsModel::owners().checkForUpdateWithoutUI)
                check();
            // Nothing is awaited here; co_return is what makes the lambda a coroutine returning
            // the Async a menu action must have.
            co_return;
        };
    };
    return MenuGroup::build({MenuItem("Official Releases", choose(false)).selected(!testReleases).view(),
        MenuItem("Official and Test Releases", choose(true)).selected(testReleases).view()});
}

void checkNow()
{
    const auto& owners = TNQXSettingsModel::owners();
    // Read at the moment of the press. Masking out the one bit means Option counts even when other
    // modifiers are held with it.
    const bool option = (ModifierFlagMonitor::shared().modifiersPressed.get() & platform::appkit::kEventModifierFlagOption) != 0;
    // Holding Option swaps the ordinary check for the developer news one. If the hook picked is
    // empty, nothing happens, and the other is not tried in its place.
    if (const auto& check = option ? owners.checkForDeveloperNews : owners.checkForUpdate)
        check();
}

// The stored choice is an index into the list of names, while the model's setter takes the name,
// so the order of the names decides which item is marked. A stored index outside the list leaves
// no item marked.
std::shared_ptr<const MenuView> accentColorMenu()
{
    const int64_t chosen = TNPreferences::shared()->selectedAppColor.get();
    const auto& names = TNQXSettingsModel::accentColorNames();
    std::vector<AnyMenuView> items;
    for (size_t index = 0; index < names.size(); ++index) {
        MenuItemFields fields {.image = TNQXSettingsModel::accentSwatchImage(int64_t(index), CGSizeMake(17, 17)), .title = names[index]};
        // The name is copied into the action because the action runs long after the loop has
        // ended.
        fields.action = [name = names[index]]() -> platform::concurrency::Async<void> {
            model()->setAccentColorValue(name);
            co_return;
        };
        items.push_back(MenuItem(std::move(fields)).selected(chosen == int64_t(index)).view());
        // The separator follows the first colour and sets it apart from the rest, so whichever
        // name leads the list gets this place.
        if (index == 0)
            items.push_back(MenuSeparator().view());
    }
    return MenuGroup::build(items);
}

// Goes through the styles in the order of kAllMenuIcons. The mark is decided by comparing styles,
// but a choice is reported to the model by title, so two styles must not share one.
std::shared_ptr<const MenuView> menuBarIconMenu()
{
    const MenuIcon chosen = TNPreferences::shared()->menuIcon.get();
    std::vector<AnyMenuView> items;
    for (const MenuIcon style : kAllMenuIcons) {
        const auto preview = menuIconImage(style);
        // A style without a preview image still gets an item, with its title alone, and can be
        // chosen.
        MenuItemFields fields {.image = preview ? std::optional(preview->image()) : std::nullopt, .title = menuIconTitle(style)};
        fields.action = [name = menuIconTitle(style)]() -> platform::concurrency::Async<void> {
            model()->setMenuIconValue(name);
            co_return;
        };
        items.push_back(MenuItem(std::move(fields)).selected(chosen == style).view());
    }
    return MenuGroup::build(items);
}
