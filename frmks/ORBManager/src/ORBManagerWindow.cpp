/*
 * Drives the one manager window through its uninstall, reinstall, repair and update flows: an HTML
 * page on top, two native buttons and a spinner below. A displayWindowFor… call goes through
 * beginFlow(), which stores the completion and the right button's action, and then setUIState(),
 * which loads the first page. A right click usually leads to runAction(), which locks the window,
 * calls ORBManager, and on success reports `completed` and shows the second page. Two flags decide
 * about closing: m_windowCanClose is false while work runs, and m_quitOnClose marks a flow the
 * application can't go on without. Callbacks hold the window weakly, so a late answer finds either
 * a live window or nothing.
 */
#include "ORBManagerWindow.h"

#include "HDXAudioPolicies.h"
#include "MWApplicationReference.h"
#include "MWErrorLog.h"
#include "MWMessage.h"
#include "MWPushButton.h"
#include "ORBInstallerSide.h"
#include "MWFrameworkBundle.h"
#include "platform/AppKit/Actions.h"
#include "platform/AppKit/Application.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/URL.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <utility>

using platform::appkit::Application;
using platform::appkit::Button;
using platform::appkit::ProgressIndicator;
using platform::appkit::View;
using platform::appkit::Window;

namespace {

constexpr const char* kFallbackSuggestion = "This action could not be completed. Please contact Vel Mora support for assistance.";
constexpr int kStyleTitledClosable = 3;
// Applications up to this count get an icon and name each; the rest are named together in one
// sentence.
constexpr size_t kConflictedAppsShown = 4;

// One bundle object per process, allocated and never deleted, so it outlives static destruction
// and the references handed out stay valid. setFrameworkBundlePath() changes this same object.
MWFrameworkBundle& resources()
{
#ifdef ORBMANAGER_BUNDLE_DIR
    static auto* kept = new MWFrameworkBundle(std::filesystem::path(ORBMANAGER_BUNDLE_DIR));
#else
    static auto* kept = new MWFrameworkBundle(std::nullopt);
#endif
    return *kept;
}

// The content a nib would hold: its buttons send their actions here, which hands them to the window.
class WindowContent final : public View, public platform::appkit::ActionResponder {
public:
    // The owner is held weakly because the owner's window holds this view; a strong pointer would
    // keep both alive for good.
    WindowContent(CGRect frame, std::weak_ptr<ORBManagerWindow> owner) : View(frame), m_owner(std::move(owner)) { }
    bool respondsToAction(std::string_view action) const override
    {
        // performAction() treats everything except the left action as a right click, so a further
        // name accepted here needs its own branch there.
        return action == "leftButtonClicked:" || action == "rightButtonClicked:";
    }
    void performAction(std::string_view action, const platform::appkit::MenuItem&) override
    {
        auto owner = m_owner.lock();
        if (!owner)
            return;
        if (action == "leftButtonClicked:")
            owner->leftButtonClicked();
        else
            owner->rightButtonClicked();
    }

private:
    std::weak_ptr<ORBManagerWindow> m_owner;
};

std::optional<std::string> recoverySuggestion(const KSInstallerError& error)
{
    // An empty suggestion counts as none, so the caller's fallback text applies and the alert
    // never has a blank body.
    if (error.recoverySuggestion && !error.recoverySuggestion->empty())
        return error.recoverySuggestion;
    return std::nullopt;
}

// Gives nullopt both when no application reference can be made for the path and when the reference
// has no display name.
std::optional<std::string> displayNameAt(const std::string& path)
{
    auto reference = MWApplicationReference::initWithPath(path);
    return reference ? reference->displayName() : std::nullopt;
}

} // namespace

std::shared_ptr<ORBManagerWindow> ORBManagerWindow::create()
{
    return std::make_shared<ORBManagerWindow>(PassKey {});
}

std::shared_ptr<const platform::foundation::Bundle> ORBManagerWindow::frameworkBundle()
{
    return resources().bundle();
}

