// AccessibilityElementsTests: attributes of scripted trees, reads that fail or stall past the messaging timeout
// on the virtual clock, element identity and the call record.
#include "platform/Dispatch/testing/World.h"
#include "platform/System/AccessibilityElements.h"
#include "platform/System/WindowServerScene.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::foundation::Value;
using platform::system::WindowServerScene;

namespace {

// Puts a small scripted tree for pid 301 in place as the current scene, and the tests read it
// through the AXUIElement calls. Reads take their time from the virtual clock in m_world and leave
// entries in a process-wide record, so the tests can check cost and order as well as values.
class AccessibilityElementsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application's 0.01 s latency also applies to "bar", which sets none; "slow" sets its
        // own 0.4 s. "broken" has a string for its position, and a size that is listed as failing.
        auto scene = WindowServerScene::read(R"({"accessibility": [{"pid": 301, "latency": 0.01, "children": [
            {"id": "bar", "AXRole": "AXMenuBar", "AXPosition": [10, 0], "AXSize": [200, 24], "children": [
                {"id": "slow", "latency": 0.4, "AXIdentifier": "com.apple.menuextra.sound"},
                {"id": "broken", "AXPosition": "here", "failing": ["AXSize"], "AXSize": [1, 1]}]}]}]})");
        // A fatal failure here keeps the test body from running against a scene that did not
        // parse.
        ASSERT_TRUE(scene.ok()) << scene.error().message;
        WindowServerScene::setCurrent(std::make_shared<WindowServerScene>(scene.value()));
        // The call record outlives a test, so entries from an earlier one would otherwise show up
        // in the comparison of recorded calls.
        platform::system::clearAccessibilityCalls();
    }
    void TearDown() override { WindowServerScene::setCurrent(nullptr); }

    static std::vector<AXUIElementRef> children(const AXUIElementRef& element)
    {
        AXAttributeValue value;
        EXPECT_EQ(AXUIElementCopyAttributeValue(element, kAXChildrenAttribute, value), kAXErrorSuccess);
        return std::get<std::vector<AXUIElementRef>>(value);
    }

    // Built before SetUp() and destroyed after TearDown(), so the virtual clock is there for the
    // whole test.
    platform::testing::World m_world;
};

TEST_F(AccessibilityElementsTest, AttributesReadAsValuesPointsSizesAndElements)
{
    auto application = AXUIElementCreateApplication(301);
    AXAttributeValue value;
    EXPECT_EQ(AXUIElementCopyAttributeValue(application, kAXRoleAttribute, value), kAXErrorSuccess);
    EXPECT_EQ(std::get<Value>(value), Value("AXApplication"));

    auto bar = children(application).at(0);
    ASSERT_EQ(AXUIElementCopyAttributeValue(bar, kAXPositionAttribute, value), kAXErrorSuccess);
    CGPoint point;
    EXPECT_TRUE(AXValueGetValue(std::get<AXValueRef>(value), kAXValueCGPointType, &point));
    EXPECT_EQ(point, CGPointMake(10, 0));
    CGSize size;
    // The value holds a point, and asking for it as a size fails instead of converting.
    EXPECT_FALSE(AXValueGetValue(std::get<AXValueRef>(value), kAXValueCGSizeType, &size));
    EXPECT_EQ(AXUIElementCopyAttributeValue(bar, kAXIdentifierAttribute, value), kAXErrorNoValue);
    // A failed read also empties the out value, which still held the position from the read above.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(value));

    auto broken = children(bar).at(1);
    EXPECT_EQ(AXUIElementCopyAttributeValue(broken, kAXPositionAttribute, value), kAXErrorSuccess);
    // The odd position arrives as the plain string it was written as, not as a point and not as an
    // error.
    EXPECT_EQ(std::get<Value>(value), Value("here"));
    // "failing" wins over the [1, 1] the scene gives for this attribute.
    EXPECT_EQ(AXUIElementCopyAttributeValue(broken, kAXSizeAttribute, value), kAXErrorCannotComplete);
    EXPECT_EQ(AXUIElementCopyAttributeValue(broken, kAXChildrenAttribute, value), kAXErrorNoValue);
}

TEST_F(AccessibilityElementsTest, ReadsCostTheirLatencyAndStallAtTheMessagingTimeout)
{
    auto application = AXUIElementCreateApplication(301);
    auto start = m_world.now();
    auto slow = children(children(application).at(0)).at(0);
    // Two reads of children, of the application and of "bar", at 10 ms each.
    EXPECT_EQ(m_world.now() - start, 20ms);

    AXAttributeValue value;
    start = m_world.now();
    EXPECT_EQ(AXUIElementCopyAttributeValue(slow, kAXIdentifierAttribute, value), kAXErrorSuccess);
    EXPECT_EQ(m_world.now() - start, 400ms);

    // 0.25 s is shorter than the element's 0.4 s latency, so the next read gives up after 250 ms
    // rather than 400 and returns an error.
    ASSERT_EQ(AXUIElementSetMessagingTimeout(slow, 0.25f), kAXErrorSuccess);
    start = m_world.now();
    EXPECT_EQ(AXUIElementCopyAttributeValue(slow, kAXIdentifierAttribute, value), kAXErrorCannotComplete);
    EXPECT_NEAR(std::chrono::duration<double>(m_world.now() - start).count(), 0.25, 1e-6);

    // The timeout belongs to the element object, not to the element it stands for.
    auto again = children(children(application).at(0)).at(0);
    // A new object for the same element still has the default timeout, which is long enough for
    // the 400 ms read.
    EXPECT_EQ(AXUIElementCopyAttributeValue(again, kAXIdentifierAttribute, value), kAXErrorSuccess);
}

// A pid the scene has no tree for and a null element give different errors, and neither moves the
// clock.
TEST_F(AccessibilityElementsTest, ProcessesWithoutTreesFailAtOnce)
{
    auto start = m_world.now();
    AXAttributeValue value;
    EXPECT_EQ(AXUIElementCopyAttributeValue(AXUIElementCreateApplication(999), kAXChildrenAttribute, value), kAXErrorCannotComplete);
    EXPECT_EQ(AXUIElementCopyAttributeValue(nullptr, kAXChildrenAttribute, value), kAXErrorIllegalArgument);
    EXPECT_EQ(m_world.now(), start);
}

TEST_F(AccessibilityElementsTest, ElementsEqualWhenTheyStandForTheSameElement)
{
    auto first = children(AXUIElementCreateApplication(301)).at(0);
    auto second = children(AXUIElementCreateApplication(301)).at(0);
    // The references themselves differ, because each read makes a new object; CFEqual compares
    // what they stand for.
    EXPECT_NE(first, second);
    EXPECT_TRUE(CFEqual(first, second));
    EXPECT_FALSE(CFEqual(first, children(first).at(0)));
    // Holds even for a pid that has no tree in the scene.
    EXPECT_TRUE(CFEqual(AXUIElementCreateApplication(5), AXUIElementCreateApplication(5)));
}

TEST_F(AccessibilityElementsTest, ReadsAreRecordedByElementName)
{
    auto bar = children(AXUIElementCreateApplication(301)).at(0);
    AXAttributeValue value;
    (void)AXUIElementCopyAttributeValue(bar, kAXRoleAttribute, value);
    const std::vector<platform::system::AccessibilityCall> expected = {
        {301, "301", "AXChildren"},
        {301, "bar", "AXRole"},
    };
    EXPECT_EQ(platform::system::accessibilityCalls(), expected);
}

} // namespace
