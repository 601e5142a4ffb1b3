// platform::appkit::Workspace: the shared workspace and its notification centre (sleep and wake, the login session's changes, application activation).
#include "Workspace.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Format.h"

namespace platform::appkit {

Workspace& Workspace::shared()
{
    static auto* workspace = new Workspace();   // Never destroyed: observers may outlive main().
    return *workspace;
}

void Workspace::post(const char* name, foundation::Value userInfo)
{
    // Not owned: the workspace lives for the process.
    notificationCenter().post(name, std::shared_ptr<void>(std::shared_ptr<void>(), this), std::move(userInfo));
}

void Workspace::postDidActivateApplication(const system::RunningApplication& application)
{
    foundation::Dictionary described{
        {"processIdentifier", application.pid},
        {"bundleIdentifier", application.bundleIdentifier},
        {"localizedName", application.localizedName},
    };
    if (application.bundleURL)
        described.set("bundleURL", *application.bundleURL);
    if (application.executableURL)
        described.set("executableURL", *application.executableURL);
    post(WorkspaceDidActivateApplicationNotification, foundation::Dictionary{{WorkspaceApplicationKey, described}});
}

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

std::string Workspace::description() const
{
    return foundation::format("<Workspace: %p>", static_cast<const void*>(this));
}

} // namespace platform::appkit
