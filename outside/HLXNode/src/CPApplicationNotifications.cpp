// CPApplicationNotificationsActivate: the workspace's list of running applications, turned into launch and termination notices.
#include "CPKAudioSourceMenu.h"

#include <mutex>
#include <set>

#include "platform/Foundation/Dictionary.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/RunningApplications.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::NotificationCenter;
using platform::system::RunningApplications;

namespace {

// Compares successive lists of running applications and posts one notification for each pid that
// appeared or vanished. CPApplicationNotificationsActivate takes a first snapshot with runningPIDs
// and then observes changes of the list; each change calls listChanged, which compares a new
// snapshot with the pids in Watch. Applications already running at activation are therefore not
// announced.
std::set<pid_t> runningPIDs()
{
    std::set<pid_t> pids;
    for (const auto& application : RunningApplications::shared()->applications())
        pids.insert(application.pid);
    return pids;
}

// The pids seen at the last change, compared with the next list.
struct Watch {
    std::mutex mutex;
    std::set<pid_t> known;  // Guarded by mutex.
    std::shared_ptr<NotificationCenter::Observer> observer;

    void listChanged()
    {
        std::set<pid_t> now = runningPIDs();
        std::set<pid_t> launched, terminated;
        {
            std::lock_guard lock(mutex);
            // With known {10, 11} and now {11, 12}, launched becomes {12} and terminated {10}; a
            // pid in both lists posts nothing.
            for (pid_t pid : now) {
                if (!known.count(pid))
                    launched.insert(pid);
            }
            for (pid_t pid : known) {
                if (!now.count(pid))
                    terminated.insert(pid);
            }
            known = std::move(now);
        }
        // The lock is released by now, so an observer whose work changes the list again can enter
        // listChanged without deadlocking on the mutex.
        auto object = std::const_pointer_cast<std::string>(CPApplicationNotificationObject());
        NotificationCenter& center = NotificationCenter::defaultCenter();
        for (pid_t pid : launched) {
            Dictionary userInfo;
            userInfo.set(Value(CPApplicationNotificationPIDKey), Value(static_cast<int32_t>(pid)));
            center.post(std::string(CPApplicationDidLaunchNotification), object, Value(std::move(userInfo)));
        }
        for (size_t i = 0; i < terminated.size(); ++i)
            center.post(std::string(CPApplicationDidTerminateNotification), object);
    }
};

} // namespace

const std::shared_ptr<const std::string>& CPApplicationNotificationObject()
{
    static const auto* object = new std::shared_ptr<const std::string>(std::make_shared<const std::string>("CPApplicationNotificationObject"));
    return *object;
}

int32_t CPApplicationNotificationsActivate()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static Watch* watch = new Watch;
        // The baseline is set before the observer exists: compared with an empty set, the first
        // change would report every running application as launched.
        watch->known = runningPIDs();
        watch->observer = NotificationCenter::defaultCenter().addObserver(
            std::string(RunningApplications::kDidChangeNotification), nullptr, nullptr,
            [](const platform::observation::Notification&) { watch->listChanged(); });
    });
    return 0;
}
