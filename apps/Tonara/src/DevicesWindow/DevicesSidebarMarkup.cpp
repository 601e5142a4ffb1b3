// DevicesSidebarMarkup: the sidebar's pieces, its three row kinds and its column, and the actions they run.
#include "DevicesSidebarMarkup.h"

#include <string>

#include "DevicesSidebarTexts.h"
#include "PriorityDeviceSheetMarkup.h"
#include "QXBuilderAction.h"
#include "QXClasses.h"
#include "QXComputedBinding.h"
#include "QXEnclosingModel.h"
#include "QXEnvironmentRuntime.h"
#include "QXMarkupAlignment.h"
#include "QXMarkupButtonFaces.h"
#include "QXMarkupColor.h"
#include "QXMarkupFont.h"
#include "QXMarkupLabel.h"
#include "QXMarkupModifierRuntime.h"
#include "QXMarkupPainter.h"
#include "QXMarkupSymbolOptions.h"
#include "QXModelBase.h"
#include "QXNotificationFocusID.h"
#include "QXWidgetMarkup.h"
#include "TNQXDeviceHideToggleView.h"
#include "TNQXDeviceRowModel.h"
#include "TNQXDeviceSectionModel.h"
#include "TNQXDevicesWindowModel.h"
#include "TNQXImageMarkup.h"
#include "TNQXMaterialContainerView.h"
#include "TNQXPriorityDeviceModel.h"
#include "TNQXRowMarkup.h"
#include "HDXDevice.h"
#include "platform/CoreGraphics/FontWeights.h"
#include "platform/Foundation/Bundle.h"

// Builds the Audio Devices sidebar as a tree of markup nodes: a scrolling list, a divider and a
// button for the preferred order, all on a material background. Nodes mostly name model keys
// instead of holding values, so one row markup serves headers, devices and the permissions notice,
// and keys on the row's model decide which of them shows. A click handler receives only its view.
// It finds the row or window model from there and passes it to one of the action functions at the
// end, or calls the window model directly.
template<>
struct QXComputedBindingSourceName<TNQXDeviceRowModel> {
    static constexpr const char* value = "TNQXDeviceRowModel";
};

using platform::foundation::Value;

namespace {

// Line-break values for styled(): the two permission notices wrap over several lines, while the
// section title and the order button's label stay on one line and are cut at the end.
constexpr uint64_t kWrapByWords = 0;
constexpr uint64_t kTruncateTail = 4;
// Keeps the list clear of the title bar the window draws over the column.
constexpr double kTitleBarInset = 32;

// Finds the nearest model of the given type around a view. The lookup takes no argument and works
// from the view pushed just before it, so the push has to come first and the pop has to match it.
// The result sits in a local so the pop runs before returning. It can be null, which the row
// handlers check.
template<typename Model>
std::shared_ptr<Model> enclosingOf(const std::shared_ptr<platform::appkit::View>& view)
{
    QXEnvironmentRuntime::pushView(view);
    std::shared_ptr<Model> model = enclosingModelOfType<Model>();
    QXEnvironmentRuntime::popView();
    return model;
}

// Falls back to the shared window model when the view has none around it. The click handlers
// dereference the result without a check and rely on this fallback.
std::shared_ptr<TNQXDevicesWindowModel> windowOf(const std::shared_ptr<platform::appkit::View>& view)
{
    auto window = enclosingOf<TNQXDevicesWindowModel>(view);
    return window ? window : TNQXDevicesWindowModel::shared();
}

// Turns a plain function over the row model into a binding, so the text is worked out from
// whichever row the node ends up in and not fixed when the markup is built. Taking a function
// pointer means the stored lambda captures nothing that could go out of scope.
Value rowText(std::string (*text)(const TNQXDeviceRowModel&))
{
    auto binding = std::make_shared<QXComputedBinding<TNQXDeviceRowModel, std::string>>(
        "QXComputedBinding", [text](TNQXDeviceRowModel& row) { return text(row); });
    // Converted to the base box pointer first, so the Value holds the general binding type and not
    // this template instance.
    return Value(std::shared_ptr<QXMarkupBindingBox>(binding));
}

// The gap travels as a width here and as a height in vstack, matching the direction in which each
// one stacks.
QXMarkupNode hstack(double gap, std::vector<QXMarkupNode> children)
{
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(gap)}}, "x", {}, std::move(children));
}

