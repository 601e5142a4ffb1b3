// TNQXTitleBarMarkup: the strip, its toggles, the update capsule, the devices button and the options gear.
#include "TNQXTitleBarMarkup.h"

#include "platform/CoreGraphics/FontWeights.h"
#include "platform/Foundation/Bundle.h"

#include "MenuGroup.h"
#include "QXClasses.h"
#include "QXComputedBindingMembers.h"
#include "QXMarkupFont.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"
#include "QXMarkupSymbolOptions.h"
#include "QXWidgetMarkup.h"
#include "TNQXImageMarkup.h"
#include "TNQXMainPopoverState.h"
#include "TNQXPinToggleAssets.h"
#include "TNQXPopoverActions.h"
#include "TNQXRowControlMarkup.h"
#include "TNQXSectionTexts.h"
#include "TNQXSliderMarkup.h"
#include "WindowMode.h"

using platform::foundation::Value;
using namespace platform::graphics;

namespace {

// Builds the strip as a tree of markup nodes, makeTitleBarAreaMarkup() at the root and each
// builder calling the ones for its parts. Nodes name model keys for what changes, while the
// toggles' texts come from closures that read shared state, so no view is updated by hand here.
// Two process-wide slots let other code supply the width icon and the options menu. They are read
// at different moments: the icon while the markup is being built, the menu only when the gear's
// popup asks for it.
constexpr int64_t kDenyHitTestWithSubtree = 2;

// The closure ignores the model it is handed and calls `text` on every read, so the text must come
// from state reachable without that model. The function is moved into the binding, which then owns
// it.
std::shared_ptr<QXModelBaseTextBinding> textBinding(std::function<std::string()> text)
{
    return std::make_shared<QXModelBaseTextBinding>("QXComputedBinding", [text = std::move(text)](QXModelBase&) { return text(); });
}

QXMarkupNode hstack(double gap, std::vector<QXMarkupNode> children)
{
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(gap)}}, "x", {}, std::move(children));
}

QXMarkupNode stretchY(const QXMarkupNode& node)
{
    return node.stretch(QXMarkupAxis::y);
}

// Returns a marked node and leaves the argument as it was, so callers must use the result.
QXMarkupNode denyHitTest(const QXMarkupNode& node)
{
    return node.attribute("qxDenyHitTest", markupInteger(kDenyHitTestWithSubtree));
}

QXMarkupNode bundleImage(std::string_view name)
{
    const auto bundle = platform::foundation::Bundle::mainBundle();
    return TNQXImageMarkup::makeAssetImageMarkup(name, QXMarkupColor::catalog("AccentColor", 100), *bundle);
}

MarkupDictionary pinPainter()
{
    // The painter below refers to the pin's assets by name alone, so they are registered before
    // any dictionary naming them is handed out.
    TNQXRegisterPinToggleAssets();
    // The outer entries describe the unpinned drawing. The nested "on" dictionary holds just the
    // pinned asset and goes with qxUseOnStyle, which makePinToggleMarkup() sets on the layer. The
    // default size of 22 × 22 matches the host view there; change the two together.
    return MarkupDictionary {
        {"nsClass", Value(QXClass("QXCaarPainter"))},
        {"qxAsset", Value(TNQXPinToggleAssets::kUnpinnedName)},
        {"qxAssetDuration", markupCGFloat(1.0)},
        {"qxGlideTime", markupCGFloat(0)},
        {"qxReversed", Value(false)},
        {"qxLoop", Value(false)},
        {"qxPlaybackSpeed", markupCGFloat(1.0)},
        {"qxDrawFlipped", Value(false)},
        {"qxHAlign", markupCGFloat(0.5)},
        {"qxVAlign", markupCGFloat(0.5)},
        {"qxTintColor", Value(QXMarkupColor::catalog("AccentColor").info())},
        {"qxDefaultSize", Value(MarkupDictionary {{"w", markupCGFloat(22)}, {"h", markupCGFloat(22)}})},
        {"on", Value(MarkupDictionary {{"qxAsset", Value(TNQXPinToggleAssets::kPinnedName)}})},
    };
}

} // namespace

