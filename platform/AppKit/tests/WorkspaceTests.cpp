// WorkspaceTests: the workspace's notifications reach its own centre only, an activation carries its application, the
// frontmost application and its changes, running applications, VoiceOver and the display options.
#include "platform/AppKit/Workspace.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Screen.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/WindowServerScene.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform::appkit;
using platform::observation::Notification;
using platform::observation::NotificationCenter;

namespace {

// Every notification a centre posts while it lives, by name.
class Heard {
public:
    // The lambda captures this object's address, so a Heard must stay where it was built. It hears
    // posts made after its construction, which is why each test builds it before the calls it
    // checks.
    explicit Heard(NotificationCenter& center)
        : m_token(center.addObserver("", nullptr, nullptr, [this](const Notification& n) { notifications.push_back(n); }))
    {
    }
    // Public, so that a test can clear it between table rows and then index the notifications of
    // one row.
    std::vector<Notification> notifications;

private:
    // Declared after the vector, so it is initialised last and destroyed first: the callback never
    // has a vector that is not there to write to.
    std::shared_ptr<NotificationCenter::Observer> m_token;
};

} // namespace

// One table drives four argument-less posts. Two listeners run side by side, so a post sent to the
// wrong centre shows up as an entry in the other list.
TEST(Workspace, EachPostReachesTheWorkspaceCentreWithTheWorkspaceAsObject)
{
    auto& workspace = Workspace::shared();
    Heard onWorkspace(workspace.notificationCenter());
    Heard onDefault(NotificationCenter::defaultCenter());
    // Holds a pointer to a member function, called below through the shared workspace, with the
    // name that call must post.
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
        // One listener serves every row. Without the clear, the second row would find two
        // notifications and fail its count of one.
        onWorkspace.notifications.clear();
        (workspace.*row.post)();
        // An assertion that ends the test, because the lines below index element 0. No run loop is
        // turned between the post and this count.
        ASSERT_EQ(onWorkspace.notifications.size(), 1u) << "delivered before the post returns";
        EXPECT_EQ(onWorkspace.notifications[0].name, row.name);
        // Compares addresses, so the object has to be the shared workspace itself.
        EXPECT_EQ(onWorkspace.notifications[0].object.get(), &workspace);
        EXPECT_TRUE(onWorkspace.notifications[0].userInfo.isNull());
    }
    // This list is not cleared between rows, so one check after the loop covers all four posts.
    EXPECT_TRUE(onDefault.notifications.empty());
}

TEST(Workspace, AnActivationCarriesItsApplicationUnderTheApplicationKey)
{
    auto& workspace = Workspace::shared();
    Heard heard(workspace.notificationCenter());
    // The pid, identifier, file URL and name go in here as one value, and the last check of the
    // test wants an equal value back out.
    platform::system::RunningApplication settings{812, "com.apple.systempreferences",
        platform::foundation::URL::fileURL("/System/Applications/System Settings.app"), std::nullopt, "System Settings"};
    workspace.postDidActivateApplication(settings);
    ASSERT_EQ(heard.notifications.size(), 1u);
    const Notification& activation = heard.notifications[0];
    EXPECT_EQ(activation.name, "NSWorkspaceDidActivateApplicationNotification");
    // The entry is looked up by the literal key and must itself hold a dictionary. The next line
    // asserts both before the identifier is read through it.
    const auto* entry = activation.userInfo.dictionary()->find("NSWorkspaceApplicationKey");
    ASSERT_TRUE(entry && entry->dictionary());
    EXPECT_EQ(*entry->dictionary()->find("bundleIdentifier")->string(), "com.apple.systempreferences");
    // The round trip: what was posted is read back from the notification's user info and compared
    // with the value that went in.
    EXPECT_EQ(Workspace::activatedApplication(activation), std::optional(settings));
}

