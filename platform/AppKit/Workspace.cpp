// platform::appkit::Workspace: the shared workspace and its notification centre (sleep and wake, the login session's
// changes, application activation), the frontmost application, VoiceOver and the accessibility display options.
#include "platform/AppKit/Workspace.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/FrontmostApplication.h"
#include "platform/AppKit/MainThreadChecker.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Format.h"
#include "platform/System/WindowServerScene.h"

#include <unistd.h>

namespace platform::appkit {

Workspace& Workspace::shared()
{
    static auto* workspace = new Workspace();   // Never destroyed: observers may outlive main().
    return *workspace;
}

// The object handed to the centre is an aliasing shared_ptr made from an empty one: it points at
// the workspace yet has a use count of 0, so dropping the last copy deletes nothing. A weak_ptr
// taken from it would count as expired at once.
void Workspace::post(const char* name, foundation::Value userInfo)
{
    // Not owned: the workspace lives for the process.
    notificationCenter().post(name, std::shared_ptr<void>(std::shared_ptr<void>(), this), std::move(userInfo));
}

// Packs the application into a dictionary nested under WorkspaceApplicationKey;
// activatedApplication() unpacks it by the same key strings, so a key renamed or added here has to
// change there too.
void Workspace::postDidActivateApplication(const system::RunningApplication& application)
{
    foundation::Dictionary described{
        {"processIdentifier", application.pid},
        {"bundleIdentifier", application.bundleIdentifier},
        {"localizedName", application.localizedName},
    };
    // The URLs get an entry only when known, so the reader can tell an absent URL from a present
    // one by the key alone.
    if (application.bundleURL)
        described.set("bundleURL", *application.bundleURL);
    if (application.executableURL)
        described.set("executableURL", *application.executableURL);
    post(WorkspaceDidActivateApplicationNotification, foundation::Dictionary{{WorkspaceApplicationKey, described}});
}

// The reverse of postDidActivateApplication(). Only a missing or non-dictionary entry gives
// nothing; a single field that is missing or of the wrong kind is skipped and keeps the default of
// a fresh RunningApplication.
std::optional<system::RunningApplication> Workspace::activatedApplication(const observation::Notification& notification)
{
    const foundation::Dictionary* info = notification.userInfo.dictionary();
    const foundation::Value* entry = info ? info->find(WorkspaceApplicationKey) : nullptr;
    const foundation::Dictionary* described = entry ? entry->dictionary() : nullptr;
    if (!described)
        return std::nullopt;
    system::RunningApplication application;
    if (const foundation::Value* pid = described->find("processIdentifier"); pid && pid->integerValue())
        application.pid = static_cast<pid_t>(*pid->integerValue());
    if (const foundation::Value* text = described->find("bundleIdentifier"); text && text->string())
        application.bundleIdentifier = *text->string();
    if (const foundation::Value* text = described->find("localizedName"); text && text->string())
        application.localizedName = *text->string();
    if (const foundation::Value* url = described->find("bundleURL"); url && url->url())
        application.bundleURL = *url->url();
    if (const foundation::Value* url = described->find("executableURL"); url && url->url())
        application.executableURL = *url->url();
    return application;
}

Workspace::Workspace()
{
    // Both keys are computed on demand from the getters, which lock m_mutex, so nothing may
    // announce a change of either key while holding that mutex. An empty AnyValue stands for no
    // frontmost application.
    registerKey("frontmostApplication", [this] {
        auto frontmost = frontmostApplication();
        return frontmost ? observation::AnyValue(*frontmost) : observation::AnyValue();
    }, nullptr, false);
    registerKey("isVoiceOverEnabled", [this] { return observation::AnyValue(isVoiceOverEnabled()); }, nullptr, false);
}

// The scene decides which application is frontmost; m_madeFrontmost only fills in its details.
// With 500 posted by name but not listed as running, the scene yields pid 500 without names and
// the posted description is returned. Once the scene says 600, the pids differ and the stored one
// is ignored.
std::optional<RunningApplication> Workspace::frontmostApplication() const
{
    auto frontmost = appkit::frontmostApplication();
    if (!frontmost)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    // The pid alone means the running applications do not list it: the call that made it frontmost knew more.
    if (m_madeFrontmost && m_madeFrontmost->pid == frontmost->pid && frontmost->bundleIdentifier.empty()
        && frontmost->localizedName.empty())
        return RunningApplication(*m_madeFrontmost);
    return RunningApplication(*frontmost);
}

// Completes the willChangeValueForKey() its caller made, and must run after the new scene is
// installed because it reads the result back. From 500 to 600, key observers hear the change and
// an activation is posted; from 500 to none, only the key's observers hear.
void Workspace::announceFrontmost(std::optional<pid_t> before)
{
    didChangeValueForKey("frontmostApplication");
    auto now = frontmostApplication();
    if (now && (!before || *before != now->processIdentifier()))
        postDidActivateApplication(now->info());
}

void Workspace::replaceScene(std::optional<pid_t> newFrontmost, const std::function<void()>& install)
{
    // Read before install() runs, which may replace the scene this comes from.
    const std::optional<pid_t> before = system::WindowServerScene::current()->frontmostApplication;
    // The scene is still installed when the frontmost application stays the same, since other
    // parts of it may differ; only the announcements are left out.
    if (before == newFrontmost) {
        install();
        return;
    }
    willChangeValueForKey("frontmostApplication");
    install();
    announceFrontmost(before);
}

void Workspace::postFrontmostApplication(std::optional<system::RunningApplication> application)
{
    requireMainThread("NSWorkspace frontmost application");
    auto current = system::WindowServerScene::current();
    const std::optional<pid_t> before = current->frontmostApplication;
    const std::optional<pid_t> after = application ? std::optional<pid_t>(application->pid) : std::nullopt;
    {
        // Stored before the scene changes, so that observers asking for the frontmost application
        // during the announcement already get these details. The lock ends with this block because
        // those observers' reads take it again, and std::mutex is not recursive.
        std::lock_guard lock(m_mutex);
        m_madeFrontmost = application;
    }
    // Comes before the comparison below, so another application's pid deactivates this one even if
    // the scene already had it in front. Passing none does not deactivate.
    if (after && *after != ::getpid())
        Application::shared().deactivate();
    if (before == after)
        return;
    // The change is made on a copy, leaving the scene that others may still hold as it was.
    auto scene = std::make_shared<system::WindowServerScene>(*current);
    scene->frontmostApplication = after;
    willChangeValueForKey("frontmostApplication");
    system::WindowServerScene::setCurrent(std::move(scene));
    announceFrontmost(before);
}

bool Workspace::isVoiceOverEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_voiceOver;
}

