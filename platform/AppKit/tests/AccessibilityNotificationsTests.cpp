// AccessibilityNotificationsTests: notifications posted for the application, views and windows, recorded in order with their user information, holding their elements weakly.
#include "platform/AppKit/AccessibilityNotifications.h"

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

#include <gtest/gtest.h>

#include <thread>

using namespace platform::appkit;

namespace {

// Posts accessibility notifications and reads back the record that AccessibilityNotifications
// keeps, checking order, element kinds, typed user information and lifetime. The record is static
// state shared by the tests, so the fixture empties it on both sides of each one. A test posts
// first, then copies the record with posted() and examines the copy. userInfoValue serves the
// first test there by fetching an entry by key and exact type.
class AccessibilityNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override { AccessibilityNotifications::reset(); }
    void TearDown() override { AccessibilityNotifications::reset(); }
};

// Null means either that the key is absent or that its value holds another type than T; callers
// can't tell the two apart. The pointer leads into the record passed in, so that record must
// outlive it.
template<class T>
const T* userInfoValue(const PostedAccessibilityNotification& posted, const char* key)
{
    auto found = posted.userInfo.find(key);
    return found == posted.userInfo.end() ? nullptr : std::get_if<T>(&found->second);
}

} // namespace

TEST_F(AccessibilityNotificationsTest, RecordsEachNoticeInOrderWithItsElementAndKeys)
{
    auto window = Window::create(CGRectMake(0, 0, 200, 100));
    auto view = View::create(CGRectMake(0, 0, 20, 20));
    window->contentView()->addSubview(view);

    // The values are spelled as std::string and int64_t because userInfoValue asks for exactly
    // those alternatives below.
    postAccessibilityNotification(AccessibilityElement::application(), kAccessibilityAnnouncementRequestedNotification,
        {{kAccessibilityAnnouncementKey, std::string("Speakers muted")}, {kAccessibilityPriorityKey, int64_t(kAccessibilityPriorityHigh)}});
    postAccessibilityNotification(AccessibilityElement::view(view), kAccessibilityFocusedUIElementChangedNotification);
    postAccessibilityNotification(AccessibilityElement::window(window), kAccessibilityLayoutChangedNotification,
        {{kAccessibilityUIElementsKey, std::vector<std::weak_ptr<View>> {view}}});
    // From another thread, after the others.
    std::thread([] {
        // The join finishes this post before the snapshot is taken, which is what makes its place
        // as posted[3] certain.
        postAccessibilityNotification(AccessibilityElement::application(), kAccessibilityAnnouncementRequestedNotification,
            {{kAccessibilityAnnouncementKey, std::string("3 devices removed")}, {kAccessibilityPriorityKey, int64_t(kAccessibilityPriorityLow)}});
    }).join();

    const auto posted = AccessibilityNotifications::posted();
    // Fatal on a mismatch, since the indexing below would run past the end of a shorter record.
    ASSERT_EQ(posted.size(), 4u);

    EXPECT_TRUE(posted[0].element.isApplication());
    EXPECT_EQ(posted[0].name, kAccessibilityAnnouncementRequestedNotification);
    ASSERT_TRUE(userInfoValue<std::string>(posted[0], kAccessibilityAnnouncementKey));
    EXPECT_EQ(*userInfoValue<std::string>(posted[0], kAccessibilityAnnouncementKey), "Speakers muted");
    ASSERT_TRUE(userInfoValue<int64_t>(posted[0], kAccessibilityPriorityKey)) << "the priority is an integer";
    // Written as a number, not as the constant, so that a changed value of the constant fails
    // here.
    EXPECT_EQ(*userInfoValue<int64_t>(posted[0], kAccessibilityPriorityKey), 90);

    EXPECT_FALSE(posted[1].element.isApplication());
    EXPECT_EQ(posted[1].element.viewElement(), view);
    // An element of one kind answers null when asked for the other kind.
    EXPECT_EQ(posted[1].element.windowElement(), nullptr);
    EXPECT_TRUE(posted[1].userInfo.empty());

    EXPECT_EQ(posted[2].element.windowElement(), window);
    EXPECT_EQ(posted[2].name, kAccessibilityLayoutChangedNotification);
    const auto* elements = userInfoValue<std::vector<std::weak_ptr<View>>>(posted[2], kAccessibilityUIElementsKey);
    ASSERT_TRUE(elements);
    ASSERT_EQ(elements->size(), 1u);
    EXPECT_EQ(elements->front().lock(), view);

    ASSERT_TRUE(userInfoValue<std::string>(posted[3], kAccessibilityAnnouncementKey));
    EXPECT_EQ(*userInfoValue<std::string>(posted[3], kAccessibilityAnnouncementKey), "3 devices removed");
    EXPECT_EQ(*userInfoValue<int64_t>(posted[3], kAccessibilityPriorityKey), 10);
}

TEST_F(AccessibilityNotificationsTest, ARecordedNoticeKeepsNoViewAlive)
{
    std::weak_ptr<View> gone;
    {
        auto view = View::create(CGRectMake(0, 0, 10, 10));
        gone = view;
        // The view goes in twice, as the element and inside the user information, because either
        // place could keep it alive by holding a strong pointer.
        postAccessibilityNotification(AccessibilityElement::view(view), kAccessibilityUIElementDestroyedNotification,
            {{kAccessibilityUIElementsKey, std::vector<std::weak_ptr<View>> {view}}});
    }
    EXPECT_TRUE(gone.expired());
    const auto posted = AccessibilityNotifications::posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].element.viewElement(), nullptr);
    // A dead view leaves viewElement() null, just as an application element might, so the kind has
    // to be remembered apart from the pointer.
    EXPECT_FALSE(posted[0].element.isApplication()) << "still a view's notice";
}

TEST_F(AccessibilityNotificationsTest, KeepsOnlyTheLatestNotices)
{
    // Posts the indexes 0 to kMaxKept + 4, five more than fit. The five oldest, 0 to 4, drop out,
    // so the front is "5" and the back is kMaxKept + 4.
    for (size_t index = 0; index < AccessibilityNotifications::kMaxKept + 5; ++index)
        postAccessibilityNotification(AccessibilityElement::application(), kAccessibilityAnnouncementRequestedNotification,
            {{kAccessibilityAnnouncementKey, std::to_string(index)}});
    const auto posted = AccessibilityNotifications::posted();
    ASSERT_EQ(posted.size(), AccessibilityNotifications::kMaxKept);
    EXPECT_EQ(std::get<std::string>(posted.front().userInfo.at(kAccessibilityAnnouncementKey)), "5");
    EXPECT_EQ(std::get<std::string>(posted.back().userInfo.at(kAccessibilityAnnouncementKey)),
        std::to_string(AccessibilityNotifications::kMaxKept + 4));
}
