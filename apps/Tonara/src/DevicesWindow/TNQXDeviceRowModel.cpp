// TNQXDeviceRowModel: what a sidebar line answers of its section or device, its height, and its actions.
#include "TNQXDeviceRowModel.h"

#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "QXSelection.h"
#include "RLYDeviceConnectionState.h"
#include "TNQXDeviceSectionModel.h"
#include "TNQXDevicesWindowModel.h"
#include "TNVoiceOver.h"
#include "platform/CoreGraphics/DrawingContext.h"

using platform::graphics::Image;

namespace {

// On a 20 × 16 icon the strike runs from (3, 3) to (17, 13).
constexpr double kStrikeInset = 3;
constexpr int kStateEchoPriority = 50;
constexpr double kAnnouncementDelay = 0.1;

} // namespace

std::shared_ptr<TNQXDeviceRowModel> TNQXDeviceRowModel::create(Kind kind)
{
    // make_shared needs a public constructor; the private PassKey still keeps others from calling
    // it, so rows come from the factories and are owned by a shared_ptr, as shared_from_this()
    // requires.
    return std::make_shared<TNQXDeviceRowModel>(PassKey(), kind);
}

std::shared_ptr<TNQXDeviceRowModel> TNQXDeviceRowModel::createWithDevice(const std::shared_ptr<HDXDevice>& device)
{
    auto row = create();
    row->setDevice(device);
    row->syncFrom(device);
    return row;
}

TNQXDeviceRowModel::TNQXDeviceRowModel(PassKey, Kind kind)
    : m_kind(kind)
{
    registerKeys();
}

// Runs inside the constructor, where shared_from_this() does not work yet, so the getters and
// setters capture a bare this. They read through the accessors at each call and store no copy of a
// value.
void TNQXDeviceRowModel::registerKeys()
{
    using platform::observation::AnyValue;
    setRegisteringClass("TNQXDeviceRowModel");
    // The sidebar's row template reads these; its own setters announce the two it writes.
    const auto key = [this](const char* name, std::function<AnyValue()> getter, std::function<bool(const AnyValue&)> setter = nullptr) {
        registerKey(name, std::move(getter), std::move(setter), false);
    };
    // Adapts a bool setter to the registry's form. A value of another type is refused with false
    // and applies nothing, so a string written to "hovered" leaves it as it was.
    const auto flag = [](std::function<void(bool)> apply) {
        return [apply = std::move(apply)](const AnyValue& value) {
            const bool* truth = value.get<bool>();
            if (truth)
                apply(*truth);
            return truth != nullptr;
        };
    };
    key("isHeaderRow", [this] { return AnyValue(isHeaderRow()); });
    key("isDeviceRow", [this] { return AnyValue(isDeviceRow()); });
    key("isPermissionsRow", [this] { return AnyValue(isPermissionsRow()); });
    key("title", [this] { return AnyValue(title()); });
    key("expanded", [this] { return AnyValue(expanded()); });
    key("showsAirplayToggle", [this] { return AnyValue(showsAirplayToggle()); });
    key("airplayVisibilityTitle", [this] { return AnyValue(airplayVisibilityTitle()); });
    key("name", [this] { return AnyValue(name()); });
    key("iconImage", [this] { return AnyValue(iconImage()); });
    key("deviceConnecting", [this] { return AnyValue(deviceConnecting()); });
    key("hidden", [this] { return AnyValue(hidden()); });
    // Writing false is accepted and reported as true, yet setSelected() ignores it.
    key("selected", [this] { return AnyValue(selected()); }, flag([this](bool on) { setSelected(on); }));
    key("hovered", [this] { return AnyValue(hovered()); }, flag([this](bool on) { setHovered(on); }));
    key("bluetoothPermissionMissing", [this] { return AnyValue(bluetoothPermissionMissing()); });
    key("airplayPermissionMissing", [this] { return AnyValue(airplayPermissionMissing()); });
    key("airplayPermissionText", [this] { return AnyValue(airplayPermissionText()); });
}

void TNQXDeviceRowModel::setHovered(bool hovered)
{
    // Setting the value it already has skips the display loop, so repeated hover reports do not
    // force a pass each.
    if (m_hovered.set(hovered, *this))
        QXModelBase::runDisplayLoop();
}

std::string TNQXDeviceRowModel::title() const
{
    auto owner = section();
    return owner ? owner->title() : std::string();
}

bool TNQXDeviceRowModel::expanded() const
{
    auto owner = section();
    return owner && owner->expanded();
}

bool TNQXDeviceRowModel::showsAirplayToggle() const
{
    auto owner = section();
    // The kind is checked too, because the device rows of the AirPlay section can answer to the
    // same section.
    return isHeaderRow() && owner && owner->kind() == TNQXDeviceSectionModel::Kind::airplay;
}

std::string TNQXDeviceRowModel::airplayVisibilityTitle() const
{
    auto owner = section();
    return owner ? owner->airplayVisibilityTitle() : std::string();
}

std::string TNQXDeviceRowModel::airplayPermissionText() const
{
    auto owner = section();
    return owner ? owner->airplayPermissionText() : std::string();
}

bool TNQXDeviceRowModel::bluetoothPermissionMissing() const
{
    auto owner = section();
    return owner && owner->bluetoothPermissionMissing();
}

bool TNQXDeviceRowModel::airplayPermissionMissing() const
{
    auto owner = section();
    return owner && owner->airplayPermissionMissing();
}

std::string TNQXDeviceRowModel::deviceID() const
{
    auto shown = device();
    return shown ? shown->reference().string() : std::string();
}

std::string TNQXDeviceRowModel::name() const
{
    auto shown = device();
    return shown ? shown->displayName() : m_syncedName;
}

