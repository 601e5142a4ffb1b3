// RLYPickerWindow: the hidden window that hosts the system's route picker, and the selection of a receiver in it
// through Accessibility.
#pragma once

// The window is a non-activating panel that never becomes key or main and
// stays out of the Windows menu. Asked on the main thread it reports itself
// invisible and ignored by Accessibility; asked on any other thread, visible
// and not ignored, so the Accessibility searches (which run off the main
// thread) see it and its picker while the application's own window code
// skips it. Its state is main-thread only.
//
// Selection drives the picker as a user would: it ticks the receiver's row,
// then watches the output context, the agent's password prompt and its
// failure alert until the receiver is confirmed, refused or timed out. Every
// wait is bounded and polls on the dispatch clock; a cancelled task ends
// with CancellationError.
//
//     auto window = co_await makePickerWindow(context, false);   // loaded, browsing
//     auto routed = co_await window->selectDevice(device);

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RLYPickerSelection.h"
#include "platform/AppKit/Window.h"
#include "platform/Concurrency/Async.h"
#include "platform/Dispatch/Clock.h"
#include "platform/System/AccessibilityElements.h"
#include "platform/System/RunningApplications.h"

class AVOutputContextProtocol;
class AVOutputDeviceProtocol;
class AVRoutePickerRemoteViewControllerProtocol;
class HDXDevice;

inline constexpr const char* RLYAirPlayUIAgentBundleIdentifier = "com.apple.AirPlayUIAgent";

// The confirmation wait's own deadline, pushed while the password prompt shows.
inline constexpr double RLYDeviceConfirmationTimeout = 20;
inline constexpr double RLYPasswordPromptGrace = 2;
// However long the prompt stays, the confirmation wait ends this long after it began.
inline constexpr double RLYDeviceConfirmationCap = 120;
// deselectAllDevices: passes at most, and the pause between them.
inline constexpr int RLYDeselectAllPassLimit = 50;
inline constexpr double RLYDeselectAllPause = 0.1;

class RLYPickerWindow : public platform::appkit::Window, public RLYPickerSelection {
public:
    // The window for `context`, its picker requested. Main thread.
    static std::shared_ptr<RLYPickerWindow> make(std::shared_ptr<AVOutputContextProtocol> context);

    RLYPickerWindow(Key key, CGRect contentRect, platform::appkit::WindowStyleMask style);
    ~RLYPickerWindow() override;

    std::string className() const override { return "RLYPickerWindow"; }
    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }
    bool isVisible() const override;
    bool accessibilityIsIgnored() const override;
    void close() override;
    void setTitle(std::string title);
    bool isExcludedFromWindowsMenu() const { return m_excludedFromWindowsMenu; }

    // Called once, when the picker has been installed.
    std::function<void()> windowLoaded = [] { };
    bool hasLoaded() const { return m_hasLoaded; }
    const std::shared_ptr<AVOutputContextProtocol>& context() const { return m_context; }
    bool connectionInProgress() const { return m_connectionInProgress; }
    bool wantsBrowsing() const { return m_wantsBrowsing; }
    bool browsing() const { return m_browsing; }
    const std::shared_ptr<AVRoutePickerRemoteViewControllerProtocol>& contentViewController() const { return m_contentViewController; }
    // The picker's own view, which sizes itself to what it lists; none before the load.
    std::shared_ptr<platform::appkit::View> pickerContentView() const;
    // "<RLYPickerWindow: " + title + ">".
    std::string description() const;

    void startBrowing();
    void stopBrowing() override;

    // The titles of the picker's rows; starts browsing, waits for nothing.
    platform::concurrency::Async<std::vector<std::string>> devicesAvailableInPicker();
    platform::concurrency::Async<std::shared_ptr<AVOutputDeviceProtocol>> selectDevice(std::shared_ptr<HDXDevice> device) override;
    platform::concurrency::Async<void> deselectDevice(std::shared_ptr<HDXDevice> device);
    platform::concurrency::Async<void> deselectAllDevices();

private:
    void requestPicker();
    void install(std::shared_ptr<AVRoutePickerRemoteViewControllerProtocol> controller);
    platform::concurrency::Async<std::shared_ptr<AVOutputDeviceProtocol>> selectCandidates(std::shared_ptr<HDXDevice> device);

    std::shared_ptr<AVOutputContextProtocol> m_context;
    std::shared_ptr<AVRoutePickerRemoteViewControllerProtocol> m_contentViewController;
    bool m_hasLoaded = false;
    bool m_connectionInProgress = false;
    bool m_wantsBrowsing = false;
    bool m_browsing = false;
    bool m_excludedFromWindowsMenu = false;
};

// A shown picker window whose picker has loaded and whose browsing has been
// started, titled with a fresh UUID, at level 101, alpha 1 when visible else
// 0. Any executor. With a load limit, a picker that has not loaded by then
// gives none and its window is closed; without one it waits for the load.
platform::concurrency::Async<std::shared_ptr<RLYPickerWindow>> makePickerWindow(
    std::shared_ptr<AVOutputContextProtocol> context, bool visible,
    std::optional<platform::dispatch::Duration> loadLimit = std::nullopt);

// The picker window's element by its title, and its row titles other than the title.
platform::concurrency::Async<std::vector<std::string>> pickerRowNames(std::string windowTitle);

// Ticks the box (when unticked) and waits for the device's confirmation.
platform::concurrency::Async<void> selectDeviceInWindow(AXUIElementRef window, AXUIElementRef checkbox,
    std::shared_ptr<HDXDevice> device, std::shared_ptr<AVOutputContextProtocol> context,
    std::vector<std::shared_ptr<AVOutputDeviceProtocol>> initialDevices);
platform::concurrency::Async<void> waitForDeviceConnection(std::shared_ptr<HDXDevice> device,
    std::shared_ptr<AVOutputContextProtocol> context);
platform::concurrency::Async<AXUIElementRef> getAlertButton(std::shared_ptr<HDXDevice> device);
bool isPasswordEntryShown(const HDXDevice& device);
std::optional<platform::system::RunningApplication> runningAirPlayUIAgent();