void ORBManagerWindow::setFrameworkBundlePath(std::optional<std::filesystem::path> root)
{
    resources().setPath(std::move(root));
}

// The process name is read once and kept in a string that is never freed, so the reference stays
// good until exit; a later change of the process name isn't seen.
const std::string& ORBManagerWindow::applicationName()
{
    static const auto& name = *new const std::string(Application::processName());
    return name;
}

void ORBManagerWindow::loadWindowContent(Window& window)
{
    const CGSize size = contentSize();
    auto content = std::make_shared<WindowContent>(CGRectMake(0, 0, size.width, size.height), self());
    // The bottom 64 points belong to the native strip and the page takes the rest. With a width of
    // 500 the right button starts at 360 and ends at 480, the same 20 point margin as on the left,
    // and the spinner starts at 234, centred between the buttons.
    m_webContext = View::create(CGRectMake(0, 64, size.width, size.height - 64));
    m_nativeContext = View::create(CGRectMake(0, 0, size.width, 64));
    m_leftButton = MWPushButton::create(CGRectMake(20, 16, 120, 32));
    m_leftButton->setAction("leftButtonClicked:");
    m_rightButton = MWPushButton::create(CGRectMake(size.width - 140, 16, 120, 32));
    m_rightButton->setAction("rightButtonClicked:");
    m_progressSpinner = ProgressIndicator::create(CGRectMake(size.width / 2 - 16, 16, 32, 32));
    m_progressSpinner->setIndeterminate(true);
    content->addSubview(m_webContext);
    content->addSubview(m_nativeContext);
    m_nativeContext->addSubview(m_leftButton);
    m_nativeContext->addSubview(m_rightButton);
    m_nativeContext->addSubview(m_progressSpinner);
    window.setContentView(content);
    // The handler asks the same windowShouldClose() as the left button, so both ways of closing
    // follow one rule. If the owner is gone, nothing is left to object and the close is allowed.
    window.setShouldCloseHandler([weak = std::weak_ptr<ORBManagerWindow>(self())] {
        auto owner = weak.lock();
        return !owner || owner->windowShouldClose();
    });
}

void ORBManagerWindow::attachWebView(const std::shared_ptr<View>& webView)
{
    // The origin is 0,0 and not 0,64 because the frame is in the coordinates of m_webContext,
    // which already sits above the button strip.
    webView->setFrame(CGRectMake(0, 0, m_webContext->frame().size.width, m_webContext->frame().size.height));
    m_webContext->addSubview(webView);
}

void ORBManagerWindow::windowDidLoad()
{
    setDelegate(self());
    const std::shared_ptr<Window>& shown = window();
    shown->setTitle("ORB Manager");
    m_progressSpinner->setHidden(true);
    shown->center();
    shown->setStyleMask(platform::appkit::WindowStyleMask(kStyleTitledClosable));
}

// Must run before a flow sets its own m_quitOnClose and m_actionString, since both are reset here.
// The completion of an earlier flow is replaced without being called.
void ORBManagerWindow::beginFlow(const std::string& titleSuffix, Completion completion, std::function<void()> rightButtonAction)
{
    window()->setTitle(applicationName() + titleSuffix);
    // A flow never inherits the close rule of the one before it.
    m_quitOnClose = false;
    // Read only in windowShouldClose(), and there only with m_quitOnClose set, so the uninstall
    // and reinstall flows can leave this default alone.
    m_actionString = "Update";
    m_completion = std::move(completion);
    m_rightButtonAction = std::move(rightButtonAction);
}

void ORBManagerWindow::displayWindowForORBUninstall(bool forceVADCheck, Completion completion)
{
    // The action is stored in the window itself, so capturing a strong pointer would make the
    // window own itself.
    std::weak_ptr<ORBManagerWindow> weak = self();
    beginFlow(" Uninstaller", std::move(completion), [weak, forceVADCheck] {
        if (auto owner = weak.lock())
            owner->doUninstallWithForceVADCheck(forceVADCheck);
    });
    setUIState("ORBWindows/uninstall1.html", "Cancel", "Uninstall");
}

