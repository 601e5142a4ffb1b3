// VoiceOverCursorTests: VoiceOver's cursor tells the application of each move onto another element, with the
// element, and there is no cursor while VoiceOver is off.
#include "platform/AppKit/VoiceOverCursor.h"

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Observation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform::appkit;
using platform::observation::Notification;
using platform::observation::NotificationCenter;

namespace {

// Records the element of each focus notice the workspace posts while a test switches VoiceOver on
// and off and moves its cursor. The workspace and the cursor are shared by the whole process, so
// both are reset before and after each test. The tests compare the recorded list with what
// moveTo() returns and with the element the cursor reports.
class VoiceOverCursorTest : public testing::Test {
protected:
    void SetUp() override
    {
        Workspace::shared().reset();
        VoiceOverCursor::reset();
        m_token = NotificationCenter::defaultCenter().addObserver(kWorkspaceAccessibilityFocusedElementDidChangeNotification,
            nullptr, nullptr, [this](const Notification& notice) {
                const auto* dictionary = notice.userInfo.dictionary();
                const auto* entry = dictionary ? dictionary->find(kAccessibilityFocusedElementKey) : nullptr;
                // A notice without an element is recorded as null rather than dropped, so the
                // list's size counts every notice received.
                focused.push_back(entry ? AccessibilityElementValue::fromValue(*entry) : nullptr);
            });
    }
    void TearDown() override
    {
        Workspace::shared().reset();
        VoiceOverCursor::reset();
    }

    std::vector<std::shared_ptr<AccessibilityObject>> focused;

private:
    std::shared_ptr<NotificationCenter::Observer> m_token;
};

TEST_F(VoiceOverCursorTest, EachMoveOntoAnotherElementIsPostedWithTheElement)
{
    auto first = std::make_shared<View>(CGRectMake(0, 0, 10, 10));
    auto second = std::make_shared<View>(CGRectMake(0, 0, 10, 10));
    Workspace::shared().postVoiceOverEnabled(true);

    EXPECT_TRUE(VoiceOverCursor::moveTo(first->accessibilityObjectPointer()));
    EXPECT_FALSE(VoiceOverCursor::moveTo(first->accessibilityObjectPointer())) << "already there";
    EXPECT_TRUE(VoiceOverCursor::moveTo(second->accessibilityObjectPointer()));
    // Moving onto nothing is refused and posts no notice, so the list stays at two and the cursor
    // stays on the second element.
    EXPECT_FALSE(VoiceOverCursor::moveTo(nullptr));
    ASSERT_EQ(focused.size(), 2u);
    EXPECT_EQ(focused[0], first->accessibilityObjectPointer());
    EXPECT_EQ(focused[1], second->accessibilityObjectPointer());
    EXPECT_EQ(VoiceOverCursor::focusedElement(), second->accessibilityObjectPointer());

    // The cursor does not keep its element alive.
    focused.clear();
    // The recorded list holds shared pointers, so it has to be emptied first; otherwise it could
    // keep the element alive and the cursor would still find it.
    second.reset();
    EXPECT_EQ(VoiceOverCursor::focusedElement(), nullptr);
}

TEST_F(VoiceOverCursorTest, WithoutVoiceOverNothingMovesAndARestartStartsOnNothing)
{
    auto view = std::make_shared<View>(CGRectMake(0, 0, 10, 10));
    // Nothing has switched VoiceOver on since the reset in SetUp.
    EXPECT_FALSE(VoiceOverCursor::moveTo(view->accessibilityObjectPointer()));
    EXPECT_TRUE(focused.empty());
    EXPECT_EQ(VoiceOverCursor::focusedElement(), nullptr);

    Workspace::shared().postVoiceOverEnabled(true);
    ASSERT_TRUE(VoiceOverCursor::moveTo(view->accessibilityObjectPointer()));
    Workspace::shared().postVoiceOverEnabled(false);
    // Switching off forgets the element. That is why the move after the restart counts as new,
    // although it goes to the same view.
    EXPECT_EQ(VoiceOverCursor::focusedElement(), nullptr);
    EXPECT_FALSE(VoiceOverCursor::moveTo(view->accessibilityObjectPointer()));
    Workspace::shared().postVoiceOverEnabled(true);
    EXPECT_TRUE(VoiceOverCursor::moveTo(view->accessibilityObjectPointer())) << "the same element, after a restart";
    // One notice from before the restart and one from after it; the refused moves added none.
    EXPECT_EQ(focused.size(), 2u);
}

} // namespace
