// UserDefaultsChangeNoticeTests: the settings-changed notice follows every change of a suite, this process's and a
// second process's, and stops with its token.
#include "platform/AppKit/UserDefaultsChangeNotice.h"

#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Defaults/testing/ChildTests.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Observation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

using namespace platform::appkit;
using platform::defaults::standardUserDefaults;
using platform::defaults::UserDefaults;
using platform::defaults::testing::runChildTests;
using platform::defaults::testing::ScratchDirectory;
using platform::dispatch::Queue;
using platform::foundation::Value;
using platform::observation::Notification;
using platform::observation::NotificationCenter;

namespace {

// Carries the scratch directory's path from the parent test to the child process, which reads it
// from its environment.
constexpr const char* kChildDirectoryVariable = "TONARA_APPKIT_DEFAULTS_TEST_DIR";

// The notices a suite's changes post, waited for in real time: another process's write is a real event.
class Notices {
public:
    // Passing the suite limits the observer to notices posted for that object. The handler
    // captures this, so the object has to stay where it is; its mutex already makes it impossible
    // to copy.
    explicit Notices(const void* suite)
        : m_token(NotificationCenter::defaultCenter().addObserver(kUserDefaultsDidChangeNotification, suite, nullptr,
              [this](const Notification&) {
                  // Changes are posted through a queue, so the handler may run on another thread
                  // than the waiting test; the count is changed under the lock that the waiter's
                  // condition is checked with.
                  std::lock_guard lock(m_mutex);
                  ++m_count;
                  m_changed.notify_all();
              }))
    {
    }
    // Counts are totals since construction, not since the last wait. A total already reached
    // returns at once, so a notice that arrives before the wait begins is not lost; false means
    // that the limit passed first.
    bool waitForCount(int count, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_count >= count; });
    }
    int count()
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
    // Declared last, so it is initialised after the mutex, condition and count that the handler
    // uses, and released before they are destroyed.
    std::shared_ptr<NotificationCenter::Observer> m_token;
};

} // namespace

TEST(UserDefaultsChangeNotice, EveryChangeOfTheStandardSuitePostsWhoeverWroteIt)
{
    ScratchDirectory scratch;
    auto suite = standardUserDefaults();
    Notices notices(suite.get());
    // Starts after the observer is in place, so the first write cannot post unheard. The returned
    // token keeps the posting going until it is reset.
    auto posting = postUserDefaultsChanges(suite, Queue::createSerial("test.defaults.notices"));

    ASSERT_TRUE(suite->setObject("volume", Value(0.5)).ok());
    // Waiting after each write ties every notice to its cause: totals 1 and 2 come from this
    // process, and 3 can then only come from the child.
    ASSERT_TRUE(notices.waitForCount(1));
    ASSERT_TRUE(suite->setObject("muted", Value(true)).ok());
    ASSERT_TRUE(notices.waitForCount(2)) << "a change of any key posts";

    EXPECT_EQ(runChildTests("UserDefaultsChangeNoticeChild.*", kChildDirectoryVariable, scratch.path(), std::chrono::seconds(25)), 0);
    ASSERT_TRUE(notices.waitForCount(3)) << "a second process's write posts too";
    // The value written by the child is visible through the suite object this process already
    // held, without opening it again.
    EXPECT_EQ(suite->objectForKey("fromChild"), std::optional<Value>(Value(7)));

    posting.reset();
    ASSERT_TRUE(suite->setObject("volume", Value(0.25)).ok());
    // An exact count, unlike the waits, which accept more: a fourth notice would show here.
    EXPECT_EQ(notices.count(), 3) << "no notice after the token went";
}

// The second process of the test above; it runs only when that test starts it.
TEST(UserDefaultsChangeNoticeChild, DISABLED_WritesTheStandardSuite)
{
    const char* directory = std::getenv(kChildDirectoryVariable);
    // Without the variable there is no scratch directory to write to, so a run that includes
    // disabled tests skips this one before it touches any suite.
    if (!directory)
        GTEST_SKIP() << "started only by the two-process test";
    // Has to come before the standard suite is asked for, so that the write lands in the parent's
    // directory.
    UserDefaults::setDirectory(std::filesystem::path(directory));
    ASSERT_TRUE(standardUserDefaults()->setObject("fromChild", Value(7)).ok());
}