void ORBManagerWindow::displayWindowForORBReinstall(Completion completion)
{
    std::weak_ptr<ORBManagerWindow> weak = self();
    beginFlow(" ORB Reinstaller", std::move(completion), [weak] {
        if (auto owner = weak.lock())
            owner->doReinstall();
    });
    setUIState("ORBWindows/reinstall1.html", "Cancel", "Reinstall");
}

void ORBManagerWindow::displayWindowForORBRepair(Completion completion)
{
    std::weak_ptr<ORBManagerWindow> weak = self();
    beginFlow(" ORB Plugin Repair", std::move(completion), [weak] {
        if (auto owner = weak.lock())
            owner->doRepair();
    });
    // Set after beginFlow(), which clears it. Until the repair succeeds, closing the window means
    // choosing between going back and quitting the application.
    m_quitOnClose = true;
    m_actionString = "Repair";
    setUIState("ORBWindows/repair1.html", "Cancel", "Repair");
}

void ORBManagerWindow::displayWindowForORBUpdate(Completion completion)
{
    std::weak_ptr<ORBManagerWindow> weak = self();
    beginFlow(" ORB Updater", std::move(completion), [weak] {
        if (auto owner = weak.lock())
            owner->doUpdate();
    });
    m_quitOnClose = true;
    m_actionString = "Update";
    setUIState("ORBWindows/update1.html", "Cancel", "Update");
}

// Unlike the other flows this one starts no installer operation: the user changes the login items
// in System Settings, and "Continue" merely checks whether that has helped.
void ORBManagerWindow::displayWindowForORBBackgroundRepair(Completion completion)
{
    std::weak_ptr<ORBManagerWindow> weak = self();
    beginFlow(" ORB Plugin Repair", std::move(completion), [weak] {
        if (auto owner = weak.lock())
            owner->checkBackgroundStatus();
    });
    m_quitOnClose = true;
    m_actionString = "Repair";
    setUIState("ORBWindows/repair-needsBackgroundItem.html", "Quit", "Continue");
}

// Locks the window, runs the operation and handles its answer. On an error the page, the right
// button's action and m_quitOnClose stay as they were, so the user can try again. On success the
// completion hears `completed` before the second page loads, and it stays stored, so closing the
// window later calls it again with `closed`.
void ORBManagerWindow::runAction(const std::string& actionWord, const std::string& secondPage, const std::string& secondRight,
    bool clearsQuitOnClose, const std::function<void(ORBManager::ErrorCompletion)>& operation, bool removesRegistry)
{
    indeterminateActionWillBegin();
    std::weak_ptr<ORBManagerWindow> weak = self();
    operation([weak, actionWord, secondPage, secondRight, clearsQuitOnClose, removesRegistry](const ORBError& error) {
        auto owner = weak.lock();
        if (!owner)
            return;
        // Comes before the error check so that the buttons work again after a failure too.
        owner->indeterminateActionDidEnd();
        if (error) {
            owner->handleErrorWithAction(actionWord, *error);
            return;
        }
        if (owner->m_completion)
            owner->m_completion(ORBManagerState::completed, std::nullopt);
        // Reached only after a successful uninstall. Without policies set on the manager there is
        // no registry to name, and the step is skipped.
        if (removesRegistry) {
            ORBManager& manager = ORBManager::shared();
            if (const std::shared_ptr<HDXAudioPolicies> policies = manager.audioPolicies())
                manager.installerSide()->removeClientRegistry(*policies);
        }
        // The second page has nothing left to run, so its one button closes the window instead of
        // starting the operation again.
        owner->m_rightButtonAction = [weak] {
            if (auto again = weak.lock())
                again->close();
        };
        // The required work is done, so closing must no longer ask the user to continue or quit.
        if (clearsQuitOnClose)
            owner->m_quitOnClose = false;
        owner->setUIState(secondPage, std::nullopt, secondRight);
    });
}

