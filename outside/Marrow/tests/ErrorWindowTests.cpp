// ErrorWindowTests: errors listed as tokens, and each dismissal taking its token off and announcing it once.
#include "MWErrorWindow.h"

#include <gtest/gtest.h>

#include "platform/Observation/NotificationCenter.h"

using platform::observation::Notification;
using platform::observation::NotificationCenter;

namespace {

// Checks the token list of the shared error window and the notification that follows a dismissal.
// The window is one object for all tests, so the fixture empties it before and after each of them.
// In between, its observer records which token each notification carries, and the tests compare
// that record with the window's list.
class ErrorWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        MWErrorWindow::shared()->removeAllTokens();
        // Added after the window is emptied, so tokens left from elsewhere cannot enter the
        // record. The null object means dismissals of every token are heard.
        m_observer = NotificationCenter::defaultCenter().addObserver(MWErrorTokenDidDismissNotification, nullptr, nullptr,
            [this](const Notification& notification) { m_dismissed.push_back(notification.object.get()); });
    }
    void TearDown() override { MWErrorWindow::shared()->removeAllTokens(); }

    std::shared_ptr<NotificationCenter::Observer> m_observer;
    // Addresses for comparing identity only. They own nothing and are not dereferenced, since a
    // token may be gone by the time they are read.
    std::vector<void*> m_dismissed;
};

platform::Error error(const char* message)
{
    return platform::Error{"TestDomain", 1, message};
}

} // namespace

TEST_F(ErrorWindowTest, ListsTokensInTheOrderTheErrorsCame)
{
    MWErrorWindow* window = MWErrorWindow::shared();
    auto first = window->registerError(error("first"));
    auto second = window->registerError(error("second"));
    EXPECT_EQ(first->error().message, "first");
    EXPECT_EQ(window->tokens(), (std::vector{first, second}));
    EXPECT_TRUE(m_dismissed.empty());
}

TEST_F(ErrorWindowTest, DismissalRemovesTheTokenThenPostsItOnce)
{
    MWErrorWindow* window = MWErrorWindow::shared();
    auto first = window->registerError(error("first"));
    auto second = window->registerError(error("second"));
    std::vector<std::shared_ptr<MWErrorToken>> listedWhenPosted;
    // Copies the list at the moment of posting. If the token were taken off after the post, the
    // copy would hold both first and second.
    auto observer = NotificationCenter::defaultCenter().addObserver(MWErrorTokenDidDismissNotification, nullptr, nullptr,
        [&](const Notification&) { listedWhenPosted = window->tokens(); });

    first->dismissError();
    EXPECT_EQ(window->tokens(), (std::vector{second}));
    EXPECT_EQ(listedWhenPosted, (std::vector{second}));
    EXPECT_EQ(m_dismissed, (std::vector<void*>{first.get()}));

    // The caller's pointer keeps the token usable after it has left the window; a second dismissal
    // must add no second notification.
    first->dismissError();
    EXPECT_EQ(m_dismissed.size(), 1u);
}

TEST_F(ErrorWindowTest, ATokenOnlyTheWindowHeldOutlivesItsNotification)
{
    MWErrorWindow* window = MWErrorWindow::shared();
    // The returned shared pointer ends with this statement, leaving the window's list as the
    // owner. Dismissal takes the token off that list, so something must keep it alive until the
    // observer has read its message.
    MWErrorToken* token = window->registerError(error("only the window holds it")).get();
    std::string seen;
    auto observer = NotificationCenter::defaultCenter().addObserver(MWErrorTokenDidDismissNotification, nullptr, nullptr,
        [&](const Notification& notification) { seen = static_cast<MWErrorToken*>(notification.object.get())->error().message; });
    token->dismissError();
    EXPECT_EQ(seen, "only the window holds it");
    EXPECT_TRUE(window->tokens().empty());
}

TEST_F(ErrorWindowTest, AnObserverOfOneTokenHearsOnlyItsDismissal)
{
    MWErrorWindow* window = MWErrorWindow::shared();
    auto watched = window->registerError(error("watched"));
    auto other = window->registerError(error("other"));
    int heard = 0;
    // Passing the token's address as the object narrows this observer to that token, unlike the
    // fixture's, which passes null.
    auto observer = NotificationCenter::defaultCenter().addObserver(MWErrorTokenDidDismissNotification, watched.get(), nullptr,
        [&](const Notification&) { ++heard; });
    other->dismissError();
    EXPECT_EQ(heard, 0);
    watched->dismissError();
    EXPECT_EQ(heard, 1);
}
