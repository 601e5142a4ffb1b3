// FarunitHostWindow: the guest window that carries one unit's editor in the host process, the values that tie any
// window of the host to a unit, and the process-wide hooks that keep the host in the background and tie the windows
// a plug-in opens to its editor.
#pragma once

#include "FarunitHostProcessor.h"
#include "VLAURemoteGuestWindow.h"
#include "VLAUWireTypes.h"

#include "platform/AppKit/Responder.h"
#include "platform/AppKit/ViewController.h"

#include <memory>
#include <optional>
#include <string>

// Main thread.
class FarunitHostWindow : public VLAURemoteGuestWindow {
public:
    // Whatever style is asked for, the window has the full-size content view style alone.
    FarunitHostWindow(Key key, CGRect contentRect, platform::appkit::WindowStyleMask style = 0);
    ~FarunitHostWindow() override;

    // A window around `controller`, its content view the controller's view, as large as that view.
    static std::shared_ptr<FarunitHostWindow> windowWithContentViewController(
        std::shared_ptr<platform::appkit::ViewController> controller);
    const std::shared_ptr<platform::appkit::ViewController>& contentViewController() const { return m_contentViewController; }
    void setContentViewController(std::shared_ptr<platform::appkit::ViewController> controller);

    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return true; }
    bool isVisible() const override { return true; }
    CGRect constrainFrameRect(CGRect frame, const std::shared_ptr<platform::appkit::Screen>& screen) const override;
    void setLevel(platform::appkit::WindowLevel level) override;
    void orderWindow(platform::appkit::WindowOrderingMode mode, uint32_t relativeTo) override;
    void orderOut() override;
    CGFloat backingScaleFactor() const override;
    void sendEvent(const platform::appkit::Event& event) override;
    void close() override;

    // The editing and closing commands, handed back to the application.
    void cut();
    void copy();
    void paste();
    void selectAll();
    void performClose();
    void cancelOperation();

    void orderOutProcessorWindows();
    void releaseContent();

    bool handsBackScrollWheel() const { return m_handsBackScrollWheel; }
    void setHandsBackScrollWheel(bool hands) { m_handsBackScrollWheel = hands; }
    std::optional<double> forcedBackingScaleFactor() const { return m_forcedBackingScaleFactor; }
    void setForcedBackingScaleFactor(std::optional<double> factor) { m_forcedBackingScaleFactor = factor; }

protected:
    // Sends an event the editor did not take back to the application, through the window's marshal.
    virtual void handBackEvent(const platform::appkit::Event& event);

private:
    void handBackCurrentEvent();

    bool m_handsBackScrollWheel = false;
    std::optional<double> m_forcedBackingScaleFactor;
    std::shared_ptr<platform::appkit::ViewController> m_contentViewController;
};

// What every window of the host may carry. Two absent processors count as the same.
std::shared_ptr<FarunitHostProcessor> FarunitHostWindowProcessor(const platform::appkit::Window& window);
void FarunitHostWindowSetProcessor(platform::appkit::Window& window, std::shared_ptr<FarunitHostProcessor> processor);
std::shared_ptr<VLAURegistration> FarunitHostWindowRegistration(const platform::appkit::Window& window);
void FarunitHostWindowSetRegistration(platform::appkit::Window& window, std::shared_ptr<VLAURegistration> registration);
// The window's first responder at the last Escape key-up.
std::shared_ptr<platform::appkit::Responder> FarunitHostWindowEscapeResponder(const platform::appkit::Window& window);
void FarunitHostWindowSetEscapeResponder(platform::appkit::Window& window,
    const std::shared_ptr<platform::appkit::Responder>& responder);
// The window's content view controller when the window is a host window, else none.
std::shared_ptr<platform::appkit::ViewController> FarunitHostWindowViewController(const platform::appkit::Window& window);

// Once per process: every window's event delivery goes through the host's send-event step, and the sheet-dimming
// hook is installed. Then the application reports itself active, refuses the regular activation policy, and finds
// windows under a point by their own frames. Whether the send-event step is installed.
void FarunitHostInstallHostWindowHooks();
bool FarunitHostWindowHooksInstalled();
// The window number under a screen point: the first of this application's windows, front to back, that takes the
// mouse and whose frame holds the point, else the platform's answer.
uint32_t FarunitHostWindowNumberAtPoint(CGPoint point, uint32_t below);

// Gives the process the display name the system shows for it; false without effect for an empty name or when the
// private launch-services members cannot be found.
bool FarunitHostSetApplicationDisplayName(const std::string& name);