void ORBManagerWindow::doUninstallWithForceVADCheck(bool forceVADCheck)
{
    runAction("Uninstall " + applicationName(), "ORBWindows/uninstall2.html", "Quit", false,
        [forceVADCheck](ORBManager::ErrorCompletion done) { ORBManager::shared().uninstallORB(forceVADCheck, std::move(done)); }, true);
}

void ORBManagerWindow::doReinstall()
{
    runAction("Reinstall ORB", "ORBWindows/reinstall2.html", "Continue", true,
        [](ORBManager::ErrorCompletion done) { ORBManager::shared().reinstallORB(std::move(done)); }, false);
}

// Runs the same operation as doReinstall(); the pages and the wording of errors are what differ.
void ORBManagerWindow::doRepair()
{
    runAction("Repair ORB", "ORBWindows/repair2.html", "Continue", true,
        [](ORBManager::ErrorCompletion done) { ORBManager::shared().reinstallORB(std::move(done)); }, false);
}

void ORBManagerWindow::doUpdate()
{
    runAction("Update ORB", "ORBWindows/update2.html", "Continue", true,
        [](ORBManager::ErrorCompletion done) { ORBManager::shared().updateORB(std::move(done)); }, false);
}

void ORBManagerWindow::checkBackgroundStatus()
{
    // Still blocked: the page stays as it is and the user can press "Continue" again.
    if (ORBManager::shared().queryStatus() == ORBStatus::brokenByLoginItems)
        return;
    indeterminateActionWillBegin();
    std::weak_ptr<ORBManagerWindow> weak = self();
    // The spinner shows for a second, with buttons and closing locked, before the window goes
    // away. `completed` is reported before close(), so the caller hears it ahead of `closed`.
    platform::dispatch::Queue::main()->after(std::chrono::seconds(1), [weak] {
        auto owner = weak.lock();
        if (!owner)
            return;
        if (owner->m_completion)
            owner->m_completion(ORBManagerState::completed, std::nullopt);
        owner->indeterminateActionDidEnd();
        owner->close();
    });
}

// Puts the window in its idle state for a page. A missing title hides that button; a given one
// also enables it, undoing an earlier lock. The call to window() comes first because the buttons
// don't exist until the content is loaded.
void ORBManagerWindow::setUIState(const std::string& relativeURL, const std::optional<std::string>& leftButtonTitle,
    const std::optional<std::string>& rightButtonTitle)
{
    (void)window();
    m_leftButton->setHidden(!leftButtonTitle);
    if (leftButtonTitle) {
        m_leftButton->setEnabled(true);
        m_leftButton->setTitle(*leftButtonTitle);
    }
    m_rightButton->setHidden(!rightButtonTitle);
    if (rightButtonTitle) {
        m_rightButton->setEnabled(true);
        m_rightButton->setTitle(*rightButtonTitle);
        // The Return key presses the right button, the one that carries the flow forward.
        m_rightButton->setKeyEquivalent("\r");
    }
    m_windowCanClose = true;
    m_progressSpinner->setHidden(true);
    loadRelativeURL(relativeURL);
}

// Each call needs a matching indeterminateActionDidEnd() or setUIState(); until then
// m_windowCanClose makes windowShouldClose() refuse.
void ORBManagerWindow::indeterminateActionWillBegin()
{
    m_leftButton->setEnabled(false);
    m_rightButton->setEnabled(false);
    m_windowCanClose = false;
    m_progressSpinner->setHidden(false);
    m_progressSpinner->startAnimation();
}

void ORBManagerWindow::indeterminateActionDidEnd()
{
    m_leftButton->setEnabled(true);
    m_rightButton->setEnabled(true);
    m_windowCanClose = true;
    m_progressSpinner->setHidden(true);
    m_progressSpinner->stopAnimation();
}