QXMarkupNode vstack(double gap, std::vector<QXMarkupNode> children)
{
    return QXMarkupNode::stack("vstack", "top", MarkupDictionary {{"h", markupCGFloat(gap)}}, "y", {}, std::move(children));
}

// The common look of the sidebar's labels: leading and in the content colour, with size, weight,
// vertical alignment and line breaking left to the caller. It works on a label that already has
// its text or value key.
QXMarkupNode styled(QXMarkupNode label, double size, double weight, QXMarkupVAlign v, uint64_t lineBreak)
{
    return QXMarkupLabel::textStyle(label, QXMarkupColor::catalog("content"), QXMarkupHAlign::Leading, v, lineBreak, std::nullopt, size,
        weight)
        .attribute("qxFontLocked", true)
        .attribute("qxForegroundStyleLocked", false);
}

// For glyphs that only decorate: the text beside them already says what they stand for.
QXMarkupNode hiddenFromAccessibility(QXMarkupNode node)
{
    return node.attribute("axIsIgnored", true);
}

// Wrapped as a button of `viewClass` that takes every click on its content.
QXMarkupNode rowButton(const QXMarkupNode& content, const char* viewClass, std::string stem, QXMarkupViewAction action)
{
    // The content leaves hit testing before it is wrapped, so a click on a label or icon inside
    // reaches the button around it.
    QXMarkupNode node = QXMarkupButtonFaces::contentOutOfHitTesting(content).wrapped(QXClass(viewClass), std::move(stem), {});
    // Accessibility sees one element, the button, and none of its children. Text inside is
    // therefore not read out by itself, and a row that needs a spoken name has to set it on the
    // returned node, as deviceRow does.
    return QXMarkupButtonFaces::untitledWithPlainPainters(node)
        .onPress(std::move(action))
        .attribute("qxDisableOnNil", false)
        .attribute("axIsIgnored", false)
        .accessibilityElement(QXMarkupAccessibilityChildren::Ignore);
}

QXMarkupNode airplayVisibilityButton()
{
    // Built with an empty title because the visible one is read from the airplayVisibilityTitle
    // key, which lets the wording change with the state.
    QXMarkupNode button = QXMarkupNode::textButton("", true, QXBuilderAction::initWithViewBlock([](const auto& view) {
        windowOf(view)->toggleAirplayVisibility();
    }));
    return button.attribute("qxFont", QXMarkupFont {12, platform::graphics::kFontWeightRegular}.infoValue())
        .size(64, 20)
        .attribute("qxDisplayValueKey", Value("airplayVisibilityTitle"))
        .attribute("qxToolTip", Value("Show or hide AirPlay outputs in Tonara. Hiding all outputs requires confirmation."))
        .attribute("axIsIgnored", true)
        .showOnKey("showsAirplayToggle");
}

// The AirPlay button is a sibling of the header button and not part of its content. Inside,
// rowButton would take it out of hit testing and a click on it would fold the section.
QXMarkupNode headerRow()
{
    QXMarkupNode title = hstack(2, deviceSectionHeaderContent()).size(std::nullopt, 22).stretch(QXMarkupAxis::x).attribute("qxDenyHitTest", 2);
    // Folds on mouse down and not on release. The header grows to take the width the AirPlay
    // button leaves, so a click on the empty part of the line folds the section too. Without a row
    // model around the view the click does nothing.
    QXMarkupNode header = rowButton(title, "TNQXDeviceSectionHeaderView", "sectionHeader", [](const auto& view) {
        if (auto row = enclosingOf<TNQXDeviceRowModel>(view))
            toggleSidebarSection(*row);
    })
                              .attribute("qxOperateOnMouseDown", true)
                              .size(std::nullopt, 22)
                              .stretch(QXMarkupAxis::x)
                              .grow(1);
    QXMarkupNode line = hstack(2, QXMarkupNode::alignEach({header, airplayVisibilityButton()}, "y", 0.5))
                            .padding(0, 4, 0, 4, 0, 0)
                            .size(std::nullopt, 22)
                            .stretch(QXMarkupAxis::x);
    // The spacer comes first and takes the spare height, which keeps the header line at the bottom
    // of a taller row.
    return vstack(0, QXMarkupNode::alignEach({QXMarkupNode::spacer(), line}, "x", -1))
        .stretch(QXMarkupAxis::both)
        .showOnKey("isHeaderRow");
}

