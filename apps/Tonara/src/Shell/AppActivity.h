// AppActivity: whether the application counts as active, for the key-window styles and the accent colour.
#pragma once

// A menu-bar application is often in front of the user without being the
// active application: its popover opens from the status item while another
// application stays active, and the out-of-process Audio Unit host is an
// application of its own. `appActive` says, for the whole process, whether
// the application counts as active; a window shown while the application is
// not yet active counts as key for half a second (holdActivation). The flag
// changes only when its value does, announced before it changes. Main thread.

#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "RunningApplication+TNFarunitHost.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Combine/Published.h"
#include "platform/CoreGraphics/Color.h"

namespace platform::appkit {
class EventMonitor;
class Window;
}
namespace platform::dispatch {
class WorkItem;
}

inline constexpr const char* TNKeyAppearanceHoldDidChangeNotification = "TNKeyAppearanceHoldDidChange";

class AppActivity : public std::enable_shared_from_this<AppActivity> {
public:
    // How long the application waits to look again when it is frontmost without a key window, and how long a held window counts as key.
    static constexpr double kSecondLookDelay = 0.35;
    static constexpr double kActivationHold = 0.5;

    struct Environment {
        bool runningForPreviews = false;
        // Under a test runner nothing is subscribed.
        bool runningTests = false;
    };

    // Made on first use with the process's run environment, and kept.
    static const std::shared_ptr<AppActivity>& shared();
    // An instance of its own, subscribed as the shared one is; for tests.
    static std::shared_ptr<AppActivity> make(Environment environment);

    platform::combine::Published<bool> appActive{false};

    void holdActivation(const std::shared_ptr<platform::appkit::Window>& window);
    bool isKeyOrAwaitingWindow(const std::shared_ptr<platform::appkit::Window>& window) const;
    bool computeAppActive() const;
    // The theme's accent while the application counts as active, that accent lightened by 0.15 while it does not.
    platform::graphics::Color currentAccentColor() const;
    void refresh();
    // The pending second look dropped, as a status item does before it activates the application.
    void cancelDeferredLookWork();
    // Tells each key-styled window to look again, then posts TNKeyAppearanceHoldDidChangeNotification.
    static void refreshKeyStyledWindows();

    struct PassKey {
        explicit PassKey() = default;
    };
    AppActivity(PassKey, Environment environment);

private:
    void start();
    void secondLook();
    void endActivationHold();

    const Environment m_environment;
    std::unordered_set<platform::combine::AnyCancellable> m_cancellables;
    std::shared_ptr<platform::appkit::EventMonitor> m_globalMouseMonitor;
    std::shared_ptr<platform::dispatch::WorkItem> m_deferredLookWork;
    std::weak_ptr<platform::appkit::Window> m_windowAwaitingActivation;
    std::shared_ptr<platform::dispatch::WorkItem> m_activationHoldWork;
};

// The application's windows marked as ordered front, in the application's order, without route-picker windows.
std::vector<std::shared_ptr<platform::appkit::Window>> markedWindows();