namespace TNQXTitleBarMarkup {

// Reads the shared popover state, whereas the button flips the model key "isPinned". The two must
// agree, or the spoken value contradicts the drawing.
std::string pinValueText()
{
    return TNQXMainPopoverState::shared().isPinned() ? "Pinned" : "Unpinned";
}

std::string pinToolTipText()
{
    return TNQXMainPopoverState::shared().isPinned() ? "Unpin this popover" : "Pin this popover to make it float above all windows";
}

std::string widthValueText()
{
    return WindowMode::shared().windowExpanded() ? "Expanded" : "Compact";
}

std::string widthToolTipText()
{
    return TNQXSectionTexts::widthToggleToolTipText();
}

// Returns the slot itself, so installing an icon is an assignment to the result.
// makeWidthToggleMarkup() calls it without a test, and an empty std::function throws when called,
// so put a callable here and never clear it.
WidthToggleIcon& widthToggleIcon()
{
    // Created on first use and never deleted, so references to the slot stay valid until the
    // process ends, even while other statics are being destroyed.
    static auto* icon = new WidthToggleIcon([] {
        return QXMarkupNode::symbol("arrow.left.and.right",
            {.color = QXMarkupColor::catalog("AccentColor"), .size = 14, .weightIndex = double(QXMarkupFont::nearestWeight(kFontWeightRegular))});
    });
    return *icon;
}

// Unlike the icon's slot this one starts empty, and makeOptionsButtonMarkup() tests it before each
// call, so it may be filled after the markup was built.
OptionsMenu& optionsMenu()
{
    static auto* menu = new OptionsMenu();
    return *menu;
}

// Nests three levels: a layer carrying the painter and the "isPinned" value, a 22 × 22 view
// hosting that layer, and the toggle button around the view. The two inner levels are hidden from
// accessibility, and the button turns it back on for itself, so one element with a title and a
// value is announced.
QXMarkupNode makePinToggleMarkup()
{
    QXMarkupNode layer = QXMarkupNode::drawView();
    layer.attributes.set(Value("nsClass"), Value(QXClass("TNQXCaarLayer")));
    layer.generatedNameStem = "caarLayer";
    layer = layer.flexAnchor(QXMarkupAnchor::Fill)
                .attribute("qxCaarPainter", Value(pinPainter()))
                .attribute("qxUseOnStyle", true)
                .attribute("axIsIgnored", true)
                .valueKey(Value("isPinned"))
                .attribute("qxDefaultDisplayValue", markupInteger(1));
    QXMarkupNode host = QXMarkupNode::drawView();
    host.attributes.set(Value("nsClass"), Value(QXClass("QXLayerBridgeView")));
    // The layer is compiled only now, with its painter, key and flags in place: the modifiers
    // return new nodes, so one applied to `layer` after this would not reach the host.
    host.attributes.set(Value("qxChildLayers"), Value(platform::foundation::Array {Value(layer.compileInfo())}));
    host.generatedNameStem = "caar";
    host = host.size(22, 22).attribute("axIsIgnored", true);
    return TNQXImageMarkup::makeToggleButtonMarkup("isPinned", host)
        .size(28, 22)
        .attribute("axIsIgnored", false)
        .axTitle("Pin popover")
        .attribute("axValueKeyPath", Value(textBinding(pinValueText)))
        .attribute("qxToolTipKeyPath", Value(textBinding(pinToolTipText)));
}

QXMarkupNode makeWidthToggleMarkup()
{
    // The slot is called on each build, so an icon installed later appears only in markup built
    // after that. The name and the 26 × 22 size are set here, whichever icon is installed.
    QXMarkupNode icon = widthToggleIcon()();
    icon.generatedNameStem = "widthToggleIcon";
    icon = icon.size(26, 22);
    return TNQXImageMarkup::makeToggleButtonMarkup("windowExpanded", icon)
        .size(28, 22)
        .axTitle("Window Size")
        .attribute("axValueKeyPath", Value(textBinding(widthValueText)))
        .attribute("qxToolTipKeyPath", Value(textBinding(widthToolTipText)));
}

QXMarkupNode makeOptionsButtonMarkup()
{
    QXMarkupNode gear = bundleImage("settings-gear");
    // The rotation follows the same key that is passed to popupMenu() below, which ties the gear's
    // 45 degree turn to the menu's presentation. Renaming the key in one place alone would
    // separate them.
    gear = TNQXSliderMarkup::rotationDegrees(gear, 45)
               .valueKey(Value("settingsMenuPresented"))
               .attribute("qxRotationValueDriven", true);
    gear = QXWidgetMarkup::animationSpring(gear, 0.2, 1.0).size(30, 24);
    QXMarkupNode button = gear.popupMenu(true, true, CGPointMake(0, 0), std::string("settingsMenuPresented"), true, nullptr,
        []() -> std::shared_ptr<MenuItemConvertible> {
            // Looked up when the popup asks for its menu, not when the button is built. An empty
            // slot gives an empty menu instead of a call that would throw.
            if (const auto& menu = optionsMenu())
                return menu();
            // build() yields a pointer to const while the provider must return a mutable one; the
            // cast changes only that and keeps shared ownership.
            return std::const_pointer_cast<MenuView>(MenuGroup::build({}));
        });
    return button.axTitle("Options menu").attribute("qxToolTip", Value("Options menu"));
}

std::vector<QXMarkupNode> makeWindowTogglesMarkup()
{
    return {makePinToggleMarkup(), makeWidthToggleMarkup(), QXMarkupNode::spacer()};
}

std::vector<QXMarkupNode> makeTitleBarControlsMarkup()
{
    QXMarkupNode toggles = stretchY(hstack(0, makeWindowTogglesMarkup()).grow(1));
    QXMarkupNode trailing = stretchY(hstack(5, makeTitleBarTrailingItems()));
    return {toggles, trailing, makeOptionsButtonMarkup()};
}

std::vector<QXMarkupNode> makeTitleBarMarkup()
{
    QXMarkupNode controls = hstack(0, makeTitleBarControlsMarkup()).size(std::nullopt, kControlsHeight).stretch(QXMarkupAxis::x);
    QXMarkupNode title = TNQXRowControlMarkup::makePopoverTitleMarkup().attribute("axIsIgnored", true);
    // The title is a sibling of the controls row rather than one of its children, so the enclosing
    // centred stack places it by the whole strip, not by the gap between the left and right
    // groups.
    return {controls, title};
}

QXMarkupNode makeWindowMoveBackgroundMarkup()
{
    QXMarkupNode area = denyHitTest(QXMarkupNode::view());
    area = area.actionButton(TNQXPopoverActions::toggleWidth());
    // The area carries an action, yet it is only a background, so it is kept out of keyboard
    // focus.
    return area.tabStop(false).attribute("qxCanMoveWindow", true);
}

QXMarkupNode makeTitleBarAreaMarkup()
{
    QXMarkupNode area = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [] { return makeTitleBarMarkup(); });
    area = area.size(std::nullopt, kAreaHeight);
    // The insets are added to the flex settings already on the node, so what earlier modifiers
    // stored there is kept. Of the 34 points of height, 10 go to the bottom inset, which leaves 34
    // - 10 = 24, exactly kControlsHeight.
    MarkupDictionary flex = area.flex();
    flex.set(Value("insets"), Value(MarkupDictionary {{"t", markupCGFloat(0)}, {"b", markupCGFloat(10)}}));
    area = area.withFlex(std::move(flex)).stretch(QXMarkupAxis::x).attribute("axIsIgnored", false);
    const QXMarkupNode background = makeWindowMoveBackgroundMarkup();
    return area.rowBackground([&] { return std::vector {background}; });
}