QXMarkupNode hideToggle()
{
    // Registered before the node is made, since the node refers to its view class by name only.
    TNQXRegisterDevicesSidebarViews();
    QXMarkupNode toggle = QXMarkupNode::drawView();
    toggle.attributes.set(Value("nsClass"), Value(QXClass("TNQXDeviceHideToggleView")));
    toggle.generatedNameStem = "hideToggle";
    toggle = toggle.size(18, 18).attribute("axIsIgnored", true).attribute("qxToolTipKeyPath", rowText(&hideToggleToolTip));
    installMarkupModifierRuntime();
    installFocusRingHooks();
    return toggle.attribute("qxNotificationFocusID", Value(QXNotificationFocusID::make(&hiddenDeviceToggleFocusID)));
}

QXMarkupNode deviceRow()
{
    QXMarkupNode icon = TNQXRowMarkup::iconSlot("iconImage", "deviceConnecting").size(20, 16).padding(1, 0, 1, 0, 0, 0).attribute("qxDenyHitTest", 2);
    QXMarkupNode name = QXMarkupLabel::label("")
                            .valueKey(Value("name"))
                            .attribute("qxForePainter", Value(QXMarkupLabel::textPainter()))
                            .size(120, 20)
                            .grow(1)
                            .attribute("qxDenyHitTest", 2)
                            .attribute("axIsIgnored", true);
    // The vertical padding matches the row height set below: 24 less 2 above and 2 below leaves
    // 20, exactly the height of the name label. Change one and the others have to follow.
    QXMarkupNode content = hstack(8, QXMarkupNode::alignEach({icon, name, hideToggle()}, "y", 0.5))
                               .padding(15, 2, 5, 2, 0, 0)
                               .stretch(QXMarkupAxis::both)
                               .attribute("qxDenyHitTest", 2);
    // Both models are needed here: the row says which device was clicked, and the window model
    // takes the selection. A view without a row model leaves the selection as it is.
    QXMarkupNode button = rowButton(content, "TNQXDeviceRowButtonView", "deviceRow", [](const auto& view) {
        auto row = enclosingOf<TNQXDeviceRowModel>(view);
        if (row)
            selectSidebarDevice(*windowOf(view), *row);
    });
    // The pressed look is bound to the row's selected key, while the click goes through the window
    // model. Title and value for accessibility are computed from the row because rowButton hides
    // the name label from it.
    return button.attribute("qxButtonType", Value("toggle"))
        .valueKey(Value("selected"))
        .attribute("qxHoverKey", Value("hovered"))
        .attribute("axTitleKeyPath", rowText(&deviceRowAccessibilityTitle))
        .attribute("axValueKeyPath", rowText(&deviceRowAccessibilityValue))
        .size(std::nullopt, 24)
        .stretch(QXMarkupAxis::x)
        .showOnKey("isDeviceRow");
}

// Each notice has its own key, while the button has none and shows whenever the row does. With
// only the Bluetooth permission missing, the row holds the Bluetooth notice and the button.
QXMarkupNode permissionsRow()
{
    QXMarkupNode bluetooth = hstack(8, QXMarkupNode::alignEach(bluetoothPermissionNotice(), "y", 0.5))
                                 .stretch(QXMarkupAxis::x)
                                 .showOnKey("bluetoothPermissionMissing");
    QXMarkupNode airplay = hstack(8, QXMarkupNode::alignEach(airplayPermissionNotice(), "y", 0.5))
                               .stretch(QXMarkupAxis::x)
                               .showOnKey("airplayPermissionMissing");
    QXMarkupNode open = QXMarkupNode::textButton("Open Permissions\u2026", true, QXBuilderAction::initWithViewBlock([](const auto& view) {
        openPermissionsFromSidebar(*windowOf(view));
    }))
                            .size(std::nullopt, 26)
                            .stretch(QXMarkupAxis::x)
                            .axTitle("Open Permissions");
    // The children stay reachable for accessibility here, unlike in rowButton, because this row
    // holds a real button and notices to be read one by one.
    return vstack(10, QXMarkupNode::alignEach({bluetooth, airplay, open}, "x", -1))
        .padding(15, 10, 20, 5, 0, 0)
        .stretch(QXMarkupAxis::both)
        .accessibilityElement(QXMarkupAccessibilityChildren::Contain)
        .axTitle("Missing permissions")
        .showOnKey("isPermissionsRow");
}