TEST(Workspace, ANotificationWithoutAnApplicationCarriesNone)
{
    using platform::foundation::Dictionary;
    using platform::foundation::Value;
    // Three ways to have no application: no user info, a dictionary without the key, and the key
    // holding a string where a dictionary belongs. Each must give an empty optional.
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

namespace {

using platform::observation::Observable;
using platform::system::WindowServerScene;

// A scene naming `frontmost` with two other applications running.
std::shared_ptr<WindowServerScene> sceneWithFrontmost(std::optional<pid_t> frontmost)
{
    auto scene = std::make_shared<WindowServerScene>();
    scene->applications = std::vector<platform::system::RunningApplication> {
        {701, "com.example.player", std::nullopt, std::nullopt, "Player"},
        {702, "com.apple.systempreferences", std::nullopt, std::nullopt, "System Settings"},
    };
    // An empty optional stands for no frontmost application. The pids the tests pass, 701 and 702,
    // both match entries in the list above.
    scene->frontmostApplication = frontmost;
    return scene;
}

// The scene, the workspace, this application and the running applications' state are process-wide,
// so the fixture sets them before each test and puts them back afterwards.
class FrontmostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test begins with the player, pid 701, in front, which is why the expected lists of
        // pids start with 701.
        Screen::setScene(sceneWithFrontmost(701));
        Application::shared().reset();
        RunningApplication::reset();
    }
    void TearDown() override
    {
        // Takes the scene away and resets the shared objects, so that options, activity and
        // recorded requests do not carry over into the next test.
        Screen::setScene(nullptr);
        Workspace::shared().reset();
        RunningApplication::reset();
        Application::shared().reset();
    }

    // The pids of the frontmost applications observers heard, 0 for none.
    std::vector<pid_t> m_seen;
    // Initial makes the callback run with the present value on registering, so m_seen has its
    // first entry before anything changes. The caller holds the returned observation for as long
    // as it wants to hear.
    std::shared_ptr<Observable::Observation> observeFrontmost()
    {
        return Workspace::shared().observe("frontmostApplication", Observable::Initial | Observable::New,
            [this](const Observable::Change& change) {
                // The pointer is null when the new value holds no application, and 0 is recorded
                // then, so losing the frontmost application is visible in the list.
                const auto* application = change.newValue.get<RunningApplication>();
                m_seen.push_back(application ? application->processIdentifier() : 0);
            });
    }

    // A member, so it exists before SetUp runs and outlives TearDown.
    platform::testing::World m_world;
};

} // namespace

TEST_F(FrontmostTest, TheFrontmostApplicationIsObservableFromItsInitialValueThroughSceneChanges)
{
    auto token = observeFrontmost();
    Screen::setScene(sceneWithFrontmost(702));
    Screen::setScene(sceneWithFrontmost(702));   // The same application: no change.
    Screen::setScene(sceneWithFrontmost(std::nullopt));
    // Four values are offered, 701, 702, 702 and none, and three are heard. The repeated 702 comes
    // in a newly made scene, so it is the application that is compared and not the scene object.
    EXPECT_EQ(m_seen, (std::vector<pid_t> {701, 702, 0}));
}

TEST_F(FrontmostTest, ActivatingAnotherApplicationMakesItFrontmostAndThisOneInactive)
{
    auto& application = Application::shared();
    // Makes this application active first, so that its being inactive later is a change. The
    // listener is built afterwards and does not count this step.
    application.activateIgnoringOtherApps(true);
    Heard heard(Workspace::shared().notificationCenter());
    auto token = observeFrontmost();
    auto settings = RunningApplication({702, "com.apple.systempreferences", std::nullopt, std::nullopt, "System Settings"});
    EXPECT_FALSE(settings.isActive());
    EXPECT_TRUE(settings.activate(kApplicationActivateAllWindows));
    EXPECT_TRUE(settings.isActive());
    EXPECT_FALSE(application.isActive());
    // The same fact read by the other route: the running application for this process must agree
    // with the Application object.
    EXPECT_FALSE(RunningApplication::current().isActive());
    EXPECT_EQ(m_seen, (std::vector<pid_t> {701, 702}));
    ASSERT_EQ(heard.notifications.size(), 1u);
    EXPECT_EQ(Workspace::activatedApplication(heard.notifications[0]), std::optional(settings.info()));
    EXPECT_EQ(Workspace::shared().frontmostApplication()->bundleIdentifier(), "com.apple.systempreferences");

    // Now the way back: this process takes the front again, and the other application must become
    // inactive in turn.
    auto current = RunningApplication::current();
    EXPECT_TRUE(current.activate(kApplicationActivateAllWindows | kApplicationActivateIgnoringOtherApps));
    EXPECT_TRUE(current.isActive());
    EXPECT_FALSE(settings.isActive());
    EXPECT_EQ(Workspace::shared().frontmostApplication(), std::optional(current));
    // Requests are kept in order with the options as given. The activation made through
    // Application at the top of the test is not among them.
    const std::vector<RunningApplication::Request> expected = {
        {RunningApplication::Request::Kind::Activate, 702, kApplicationActivateAllWindows},
        {RunningApplication::Request::Kind::Activate, current.processIdentifier(),
            kApplicationActivateAllWindows | kApplicationActivateIgnoringOtherApps},
    };
    EXPECT_EQ(RunningApplication::requests(), expected);
}

