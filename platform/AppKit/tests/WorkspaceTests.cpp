// WorkspaceTests: the workspace's notifications reach its own centre only, and an activation carries its application.
#include "platform/AppKit/Workspace.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform::appkit;
using platform::observation::Notification;
using platform::observation::NotificationCenter;

namespace {

// Every notification a centre posts while it lives, by name.
class Heard {
public:
    explicit Heard(NotificationCenter& center)
        : m_token(center.addObserver("", nullptr, nullptr, [this](const Notification& n) { notifications.push_back(n); }))
    {
    }
    std::vector<Notification> notifications;

private:
    std::shared_ptr<NotificationCenter::Observer> m_token;
};

} // namespace

TEST(Workspace, EachPostReachesTheWorkspaceCentreWithTheWorkspaceAsObject)
{
    auto& workspace = Workspace::shared();
    Heard onWorkspace(workspace.notificationCenter());
    Heard onDefault(NotificationCenter::defaultCenter());
    struct Row {
        void (Workspace::*post)();
        const char* name;
    };
    const Row rows[] = {
        {&Workspace::postWillSleep, "NSWorkspaceWillSleepNotification"},
        {&Workspace::postDidWake, "NSWorkspaceDidWakeNotification"},
        {&Workspace::postSessionDidBecomeActive, "NSWorkspaceSessionDidBecomeActiveNotification"},
        {&Workspace::postSessionDidResignActive, "NSWorkspaceSessionDidResignActiveNotification"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        onWorkspace.notifications.clear();
        (workspace.*row.post)();
        ASSERT_EQ(onWorkspace.notifications.size(), 1u) << "delivered before the post returns";
        EXPECT_EQ(onWorkspace.notifications[0].name, row.name);
        EXPECT_EQ(onWorkspace.notifications[0].object.get(), &workspace);
        EXPECT_TRUE(onWorkspace.notifications[0].userInfo.isNull());
    }
    EXPECT_TRUE(onDefault.notifications.empty());
}

TEST(Workspace, AnActivationCarriesItsApplicationUnderTheApplicationKey)
{
    auto& workspace = Workspace::shared();
    Heard heard(workspace.notificationCenter());
    platform::system::RunningApplication settings{812, "com.apple.systempreferences",
        platform::foundation::URL::fileURL("/System/Applications/System Settings.app"), std::nullopt, "System Settings"};
    workspace.postDidActivateApplication(settings);
    ASSERT_EQ(heard.notifications.size(), 1u);
    const Notification& activation = heard.notifications[0];
    EXPECT_EQ(activation.name, "NSWorkspaceDidActivateApplicationNotification");
    const auto* entry = activation.userInfo.dictionary()->find("NSWorkspaceApplicationKey");
    ASSERT_TRUE(entry && entry->dictionary());
    EXPECT_EQ(*entry->dictionary()->find("bundleIdentifier")->string(), "com.apple.systempreferences");
    EXPECT_EQ(Workspace::activatedApplication(activation), std::optional(settings));
}

TEST(Workspace, ANotificationWithoutAnApplicationCarriesNone)
{
    using platform::foundation::Dictionary;
    using platform::foundation::Value;
    const Value infos[] = {
        Value(),
        Value(Dictionary{{"other", 1}}),
        Value(Dictionary{{"NSWorkspaceApplicationKey", "com.example.app"}}),
    };
    for (const Value& info : infos) {
        SCOPED_TRACE(info.description());
        EXPECT_EQ(Workspace::activatedApplication({"NSWorkspaceDidActivateApplicationNotification", nullptr, info}), std::nullopt);
    }
}