QXMarkupNode deviceList()
{
    QXMarkupNode list = QXMarkupNode::list("sidebarItems", true, true, QXClass("TNQXSourceListView"), QXClass("QXListAccessibilityRowView"),
        24, 0, 0, 0, [] {
            // Every item gets the same markup with all three row kinds laid over each other. Each
            // kind carries its own show key, so an item's model has to answer isHeaderRow,
            // isDeviceRow and isPermissionsRow.
            return QXMarkupNode::vstackBlock([] {
                return std::vector<QXMarkupNode> {QXMarkupNode::zstack(QXMarkupAlignment::centre(), [] { return makeDevicesSidebarRowMarkup(); })
                                                      .padding(0, 0, 10, 0, 0, 0)
                                                      .stretch(QXMarkupAxis::both)};
            });
        });
    return list.listContentInsets(0, 10, 0, 10)
        .grow(1)
        .stretch(QXMarkupAxis::x)
        .axTitle("Audio Devices");
}

QXMarkupNode divider()
{
    return QXMarkupNode::drawView()
        .selectableBackground(QXMarkupColor::catalog("content", 18), std::nullopt, 0)
        .size(std::nullopt, 1)
        .stretch(QXMarkupAxis::x)
        .attribute("axIsIgnored", true);
}

QXMarkupNode preferredOrderButton()
{
    // The whole padded face becomes the button, so the 15 points around the icon and label take
    // clicks as well.
    return hstack(8, preferredDeviceOrderButtonFace())
        .paddingUniform(15)
        .stretch(QXMarkupAxis::x)
        .button([](const auto& view) { windowOf(view)->openPreferredOrder(); })
        .axTitle("Preferred Device Order")
        .attribute("qxToolTip", Value("Set the order of devices used for the system input and output"));
}

} // namespace

std::vector<QXMarkupNode> deviceSectionHeaderContent()
{
    QXMarkupSymbolOptions chevronLook {.size = 12};
    chevronLook.weightIndex = QXMarkupFont::nearestWeight(platform::graphics::kFontWeightBold);
    // One right-pointing symbol serves both states. The expanded value drives the turn: 0 leaves
    // it as drawn, 1 turns it by the full 90 degrees. The damping below 1 lets the turn overshoot
    // a little before it settles.
    QXMarkupNode chevron = QXMarkupNode::symbol("chevron.right", chevronLook)
                               .attribute("qxRotationDegrees", markupCGFloat(90))
                               .attribute("qxRotationValueDriven", true)
                               .valueKey(Value("expanded"))
                               .attribute("qxAnimationResponse", markupCGFloat(0.3))
                               .attribute("qxAnimationDamping", markupCGFloat(0.6))
                               .size(18, 20);
    QXMarkupNode title = styled(QXMarkupLabel::label("").valueKey(Value("title")), 13, platform::graphics::kFontWeightBold,
        QXMarkupVAlign::Centre, kTruncateTail)
                             .size(std::nullopt, 20)
                             .grow(1);
    return {chevron, title};
}

std::vector<QXMarkupNode> preferredDeviceOrderButtonFace()
{
    QXMarkupSymbolOptions arrowsLook {.color = QXMarkupColor::catalog("content"), .size = 14};
    arrowsLook.weightIndex = QXMarkupFont::nearestWeight(platform::graphics::kFontWeightSemibold);
    QXMarkupNode arrows = QXMarkupNode::symbol("arrow.up.arrow.down", arrowsLook).stretch(QXMarkupAxis::both).flexOffset(1, 0);
    // A radius far above half of the 24-point box, which is 12, rounds the fill into a full circle
    // and keeps doing so if the icon's size changes.
    const QXMarkupPainter circle = QXMarkupPainter().fillColor(QXMarkupColor::catalog("rowControlFill", 50)).cornerRadius(1000);
    QXMarkupNode icon = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return std::vector<QXMarkupNode> {arrows}; })
                            .size(24, 24)
                            .attribute("qxBackPainter", QXMarkupPainter::make(circle.attributes));
    QXMarkupNode label = styled(QXMarkupLabel::label("Preferred Device Order"), 13, platform::graphics::kFontWeightRegular,
        QXMarkupVAlign::Centre, kTruncateTail)
                             .size(160, 20);
    // The trailing spacer takes the width left over beside the fixed 160-point label, so the icon
    // and label stay at the left edge.
    return {hiddenFromAccessibility(icon), label, QXMarkupNode::spacer()};
}