TEST_F(FrontmostTest, RunningApplicationsAreTheSameByPidAndUnhideAsked)
{
    struct Row {
        const char* name;
        RunningApplication a;
        RunningApplication b;
        bool same;
    };
    // Equality goes by pid alone. Pid 701 with blank names equals 701 with full ones, while 701
    // and 703 differ though every other field matches.
    const Row rows[] = {
        {"one pid, other names", RunningApplication({701, "com.example.player", {}, {}, "Player"}),
            RunningApplication({701, "", {}, {}, ""}), true},
        {"two pids, one identifier", RunningApplication({701, "com.example.player", {}, {}, "Player"}),
            RunningApplication({703, "com.example.player", {}, {}, "Player"}), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.a == row.b, row.same);
    }

    auto player = RunningApplication({701, "com.example.player", {}, {}, "Player"});
    // Another process cannot be hidden from here through Application, so its hidden state is set
    // directly before unhide is asked to clear it.
    player.setHiddenByWindowServer(true);
    EXPECT_TRUE(player.isHidden());
    EXPECT_TRUE(player.unhide());
    EXPECT_FALSE(player.isHidden());

    auto& application = Application::shared();
    // For this process the state is shared: hiding through Application shows in the running
    // application, and unhiding there shows in Application.
    application.hide();
    auto current = RunningApplication::current();
    EXPECT_TRUE(current.isHidden());
    EXPECT_TRUE(current.unhide());
    EXPECT_FALSE(application.isHidden());
    EXPECT_FALSE(application.isActive()) << "unhiding is not activating";
    EXPECT_FALSE(RunningApplication({0, "", {}, {}, ""}).activate()) << "no process";
}

TEST_F(FrontmostTest, VoiceOverIsObservableAndTheDisplayOptionsAnnounceEachChange)
{
    auto& workspace = Workspace::shared();
    std::vector<bool> voiceOver;
    // The callback writes to a local vector declared before the token, so the token is destroyed
    // first.
    auto token = workspace.observe("isVoiceOverEnabled", Observable::Initial | Observable::New, [&](const Observable::Change& change) {
        voiceOver.push_back(*change.newValue.get<bool>());
    });
    workspace.postVoiceOverEnabled(true);
    workspace.postVoiceOverEnabled(true);
    workspace.postVoiceOverEnabled(false);
    // The first false is the initial value. The second post of true changes nothing and is not
    // heard, so three posts add two entries.
    EXPECT_EQ(voiceOver, (std::vector<bool> {false, true, false}));

    Heard heard(workspace.notificationCenter());
    struct Row {
        const char* name;
        bool increaseContrast;
        bool reduceMotion;
        size_t notices;
    };
    // The rows depend on their order, since each is compared with the options the row before left.
    // The last turns both off in one call and gives one notice, not two.
    const Row rows[] = {
        {"increase contrast", true, false, 1},
        {"unchanged", true, false, 0},
        {"reduce motion too", true, true, 1},
        {"both off", false, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        heard.notifications.clear();
        workspace.postAccessibilityDisplayOptions(row.increaseContrast, row.reduceMotion);
        EXPECT_EQ(workspace.accessibilityDisplayShouldIncreaseContrast(), row.increaseContrast);
        EXPECT_EQ(workspace.accessibilityDisplayShouldReduceMotion(), row.reduceMotion);
        // Ends the test on a wrong count, and the condition below keeps the unchanged row, which
        // expects 0, from reading element 0 of an empty list.
        ASSERT_EQ(heard.notifications.size(), row.notices);
        if (row.notices) {
            EXPECT_EQ(heard.notifications[0].name, WorkspaceAccessibilityDisplayOptionsDidChangeNotification);
        }
    }
}