void Workspace::postVoiceOverEnabled(bool enabled)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_voiceOver == enabled)
            return;
    }
    // Announced with the mutex released on both sides of the write: the key's getter locks it, and
    // would deadlock if observers read the value from inside the lock.
    willChangeValueForKey("isVoiceOverEnabled");
    {
        std::lock_guard lock(m_mutex);
        m_voiceOver = enabled;
    }
    didChangeValueForKey("isVoiceOverEnabled");
}

bool Workspace::accessibilityDisplayShouldIncreaseContrast() const
{
    std::lock_guard lock(m_mutex);
    return m_increaseContrast;
}

bool Workspace::accessibilityDisplayShouldReduceMotion() const
{
    std::lock_guard lock(m_mutex);
    return m_reduceMotion;
}

void Workspace::postAccessibilityDisplayOptions(bool increaseContrast, bool reduceMotion)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_increaseContrast == increaseContrast && m_reduceMotion == reduceMotion)
            return;
        m_increaseContrast = increaseContrast;
        m_reduceMotion = reduceMotion;
    }
    // Posted after the lock is released, since observers will read the options through getters
    // that take it. Setting the same pair twice posts once.
    post(WorkspaceAccessibilityDisplayOptionsDidChangeNotification);
}

// Silent: neither key observers nor the notification centre hear of it. The scene's frontmost
// application stays; only the remembered description of it goes.
void Workspace::reset()
{
    std::lock_guard lock(m_mutex);
    m_madeFrontmost.reset();
    m_voiceOver = false;
    m_increaseContrast = false;
    m_reduceMotion = false;
    m_applicationURLs.clear();
    m_openedApplications.clear();
}

std::vector<RunningApplication> Workspace::runningApplicationsWithBundleIdentifier(const std::string& bundleIdentifier) const
{
    std::vector<RunningApplication> found;
    // An empty identifier would otherwise match every running application that has none.
    if (bundleIdentifier.empty())
        return found;
    for (const system::RunningApplication& application : system::RunningApplications::shared()->applications()) {
        if (application.bundleIdentifier == bundleIdentifier)
            found.emplace_back(application);
    }
    return found;
}

std::optional<foundation::URL> Workspace::urlForApplicationWithBundleIdentifier(const std::string& bundleIdentifier) const
{
    std::lock_guard lock(m_mutex);
    auto known = m_applicationURLs.find(bundleIdentifier);
    if (known == m_applicationURLs.end())
        return std::nullopt;
    return known->second;
}

// A second URL for the same identifier replaces the first; forgetting an unknown identifier does
// nothing.
void Workspace::setApplicationURL(const std::string& bundleIdentifier, std::optional<foundation::URL> url)
{
    std::lock_guard lock(m_mutex);
    if (url)
        m_applicationURLs.insert_or_assign(bundleIdentifier, std::move(*url));
    else
        m_applicationURLs.erase(bundleIdentifier);
}

void Workspace::openApplication(const foundation::URL& url, bool activates)
{
    std::lock_guard lock(m_mutex);
    // Appended without a check for duplicates: the same URL opened twice leaves two entries, in
    // call order, until reset().
    m_openedApplications.push_back({url, activates});
}

// Returns a copy made under the lock, so the caller can walk it while further openings are
// recorded.
std::vector<Workspace::ApplicationOpening> Workspace::openedApplications() const
{
    std::lock_guard lock(m_mutex);
    return m_openedApplications;
}

std::string Workspace::description() const
{
    return foundation::format("<Workspace: %p>", static_cast<const void*>(this));
}

} // namespace platform::appkit