bool TNQXDeviceRowModel::hidden() const
{
    auto shown = device();
    return shown && hiddenFromUI(*shown);
}

bool TNQXDeviceRowModel::deviceConnecting() const
{
    auto shown = device();
    return shown && connectionState(*shown) == RLYDeviceConnectionState::connecting;
}

std::string TNQXDeviceRowModel::hideActionTitle() const
{
    // Names what the action will do, not the present state: a hidden device gives "Unhide Device".
    return hidden() ? "Unhide Device" : "Hide Device";
}

void TNQXDeviceRowModel::setSelected(bool selected)
{
    // The row stores no selected flag; the list's selection holds it. A row loses its selection
    // when another is chosen, so there is nothing to do for false.
    if (!selected)
        return;
    if (auto listSelection = selection())
        listSelection->selectOnlyUID(uid());
}

std::vector<std::string> TNQXDeviceRowModel::styles() const
{
    if (selected())
        return {"selected"};
    return {};
}

// The device, name and icon are all in place before modelChanged(), so whoever reacts to it reads
// one consistent state. A null device clears all three.
void TNQXDeviceRowModel::syncFrom(const std::shared_ptr<HDXDevice>& device)
{
    setDevice(device);
    // Copied because the device is held weakly: name() falls back on this once the device is gone.
    m_syncedName = device ? device->displayName() : std::string();
    m_iconImage = device ? deviceRowIcon(*device) : std::nullopt;
    modelChanged();
}

void TNQXDeviceRowModel::toggleSectionExpanded()
{
    if (auto owner = section())
        owner->toggleExpanded();
}

void TNQXDeviceRowModel::toggleHidden()
{
    // The row changes nothing itself. It hands itself to the window model, which carries out the
    // hiding.
    auto window = std::dynamic_pointer_cast<TNQXDevicesWindowModel>(superModel());
    (window ? window : TNQXDevicesWindowModel::shared())->toggleHidden(*this);
}

// A device row is 24 points high; a header 22, or 32 with the gap above it. The permissions body
// is the one kind that depends on the width, and a width of 0, as qxListItemHeight() passes, makes
// its section use a default text width.
CGFloat TNQXDeviceRowModel::qxListItemHeightForWidth(CGFloat width) const
{
    switch (m_kind) {
    case Kind::device:
        return kDeviceRowHeight;
    case Kind::header:
        return kHeaderHeight + (hasLeadingGap() ? kSectionGap : 0);
    case Kind::permissions:
        if (auto owner = section())
            return owner->permissionsBodyHeight(width);
        return 0;
    }
    // Not reached for the three named kinds, which all return above.
    return kDeviceRowHeight;
}

std::shared_ptr<QXModelBase> TNQXDeviceRowModel::qxListDiscloseWithExpand(bool expand)
{
    // Asking for the state the section already has does nothing, so VoiceOver does not hear it
    // twice. With the section gone expanded() is false, and a request to expand is stopped by the
    // next check instead.
    if (isHeaderRow() && expanded() != expand) {
        if (auto owner = section()) {
            owner->setExpanded(expand);
            // setExpanded() does not run the display loop, unlike toggleExpanded(), so it is run
            // here, before the announcement.
            QXModelBase::runDisplayLoop();
            TNAnnounceForVoiceOver(expand ? "Expanded" : "Collapsed", kStateEchoPriority, kAnnouncementDelay);
        }
    }
    return shared_from_this();
}

std::optional<std::string> TNQXDeviceRowModel::qxTypeSelectLabel() const
{
    switch (m_kind) {
    case Kind::device:
        return name();
    case Kind::header:
        return title();
    case Kind::permissions:
        // A fixed label, since title() would repeat that of the section's header.
        return std::string("Permission Needed");
    }
    return std::nullopt;
}

Image unreachableDeviceIcon(const Image& icon)
{
    const CGSize size = icon.size();
    if (size.width <= 0 || size.height <= 0)
        return icon;
    // The icon and size are captured by value, so the drawing does not depend on the caller's
    // reference staying valid.
    auto drawn = Image::drawn(size, true, [icon, size](platform::graphics::DrawingContext& context, CGRect) {
        // The half opacity applies to the icon alone; the strike is drawn afterwards on top at
        // full strength.
        icon.draw(context, CGRectMake(0, 0, size.width, size.height), platform::graphics::CompositeOperation::SourceOver, 0.5);
        context.save();
        context.setStrokeColor(platform::graphics::Color::sRGB(0, 0, 0));
        context.setLineWidth(1);
        context.setLineCap(platform::graphics::LineCap::Round);
        context.beginPath();
        context.moveTo(CGPointMake(kStrikeInset, kStrikeInset));
        context.lineTo(CGPointMake(size.width - kStrikeInset, size.height - kStrikeInset));
        context.strokePath();
        context.restore();
        return true;
    });
    if (!drawn)
        return icon;
    Image crossed = drawn.value();
    // As a template, the image counts by its opacity alone: the black strike takes the tint the
    // icon gets, and the faded icon stays fainter than it.
    crossed.setTemplate(true);
    return crossed;
}

std::optional<Image> deviceRowIcon(const HDXDevice& device)
{
    std::optional<Image> icon = templateIcon(device, TNQXDeviceRowModel::kIconSize);
    // Reachable devices, dummies and groups keep their template icon unmarked, and have none if
    // there is no template.
    if (tnIsReachable(device) || isDummyDevice(device) || isDeviceGroup(device))
        return icon;
    // An unreachable device without a template icon still gets a picture to cross out, from its
    // named icon. If that fails too, the row has no icon.
    if (!icon) {
        if (HDXDeviceIconRef named = device.deviceIcon())
            icon = deviceIconImage(*named);
    }
    if (!icon)
        return std::nullopt;
    return unreachableDeviceIcon(*icon);
}
