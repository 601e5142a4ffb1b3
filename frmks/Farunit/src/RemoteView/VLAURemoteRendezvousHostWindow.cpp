// VLAURemoteRendezvousHostWindow: the host's panel for a guest's child window; the window association's coding.
#include "VLAURemoteRendezvousHostWindow.h"

#include <cstring>
#include <limits>

using platform::appkit::Window;
using platform::foundation::Dictionary;
using platform::foundation::Value;

VLAURemoteRendezvousHostWindow::VLAURemoteRendezvousHostWindow(Key key, CGRect contentRect,
    platform::appkit::WindowStyleMask style)
    : Panel(key, contentRect, style)
{
    auto& centre = platform::observation::NotificationCenter::defaultCenter();
    // Heard at once, on the main thread that resizes: a move handler learns of it before the resize goes on.
    m_observers.push_back(centre.addObserver(platform::appkit::kWindowWillStartLiveResizeNotification, this, nullptr,
        [this](const auto&) { liveResizeDidChange(true); }));
    m_observers.push_back(centre.addObserver(platform::appkit::kWindowDidEndLiveResizeNotification, this, nullptr,
        [this](const auto&) { liveResizeDidChange(false); }));
}

VLAURemoteRendezvousHostWindow::~VLAURemoteRendezvousHostWindow() = default;

std::shared_ptr<Window> VLAURemoteRendezvousHostWindow::vlauOwner() const
{
    if (auto parent = parentWindow())
        return parent;
    if (auto sheetParent = this->sheetParent())
        return sheetParent;
    return ownerWindow();
}

bool VLAURemoteRendezvousHostWindow::isNonactivatingPanel() const
{
    if (m_activatesApp)
        return false;
    auto owner = vlauOwner();
    return owner && owner.get() != this && VLAURemoteViewWindowIsNonactivatingPanel(*owner);
}

bool VLAURemoteViewWindowIsNonactivatingPanel(const Window& window)
{
    if (auto* host = dynamic_cast<const VLAURemoteRendezvousHostWindow*>(&window))
        return host->isNonactivatingPanel();
    return dynamic_cast<const platform::appkit::Panel*>(&window)
        && (window.styleMask() & platform::appkit::kWindowStyleMaskNonactivatingPanel);
}

void VLAURemoteRendezvousHostWindow::report(bool wasMoving)
{
    if (m_moveHandler && wasMoving != moving())
        m_moveHandler(moving());
}

void VLAURemoteRendezvousHostWindow::startWindowMove()
{
    const bool wasMoving = moving();
    m_serverMoving = true;
    report(wasMoving);
}

void VLAURemoteRendezvousHostWindow::endWindowMove()
{
    const bool wasMoving = moving();
    m_serverMoving = false;
    report(wasMoving);
}

void VLAURemoteRendezvousHostWindow::liveResizeDidChange(bool resizing)
{
    const bool wasMoving = moving();
    m_liveResizing = resizing;
    report(wasMoving);
}

CGSize VLAURemoteRendezvousHostWindow::windowWillResizeToSize(CGSize proposed) const
{
    return m_resizeHandler ? m_resizeHandler(proposed) : proposed;
}

void VLAURemoteRendezvousHostWindow::performClose()
{
    // The window stays until the guest ends the rendezvous.
    if (m_guestClosable && m_closeHandler) {
        m_closeHandler();
        return;
    }
    close();
}

bool VLAURemoteRendezvousHostWindow::validateUserInterfaceItem(const std::string& action) const
{
    if (action == "performClose:")
        return m_guestClosable && m_closeHandler;
    return true;
}

namespace {

platform::Result<uint32_t> readWord(const Dictionary& object, std::string_view key)
{
    auto read = VLAURemoteViewReadInteger(object, key);
    if (!read)
        return read.error();
    if (*read < 0 || *read > int64_t(std::numeric_limits<uint32_t>::max()))
        return VLAURemoteViewDecodingError(std::string(key) + " beyond 32 bits");
    return uint32_t(*read);
}

} // namespace

Value VLAURemoteViewWindowAssociation::encode() const
{
    Dictionary object = VLAURemoteViewObject(className);
    object.set("windowNumber", Value(int64_t(windowNumber)));
    object.set("windowID", Value(int64_t(windowID)));
    object.set("frame", VLAURemoteViewEncodeRect(frameInScreenCoordinates));
    object.set("scale", Value(backingScaleFactor));
    object.set("isKey", Value(isKey));
    object.set("isMain", Value(isMain));
    object.set("isContentView", Value(isContentView));
    object.set("isActiveApp", Value(isActiveApp));
    if (effectiveAppearanceData)
        object.set("appearance", Value(*effectiveAppearanceData));
    if (backgroundColor)
        object.set("backgroundColor", VLAURemoteViewEncodeColor(*backgroundColor));
    object.set("safeAreaInsets", VLAURemoteViewEncodeInsetsValue(safeAreaInsets));
    return Value(std::move(object));
}

platform::Result<VLAURemoteViewWindowAssociation> VLAURemoteViewWindowAssociation::decode(const Value& value)
{
    if (VLAURemoteViewObjectClass(value) != className)
        return VLAURemoteViewDecodingError(std::string("object for ") + className);
    const Dictionary& object = *value.dictionary();
    VLAURemoteViewWindowAssociation association;
    auto number = readWord(object, "windowNumber");
    if (!number)
        return number.error();
    association.windowNumber = *number;
    auto identifier = readWord(object, "windowID");
    if (!identifier)
        return identifier.error();
    association.windowID = *identifier;
    if (const Value* frame = object.find("frame")) {
        auto rect = VLAURemoteViewDecodeRect(*frame);
        if (!rect)
            return VLAURemoteViewDecodingError("frame");
        association.frameInScreenCoordinates = *rect;
    }
    VLAURemoteViewFieldReader reader(object);
    reader.real("scale", association.backingScaleFactor);
    reader.flag("isKey", association.isKey);
    reader.flag("isMain", association.isMain);
    reader.flag("isContentView", association.isContentView);
    reader.flag("isActiveApp", association.isActiveApp);
    if (reader.error())
        return *reader.error();
    auto appearance = VLAURemoteViewReadObject(object, "appearance", {"NSData"});
    if (!appearance)
        return appearance.error();
    if (const auto* data = appearance->data())
        association.effectiveAppearanceData = *data;
    auto colour = VLAURemoteViewReadObject(object, "backgroundColor", {"NSColor"});
    if (!colour)
        return colour.error();
    if (!colour->isNull()) {
        association.backgroundColor = VLAURemoteViewDecodeColor(*colour);
        if (!association.backgroundColor)
            return VLAURemoteViewDecodingError("backgroundColor");
    }
    if (const Value* insets = object.find("safeAreaInsets")) {
        auto decoded = VLAURemoteViewDecodeInsetsValue(*insets);
        if (!decoded)
            return VLAURemoteViewDecodingError("safeAreaInsets");
        association.safeAreaInsets = *decoded;
    }
    return association;
}