std::vector<QXMarkupNode> makeUpdateBadgeMarkup()
{
    QXMarkupNode disc = QXMarkupNode::view().selectableBackground(QXMarkupColor::catalog("AccentColor", 100), std::nullopt, 1000);
    QXMarkupNode arrow = QXMarkupNode::symbol("arrow.down",
        {.color = QXMarkupColor::catalog("pureWhite", 100), .size = 10, .weightIndex = double(QXMarkupFont::nearestWeight(kFontWeightBold))});
    // The arrow comes after the disc so that it lies on top; both stretch to the size the caller
    // gives the badge.
    return {disc.stretch(QXMarkupAxis::both), denyHitTest(arrow.stretch(QXMarkupAxis::both))};
}

// Badge and label both refuse hits, leaving clicks to the capsule around them, which holds the
// button action.
std::vector<QXMarkupNode> makeUpdateCapsuleContent()
{
    QXMarkupNode badge = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [] { return makeUpdateBadgeMarkup(); });
    badge = denyHitTest(badge.size(15, 15));
    QXMarkupNode label = QXMarkupLabel::textStyle(QXMarkupLabel::label("Update Available"), QXMarkupColor::catalog("content", 100),
        QXMarkupHAlign::Leading, QXMarkupVAlign::Centre, 4, std::nullopt, 12, 0.1);
    label = label.attribute("qxFontLocked", true).attribute("qxForegroundStyleLocked", false);
    return {badge, denyHitTest(label.size(102, 16))};
}

QXMarkupNode makeUpdateCapsuleMarkup()
{
    // The content's widths are fixed, so the capsule comes to 5 + 15 + 8 + 102 + 5 = 135 points; a
    // longer label needs a larger width in makeUpdateCapsuleContent().
    QXMarkupNode capsule = hstack(8, makeUpdateCapsuleContent()).paddingUniform(5);
    capsule = capsule.attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::rowControlBackground().attributes));
    return capsule.button(TNQXPopoverActions::checkForUpdate());
}

std::vector<QXMarkupNode> makeTitleBarTrailingItems()
{
    // The capsule is built whether or not there is an update; the key alone decides if it shows.
    // Its height is fixed at 24 and its width left to the content.
    QXMarkupNode capsule = makeUpdateCapsuleMarkup()
                               .showOnKey("updateAvailableVisible")
                               .size(std::nullopt, 24)
                               .axTitle("Update available")
                               .attribute("qxToolTip", Value("Click to check for the update."));
    // The image as large as its button: an image cell has no size of its own, and at none it draws nothing.
    QXMarkupNode devicesIcon = bundleImage("icon-devices").size(30, 24);
    QXMarkupNode devices = devicesIcon.button(TNQXPopoverActions::showCurrentOutputDevice())
                               .size(30, 24)
                               .axTitle("Audio Devices Window")
                               .attribute("qxToolTip", Value("Audio Devices Window"));
    return {QXMarkupNode::spacer(), capsule, devices};
}

} // namespace TNQXTitleBarMarkup