std::vector<QXMarkupNode> bluetoothPermissionNotice()
{
    QXMarkupNode glyph = TNQXImageMarkup::makeAssetImageMarkup("device.bluetooth", QXMarkupColor::catalog("content"),
        *platform::foundation::Bundle::mainBundle())
                             .size(20, 16);
    // This text is a constant of the section model, whereas the AirPlay notice reads its text from
    // a key on the row's model.
    QXMarkupNode text = styled(QXMarkupLabel::label(TNQXDeviceSectionModel::kBluetoothPermissionText), 11, platform::graphics::kFontWeightRegular,
        QXMarkupVAlign::Top, kWrapByWords)
                            .grow(1);
    return {hiddenFromAccessibility(glyph), QXWidgetMarkup::wrappingLabel(text, true)};
}

std::vector<QXMarkupNode> airplayPermissionNotice()
{
    QXMarkupSymbolOptions look {.size = 13};
    QXMarkupNode glyph = QXMarkupNode::symbol("airplay.audio", look)
                             .attribute("qxFont", QXMarkupFont {18, platform::graphics::kFontWeightHeavy}.infoValue())
                             .attribute("qxFontLocked", Value())
                             .size(20, 20);
    QXMarkupNode text = styled(QXMarkupLabel::label("").valueKey(Value("airplayPermissionText")), 11, platform::graphics::kFontWeightRegular,
        QXMarkupVAlign::Top, kWrapByWords)
                            .grow(1);
    return {hiddenFromAccessibility(glyph), QXWidgetMarkup::wrappingLabel(text, true)};
}

std::vector<QXMarkupNode> makeDevicesSidebarRowMarkup()
{
    // Comes before the rows are built, because they name their view classes as strings.
    TNQXRegisterDevicesSidebarViews();
    return {headerRow(), deviceRow(), permissionsRow()};
}

QXMarkupNode makeDevicesSidebarMarkup()
{
    TNQXRegisterMaterialContainerView();
    // Only the list grows, so it takes all the spare height and the divider and order button stay
    // at the bottom of the column.
    std::vector<QXMarkupNode> nodes = QXMarkupNode::alignEach({deviceList(), divider(), preferredOrderButton()}, "x", -1);
    // The sheet's nodes join the column after alignEach has run, so they do not get its alignment.
    // They have to be added before the vector is moved into the vstack below.
    for (QXMarkupNode& sheet : QXMarkupNode::sheet("priorityDeviceSheetPresented", std::string("Preferred Device Order"), [] {
             // The sheet evaluates against the order model, which hangs below the window model.
             return QXMarkupNode::faceModelKeyPath("priorityDeviceModel", [] { return std::vector<QXMarkupNode> {makePriorityDeviceSheetMarkup()}; });
         }))
        nodes.push_back(std::move(sheet));
    QXMarkupNode column = vstack(0, std::move(nodes)).stretch(QXMarkupAxis::both);
    QXMarkupNode body = QXMarkupNode::view();
    body.children = {column};
    body = body.stretch(QXMarkupAxis::both);
    // Put together by hand from empty attributes because it needs a custom view class, which is
    // registered at the top of this function.
    QXMarkupNode material;
    material.attributes = QXMarkupNode::infoAttributes({});
    material.attributes.set(Value("nsClass"), Value(QXClass("TNQXMaterialContainerView")));
    material.generatedNameStem = "materialBackground";
    material.children = {body};
    // Stretched only vertically: the column fills the height it is given, and its width is left to
    // the caller.
    return QXMarkupNodeMaterial(material, "thick", "behindWindow", "followsWindow").padding(0, kTitleBarInset, 0, 0, 0, 0).stretch(QXMarkupAxis::y);
}

void toggleSidebarSection(TNQXDeviceRowModel& row)
{
    // Stores the new state for the section's kind, refreshes the header and runs the display loop.
    row.toggleSectionExpanded();
}

void selectSidebarDevice(TNQXDevicesWindowModel& window, const TNQXDeviceRowModel& row)
{
    // The window model is given the device's reference string and not the device itself. A row
    // whose device() is null passes an empty string, so the call is made either way.
    auto device = row.device();
    window.setSelectedDeviceID(device ? device->reference().string() : std::string());
}

void openPermissionsFromSidebar(TNQXDevicesWindowModel& window)
{
    window.openPermissions();
}
