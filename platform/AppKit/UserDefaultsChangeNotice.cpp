// platform::appkit user-defaults change notices: "NSUserDefaultsDidChangeNotification" after every change of a
// settings suite, whichever process made it.
#include "platform/AppKit/UserDefaultsChangeNotice.h"

#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Observation/NotificationCenter.h"

#include <mutex>

namespace platform::appkit {

std::shared_ptr<void> postUserDefaultsChanges(std::shared_ptr<defaults::UserDefaults> suite,
    std::shared_ptr<dispatch::Queue> queue)
{
    // The suite is kept with its observation: a suite nobody holds is closed, and would watch no more.
    struct Notices {
        std::shared_ptr<defaults::UserDefaults> suite;
        std::shared_ptr<defaults::UserDefaults::Observation> observation;
    };
    auto notices = std::make_shared<Notices>();
    notices->suite = suite;
    std::weak_ptr<defaults::UserDefaults> weak = suite;
    // An observation of no key hears every change of the suite.
    notices->observation = suite->observe("", std::move(queue), [weak](const foundation::Value*) {
        if (auto suite = weak.lock())
            observation::NotificationCenter::defaultCenter().post(kUserDefaultsDidChangeNotification, suite);
    });
    return notices;
}

void startPostingStandardUserDefaultsChanges()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Held for the process: the notices go on until it ends.
        static auto* notices = new std::shared_ptr<void>(
            postUserDefaultsChanges(defaults::standardUserDefaults(), dispatch::Queue::main()));
        (void)notices;
    });
}

} // namespace platform::appkit
