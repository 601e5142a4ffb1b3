// The application notices: installed once however often asked, one notice per launch with its pid, none for a
// launch whose process is already gone, and terminations without user info.
#include "CPApplicationNotifications.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/RunningApplications.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <thread>

using platform::foundation::Value;
using platform::observation::Notification;
using platform::observation::NotificationCenter;

namespace {

class ListedApplications : public platform::system::RunningApplications {
public:
    std::vector<platform::system::RunningApplication> applications() const override
    {
        std::lock_guard lock(m_lock);
        return m_list;
    }
    void set(std::vector<pid_t> pids)
    {
        {
            std::lock_guard lock(m_lock);
            m_list.clear();
            for (pid_t pid : pids)
                m_list.push_back({pid, "org.tonara.test." + std::to_string(pid), {}, {}, "Test"});
        }
        postDidChange();
    }

private:
    mutable std::mutex m_lock;
    std::vector<platform::system::RunningApplication> m_list;
};

// A process that has ended and been reaped: its pid names nothing any more.
pid_t goneProcess()
{
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(ApplicationNotificationsTest, LaunchesAndTerminationsArePostedOnceEachWithTheirPid)
{
    platform::testing::World world;
    auto applications = std::make_shared<ListedApplications>();
    platform::system::RunningApplications::setShared(applications);
    applications->set({1});

    std::vector<Notification> posted;
    auto record = [&](const Notification& notification) { posted.push_back(notification); };
    auto launches = NotificationCenter::defaultCenter().addObserver(CPApplicationDidLaunchNotification,
        CPApplicationNotificationObject().get(), platform::dispatch::Queue::main(), record);
    auto terminations = NotificationCenter::defaultCenter().addObserver(CPApplicationDidTerminateNotification,
        CPApplicationNotificationObject().get(), platform::dispatch::Queue::main(), record);

    // Asked from several threads and again: one handler.
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([] { EXPECT_EQ(CPApplicationNotificationsActivate(), 0); });
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(CPApplicationNotificationsActivate(), 0);
    EXPECT_TRUE(CPApplicationNotificationsInstalled());
    world.runUntilIdle();
    EXPECT_TRUE(posted.empty()) << "what ran before the handler is no launch";

    struct Row {
        const char* name;
        std::vector<pid_t> list;
        std::vector<std::pair<std::string, Value>> expected;
    };
    const pid_t self = ::getpid();
    const pid_t gone = goneProcess();
    const Row rows[] = {
        {"a launch", {1, self}, {{CPApplicationDidLaunchNotification, Value(platform::foundation::Dictionary {{"pid", Value(int32_t(self))}})}}},
        {"a launch whose process is gone already", {1, self, gone}, {}},
        {"a termination", {1}, {{CPApplicationDidTerminateNotification, Value()}, {CPApplicationDidTerminateNotification, Value()}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        posted.clear();
        applications->set(row.list);
        world.runUntilIdle();
        ASSERT_EQ(posted.size(), row.expected.size());
        for (size_t i = 0; i < posted.size(); ++i) {
            EXPECT_EQ(posted[i].name, row.expected[i].first);
            EXPECT_EQ(posted[i].userInfo, row.expected[i].second);
            EXPECT_EQ(posted[i].object.get(), CPApplicationNotificationObject().get());
        }
    }
    EXPECT_EQ(*CPApplicationNotificationObject(), "CPApplicationNotificationObject");
    EXPECT_EQ(CPApplicationHandleEvent({7, std::nullopt}), 0) << "any other kind is handled and posts nothing";
    world.runUntilIdle();
    NotificationCenter::defaultCenter().removeObserver(launches);
    NotificationCenter::defaultCenter().removeObserver(terminations);
}

} // namespace