void ORBManagerWindow::handleErrorWithAction(const std::string& actionWord, const KSInstallerError& error)
{
    const std::string suggestion = recoverySuggestion(error).value_or(kFallbackSuggestion);
    ORBManagerLog("Error while trying to " + actionWord + ": " + suggestion);
    // A user who cancelled knows why nothing happened, so the log line is enough and no alert
    // appears.
    if (error.code == KSErrorCancelled)
        return;
    platform::appkit::Alert alert;
    alert.setAlertStyle("critical");
    alert.setMessageText("Unable to " + actionWord);
    alert.setInformativeText(suggestion);
    (void)alert.runModal();
}

// Splits the path for the bundle lookup: "ORBWindows/uninstall1.html" becomes name "uninstall1",
// extension "html" and directory "ORBWindows". If the bundle or the page is missing, the window
// closes.
void ORBManagerWindow::loadRelativeURL(const std::string& relativeURL)
{
    const std::filesystem::path relative(relativeURL);
    const auto bundle = frameworkBundle();
    std::optional<std::filesystem::path> page;
    if (bundle) {
        std::string extension = relative.extension().string();
        // extension() returns ".html" with its dot, while the lookup gets the bare "html".
        if (!extension.empty())
            extension.erase(0, 1);
        page = bundle->pathForResource(relative.stem().string(), extension, relative.parent_path().string());
    }
    if (!page) {
        ORBManagerLog("Couldn't load uninstall URL...");
        close();
        return;
    }
    std::weak_ptr<ORBManagerWindow> weak = self();
    getContentFromURL(*page, [weak] {
        if (auto owner = weak.lock())
            owner->injectJS();
    });
}

// Runs once the page's content has arrived. The script goes in first because the staged calls use
// the vlORBManager object; if it can't be found or injected, no call is staged.
void ORBManagerWindow::injectJS()
{
    const auto bundle = frameworkBundle();
    const std::optional<std::filesystem::path> script = bundle ? bundle->pathForResource("vlORBManager", "js") : std::nullopt;
    if (!script) {
        ORBManagerLog("Unable to load vlORBManager");
        return;
    }
    std::optional<platform::Error> error;
    if (!injectJSFileAtURL(*script, error)) {
        MWLogError(error ? error->message : "vlORBManager could not be injected");
        return;
    }
    stageJavaScriptMethod("vlORBManager.setAppName", {applicationName()});
    const std::string mainBundleURL = platform::foundation::Bundle::mainBundle()->bundleURL().absoluteString();
    const std::optional<std::string> icon256 = ORBBase64IconPNG(mainBundleURL, 256, 256);
    const std::optional<std::string> icon512 = ORBBase64IconPNG(mainBundleURL, 512, 512);
    // The page gets both sizes or neither.
    if (icon256 && icon512)
        stageJavaScriptMethod("vlORBManager.setAppIcon", {*icon256, *icon512});
    if (!m_conflictedApps.empty())
        stageConflictedApps();
}

void ORBManagerWindow::stageConflictedApps()
{
    struct App {
        std::string path;
        std::string name;
        std::string url;
    };
    // The whole list is checked before the first call is staged, so a bad entry can't leave the
    // page with half of it.
    std::vector<App> apps;
    for (const std::string& text : m_conflictedApps) {
        const std::optional<platform::foundation::URL> url = platform::foundation::URL::fromString(text);
        // One entry that is no file URL and the list is not what the page expects: none is shown.
        if (!url || !url->isFileURL())
            return;
        apps.push_back({url->path(), displayNameAt(url->path()).value_or(""), text});
    }
    // Names compare byte by byte, so "Zebra" comes before "apple" and an application without a
    // name comes first. Equal names keep their order from m_conflictedApps.
    std::stable_sort(apps.begin(), apps.end(), [](const App& a, const App& b) { return a.name < b.name; });
    std::vector<std::string> extraNames;
    // With six applications, the first four are added with icons and the last two go to the page
    // as one text, "E and F".
    for (size_t i = 0; i < apps.size(); ++i) {
        if (i < kConflictedAppsShown) {
            // A missing icon is passed as an empty string, so the application is still listed.
            stageJavaScriptMethod("vlORBManager.addConflictedApp",
                {apps[i].name, ORBBase64IconPNG(apps[i].url, 128, 128).value_or(""),
                    ORBBase64IconPNG(apps[i].url, 256, 256).value_or("")});
        } else {
            extraNames.push_back(apps[i].name);
        }
    }
    if (!extraNames.empty())
        stageJavaScriptMethod("vlORBManager.setExtraAppsList", {ORBJoinedAppNames(extraNames)});
}

