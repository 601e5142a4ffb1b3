// VLAURemoteRendezvousHostWindow: the panel that stands in for a window a guest opened beside its main one, turning
// the user's close, move and resize into requests to the guest; VLAURemoteViewWindowAssociation, a host window's
// state as a coded record.
#pragma once

#include "VLAURemoteViewCoding.h"

#include "platform/AppKit/RemoteAccessibility.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/Foundation/Data.h"
#include "platform/Observation/NotificationCenter.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Main thread. The window shows no content of its own: a remote view inside
// it shows the guest's window. It reports only changes of its moving state
// (a window-server move or a live resize, either or both), never a repeat.
class VLAURemoteRendezvousHostWindow : public platform::appkit::Panel {
public:
    VLAURemoteRendezvousHostWindow(Key key, CGRect contentRect, platform::appkit::WindowStyleMask style);
    ~VLAURemoteRendezvousHostWindow() override;

    std::string className() const override { return "VLAURemoteRendezvousHostWindow"; }
    // Key exactly when keyness is 1; never main.
    bool canBecomeKeyWindow() const override { return m_keyness == 1; }
    bool canBecomeMainWindow() const override { return false; }

    int64_t keyness() const { return m_keyness; }
    void setKeyness(int64_t keyness) { m_keyness = keyness; }
    std::shared_ptr<platform::appkit::Window> ownerWindow() const { return m_ownerWindow.lock(); }
    void setOwnerWindow(const std::shared_ptr<platform::appkit::Window>& owner) { m_ownerWindow = owner; }
    bool activatesApp() const { return m_activatesApp; }
    void setActivatesApp(bool activates) { m_activatesApp = activates; }
    const std::optional<platform::appkit::RemoteAccessibilityElement>& defaultButtonElement() const
    {
        return m_defaultButtonElement;
    }
    void setDefaultButtonElement(std::optional<platform::appkit::RemoteAccessibilityElement> element)
    {
        m_defaultButtonElement = std::move(element);
    }
    bool guestClosable() const { return m_guestClosable; }
    void setGuestClosable(bool closable) { m_guestClosable = closable; }
    void setCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }
    bool cornerMaskDefinesShape() const { return m_cornerMaskDefinesShape; }
    void setCornerMaskDefinesShape(bool defines) { m_cornerMaskDefinesShape = defines; }
    bool moving() const { return m_serverMoving || m_liveResizing; }
    void setMoveHandler(std::function<void(bool moving)> handler) { m_moveHandler = std::move(handler); }
    void setResizeHandler(std::function<CGSize(CGSize proposed)> handler) { m_resizeHandler = std::move(handler); }

    // The parent window, else the sheet parent, else the owner window.
    std::shared_ptr<platform::appkit::Window> vlauOwner() const;
    // It activates the application only when its owner would, or when it is the modal kind's own.
    bool isNonactivatingPanel() const;
    bool cornerMaskShouldDefineShadow() const { return m_cornerMaskDefinesShape; }

    // The window server's start and end of a move by the user.
    void startWindowMove();
    void endWindowMove();
    // The delegate's answer to a size the user drags to: the guest's, through the resize handler.
    CGSize windowWillResizeToSize(CGSize proposed) const;
    // The guest's default button when it has one.
    std::optional<platform::appkit::RemoteAccessibilityElement> accessibilityDefaultButton() const
    {
        return m_defaultButtonElement;
    }
    // With a closable guest window and a close handler, only asks the guest; else closes.
    void performClose();
    // The Close item is enabled only when closing asks a guest that can close.
    bool validateUserInterfaceItem(const std::string& action) const;

private:
    void liveResizeDidChange(bool resizing);
    void report(bool wasMoving);

    int64_t m_keyness = 0;
    std::weak_ptr<platform::appkit::Window> m_ownerWindow;
    bool m_activatesApp = false;
    std::optional<platform::appkit::RemoteAccessibilityElement> m_defaultButtonElement;
    bool m_guestClosable = false;
    std::function<void()> m_closeHandler;
    bool m_cornerMaskDefinesShape = false;
    bool m_serverMoving = false;
    bool m_liveResizing = false;
    std::function<void(bool)> m_moveHandler;
    std::function<CGSize(CGSize)> m_resizeHandler;
    std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>> m_observers;
};

// Whether a window is a panel that does not activate the application.
bool VLAURemoteViewWindowIsNonactivatingPanel(const platform::appkit::Window& window);

// A host window's state. Decoding reads each object as its class only; a
// missing key gives zero, NO or nil (zero insets).
struct VLAURemoteViewWindowAssociation {
    static constexpr const char* className = "VLAURemoteViewWindowAssociation";

    uint32_t windowNumber = 0;
    uint32_t windowID = 0;
    CGRect frameInScreenCoordinates {};
    double backingScaleFactor = 0;
    bool isKey = false;
    bool isMain = false;
    bool isContentView = false;
    bool isActiveApp = false;
    std::optional<platform::foundation::Data> effectiveAppearanceData;
    std::optional<platform::graphics::Color> backgroundColor;
    VLAUEdgeInsets safeAreaInsets {};

    platform::foundation::Value encode() const;
    [[nodiscard]] static platform::Result<VLAURemoteViewWindowAssociation> decode(
        const platform::foundation::Value& value);
    bool operator==(const VLAURemoteViewWindowAssociation&) const = default;
};
