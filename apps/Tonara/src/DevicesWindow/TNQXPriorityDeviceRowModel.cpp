// TNQXPriorityDeviceRowModel: a row following its device for a pane, and the texts of its row.
#include "TNQXPriorityDeviceRowModel.h"

#include "HDXDevice+TNAudioChanges.h"
#include "HDXDevice+TNDeviceObservers.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "RLYDeviceConnectionState.h"

using platform::observation::AnyValue;

TNQXPriorityDeviceRowModel::TNQXPriorityDeviceRowModel()
{
    // Each getter runs when its key is read, so a value worked out from the device, such as the
    // name, is current without being stored here.
    setRegisteringClass("TNQXPriorityDeviceRowModel");
    registerKey("name", [this] { return AnyValue(name()); }, nullptr, false);
    registerKey("deviceID", [this] { return AnyValue(deviceID()); }, nullptr, false);
    // A row without an icon answers an empty value; the optional is dereferenced only when it
    // holds an image.
    registerKey("iconImage", [this] { return m_iconImage ? AnyValue(*m_iconImage) : AnyValue(); }, nullptr, false);
    registerKey("deviceConnecting", [this] { return AnyValue(deviceConnecting()); }, nullptr, false);
    registerKey("isDefault", [this] { return AnyValue(isDefault()); }, nullptr, false);
    registerKey("speakerIconVisible", [this] { return AnyValue(speakerIconVisible()); }, nullptr, false);
    registerKey("microphoneIconVisible", [this] { return AnyValue(microphoneIconVisible()); }, nullptr, false);
    registerKey("effectsIconVisible", [this] { return AnyValue(effectsIconVisible()); }, nullptr, false);
    registerKey("listPosition", [this] { return AnyValue(listPosition()); }, nullptr, false);
    registerKey("listCount", [this] { return AnyValue(listCount()); }, nullptr, false);
    registerKey("forgetVisible", [this] { return AnyValue(forgetVisible()); }, nullptr, false);
}

std::shared_ptr<TNQXPriorityDeviceRowModel> TNQXPriorityDeviceRowModel::create()
{
    return std::make_shared<TNQXPriorityDeviceRowModel>();
}

std::shared_ptr<TNQXPriorityDeviceRowModel> TNQXPriorityDeviceRowModel::createWithDevice(const std::shared_ptr<HDXDevice>& device)
{
    // The sync follows construction because it calls shared_from_this(), which needs a shared
    // pointer to own the row already.
    std::shared_ptr<TNQXPriorityDeviceRowModel> row = create();
    row->syncFrom(device, PriorityDeviceSheetPane::output);
    return row;
}

void TNQXPriorityDeviceRowModel::syncFrom(const std::shared_ptr<HDXDevice>& device, PriorityDeviceSheetPane pane)
{
    // A repeated sync with the same device keeps its subscription; only the first device or a
    // different one subscribes. The test needs the previous m_device, so that is overwritten
    // further down.
    if (device && (!m_deviceChanges || m_device.lock() != device)) {
        installObservers(device);
        // The row stores this subscription, so a strong capture would make the row own itself and
        // never be freed.
        std::weak_ptr<TNQXPriorityDeviceRowModel> weak = std::static_pointer_cast<TNQXPriorityDeviceRowModel>(shared_from_this());
        m_deviceChanges = changes(*device).sink([weak](const platform::combine::Void&) {
            if (auto self = weak.lock())
                self->modelChanged();
        });
    }
    m_device = device;
    m_pane = pane;
    bool isDefault = false;
    if (device) {
        // For sound effects the mark comes from comparing reference strings with the system's
        // current effects device, and no such device means no mark. The other panes ask the device
        // itself.
        if (pane == PriorityDeviceSheetPane::soundEffects) {
            std::shared_ptr<HDXDevice> effects = currentSystemEffects(*HDXDeviceManager::sharedDeviceManager());
            isDefault = effects && effects->reference().string() == device->reference().string();
        } else {
            isDefault = device->isDefault();
        }
    }
    m_isDefault.set(isDefault, *this);
    m_iconImage = device ? templateIcon(*device, kIconSize) : std::nullopt;
    // Announced last, when device, pane, mark and icon all belong to the same sync, so observers
    // do not read a mixture.
    modelChanged();
}

std::string TNQXPriorityDeviceRowModel::deviceID() const
{
    // Locking once into a local keeps the device alive between the test and the use.
    std::shared_ptr<HDXDevice> shown = device();
    return shown ? shown->reference().string() : std::string();
}

std::string TNQXPriorityDeviceRowModel::name() const
{
    std::shared_ptr<HDXDevice> shown = device();
    return shown ? shown->displayName() : std::string();
}

bool TNQXPriorityDeviceRowModel::deviceConnecting() const
{
    std::shared_ptr<HDXDevice> shown = device();
    return shown && connectionState(*shown) == RLYDeviceConnectionState::connecting;
}

std::string TNQXPriorityDeviceRowModel::title() const
{
    std::string made = name();
    if (deviceConnecting())
        made += ", Connecting";
    // Both numbers must be above 0. A connecting "Speakers" at 2 of 3 gives "Speakers, Connecting,
    // position 2 of 3"; at position 0 it stops after "Connecting". A single row still says
    // "position 1 of 1".
    if (listPosition() > 0 && listCount() > 0)
        made += ", position " + std::to_string(listPosition()) + " of " + std::to_string(listCount());
    return made;
}

std::string TNQXPriorityDeviceRowModel::help() const
{
    return reorderableRowHelp(listPosition(), listCount());
}

std::string TNQXPriorityDeviceRowModel::forgetToolTip() const
{
    return "Forget \u201c" + name() + "\u201d";
}

bool TNQXPriorityDeviceRowModel::forgetVisible() const
{
    std::shared_ptr<HDXDevice> shown = device();
    // A device that has gone gives false, as nothing is left to forget.
    return shown && !tnIsReachable(*shown);
}

std::optional<TNQXReorderPosition> TNQXPriorityDeviceRowModel::reorderPosition() const
{
    // Position 1 of 1 gives none, since a lone row cannot move; so does position 0 of 3, a row not
    // yet placed.
    if (listCount() > 1 && listPosition() > 0)
        return TNQXReorderPosition {listPosition(), listCount()};
    return std::nullopt;
}
