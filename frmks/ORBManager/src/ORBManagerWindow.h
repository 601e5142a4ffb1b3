// ORBManagerWindow: the driver manager's window: for each flow a first page offering the action, a spinner while it
// runs, a confirming second page or an alert, the close rule that keeps a required repair or update from being
// skipped, and the bridge calls that give each page the application's name, icon and the applications in the way.
#pragma once

// Flows reuse the one window; each one starts from a clean close rule (no
// quitting, "Update"). While an action runs neither the buttons nor the
// close control do anything. The flow's completion hears `completed` when
// its action succeeded and `closed` whenever the window closes. Pages and the
// bridge script come from the library's own bundle. Main thread.

#include "MWWebWindow.h"
#include "ORBManager.h"
#include "platform/AppKit/Button.h"
#include "platform/AppKit/ProgressIndicator.h"
#include "platform/Foundation/Bundle.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ORBManagerWindow : public MWWebWindow, public MWWebWindowDelegate {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using Completion = ORBManager::WindowCompletion;

    static std::shared_ptr<ORBManagerWindow> create();
    explicit ORBManagerWindow(PassKey) { }

    // The library's resources: pages under "ORBWindows/" and the bridge script; a tool or test may point elsewhere.
    static std::shared_ptr<const platform::foundation::Bundle> frameworkBundle();
    static void setFrameworkBundlePath(std::optional<std::filesystem::path> root);

    void displayWindowForORBUninstall(bool forceVADCheck, Completion completion);
    void displayWindowForORBReinstall(Completion completion);
    void displayWindowForORBRepair(Completion completion);
    void displayWindowForORBUpdate(Completion completion);
    void displayWindowForORBBackgroundRepair(Completion completion);

    void doUninstallWithForceVADCheck(bool forceVADCheck);
    void doReinstall();
    void doRepair();
    void doUpdate();
    void checkBackgroundStatus();
    void setUIState(const std::string& relativeURL, const std::optional<std::string>& leftButtonTitle,
        const std::optional<std::string>& rightButtonTitle);
    void indeterminateActionWillBegin();
    void indeterminateActionDidEnd();
    void handleErrorWithAction(const std::string& actionWord, const KSInstallerError& error);
    void loadRelativeURL(const std::string& relativeURL);
    void injectJS();
    void stageConflictedApps();
    void leftButtonClicked();
    void rightButtonClicked();
    // For other callers: the completion hears the two values, when one is set.
    void triggerStateUpdateWithState(ORBManagerState state, const ORBError& error);
    // The close rule, which the close control and the left button on page 1 ask.
    bool windowShouldClose();

    const std::shared_ptr<platform::appkit::View>& webContext() const { return m_webContext; }
    const std::shared_ptr<platform::appkit::View>& nativeContext() const { return m_nativeContext; }
    const std::shared_ptr<platform::appkit::Button>& leftButton() const { return m_leftButton; }
    const std::shared_ptr<platform::appkit::Button>& rightButton() const { return m_rightButton; }
    const std::shared_ptr<platform::appkit::ProgressIndicator>& progressSpinner() const { return m_progressSpinner; }
    bool quitOnClose() const { return m_quitOnClose; }
    void setQuitOnClose(bool quit) { m_quitOnClose = quit; }
    const std::string& actionString() const { return m_actionString; }
    void setActionString(std::string word) { m_actionString = std::move(word); }
    bool windowCanClose() const { return m_windowCanClose; }
    // File URLs of other applications that use the driver, for the page.
    const std::vector<std::string>& conflictedApps() const { return m_conflictedApps; }
    void setConflictedApps(std::vector<std::string> urls) { m_conflictedApps = std::move(urls); }
    bool hasCompletion() const { return static_cast<bool>(m_completion); }

    // The process name, read once.
    static const std::string& applicationName();

    static std::string windowNibName() { return "ORBManagerWindow"; }

    void webWindowDidLoadContent(MWWebWindow&) override;
    void webWindowDidReceiveError(MWWebWindow&, const platform::Error& error) override;
    bool webWindowDidLinkActivate(MWWebWindow&, const std::string& url) override;
    void webWindowWillClose(MWWebWindow&) override;

protected:
    void loadWindowContent(platform::appkit::Window& window) override;
    CGSize contentSize() const override { return CGSizeMake(640, 520); }
    std::string windowControllerTypeName() const override { return "ORBManagerWindow"; }
    void windowDidLoad() override;
    void attachWebView(const std::shared_ptr<platform::appkit::View>& webView) override;

private:
    // Every flow's start: the window made, its title, the clean close rule, the completion, page 1.
    void beginFlow(const std::string& titleSuffix, Completion completion, std::function<void()> rightButtonAction);
    void runAction(const std::string& actionWord, const std::string& secondPage, const std::string& secondRight,
        bool clearsQuitOnClose, const std::function<void(ORBManager::ErrorCompletion)>& operation, bool removesRegistry);
    std::shared_ptr<ORBManagerWindow> self() { return std::static_pointer_cast<ORBManagerWindow>(shared_from_this()); }

    std::shared_ptr<platform::appkit::View> m_webContext;
    std::shared_ptr<platform::appkit::View> m_nativeContext;
    std::shared_ptr<platform::appkit::Button> m_leftButton;
    std::shared_ptr<platform::appkit::Button> m_rightButton;
    std::shared_ptr<platform::appkit::ProgressIndicator> m_progressSpinner;
    std::function<void()> m_rightButtonAction;
    Completion m_completion;
    bool m_quitOnClose = false;
    std::string m_actionString = "Update";
    bool m_windowCanClose = false;
    std::vector<std::string> m_conflictedApps;
};

// The base64 PNG of the file icon of the application at `url` (a file URL) drawn at width × height pixels; none
// when the application or its icon is missing.
std::optional<std::string> ORBBase64IconPNG(const std::string& url, int width, int height);