void ORBManagerWindow::leftButtonClicked()
{
    if (windowShouldClose())
        close();
}

void ORBManagerWindow::rightButtonClicked()
{
    if (m_rightButtonAction) {
        // The action is copied because it can replace m_rightButtonAction while it runs: an
        // operation with nothing to do answers at once, inside this call, and runAction() then
        // stores the closing action. Calling the member directly would destroy the function being
        // executed.
        auto action = m_rightButtonAction;
        action();
    }
}

// Reports through the current flow's completion without touching the page, the buttons or the
// window.
void ORBManagerWindow::triggerStateUpdateWithState(ORBManagerState state, const ORBError& error)
{
    if (m_completion)
        m_completion(state, error);
}

// Refuses while an action runs, agrees at once when the flow is optional, and otherwise asks the
// user. The question is modal, so the call doesn't return until it is answered.
bool ORBManagerWindow::windowShouldClose()
{
    if (!m_windowCanClose)
        return false;
    if (!m_quitOnClose)
        return true;
    ORBManagerLog("ORB Manager window closing without finishing required operation.");
    const std::string& name = applicationName();
    const std::string info = m_actionString == "Update"
        ? "The ORB plugin, which powers audio capture for " + name + ", must be updated before " + name
            + " can be used. Please click \u201cContinue\u201d below to return to the update screen."
        : "The ORB plugin, which powers audio capture for " + name + ", must be repaired before " + name
            + " can be used. Please click \u201cContinue\u201d below to return to the repair screen.";
    const int pressed = MWMessage::runModal(m_actionString + " Required for the ORB Plugin", info, MWMessage::kWarningStyle,
        {"Continue", "", "Quit"});
    // "Quit" is at index 2 of the button list, after the empty middle entry; every other answer
    // keeps the window open.
    if (pressed != 2)
        return false;
    Application::shared().terminate();
    return true;
}

// The window is brought forward when its content has loaded, not when the flow begins, so the user
// isn't shown an empty page.
void ORBManagerWindow::webWindowDidLoadContent(MWWebWindow&)
{
    Application::shared().activateIgnoringOtherApps(true);
    window()->makeKeyAndOrderFront();
}

void ORBManagerWindow::webWindowDidReceiveError(MWWebWindow&, const platform::Error& error)
{
    MWLogError(error.message);
}

bool ORBManagerWindow::webWindowDidLinkActivate(MWWebWindow&, const std::string& url)
{
    // Scheme and host exactly as the pages write them.
    constexpr std::string_view kPrefix = "x-vl://";
    if (url.compare(0, kPrefix.size(), kPrefix) != 0)
        return false;
    const std::string host = url.substr(kPrefix.size(), url.find_first_of("/?#", kPrefix.size()) - kPrefix.size());
    if (host != "openSystemSettingsLoginItems")
        return false;
    ORBManager::shared().installerSide()->openSystemSettingsLoginItems();
    return true;
}

// Sent on every close, also after `completed`, so a caller must expect both from one flow.
void ORBManagerWindow::webWindowWillClose(MWWebWindow&)
{
    if (m_completion)
        m_completion(ORBManagerState::closed, std::nullopt);
}
