// AccessibilityTreeTests: trees built at run time answering a pid's elements, parents, cycles, presses with
// reactions, element identity and hashing, and the trust checks that asked with a prompt.
#include "platform/Dispatch/testing/World.h"
#include "platform/System/AccessibilityElements.h"
#include "platform/System/AccessibilityTree.h"
#include "platform/System/AccessibilityTrust.h"
#include "platform/System/WindowServerScene.h"

#include <gtest/gtest.h>

#include <unistd.h>

using platform::foundation::Value;
using platform::system::AccessibilityTree;
using platform::system::WindowServerScene;

namespace {

// Must match the pid in the scene text in SetUp().
constexpr pid_t kScenePid = 301;

// Gives each test a scene for pid 301, on top of which it installs trees built in code, for its
// own pid or for that one. Tests change a tree through the shared pointer they keep and read it
// back through the AXUIElement calls, so they cover both sides. Installed trees, the scene and the
// call record are all process-wide, and the fixture clears them between tests.
class AccessibilityTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto scene = WindowServerScene::read(R"({"accessibility": [{"pid": 301, "children": [
            {"id": "window", "AXRole": "AXWindow", "children": [{"id": "label", "AXValue": "Picker"}]}]}]})");
        ASSERT_TRUE(scene.ok()) << scene.error().message;
        WindowServerScene::setCurrent(std::make_shared<WindowServerScene>(scene.value()));
        platform::system::clearAccessibilityCalls();
    }
    // Both pids are uninstalled whether or not the test used them, so that no tree answers for
    // them in the next test.
    void TearDown() override
    {
        AccessibilityTree::uninstall(getpid());
        AccessibilityTree::uninstall(kScenePid);
        WindowServerScene::setCurrent(nullptr);
    }

    // Checks the result code as well, so a call whose returned value is ignored is still a full
    // check. The attribute name goes into the failure message.
    static AXAttributeValue read(const AXUIElementRef& element, const char* attribute, AXError expected = kAXErrorSuccess)
    {
        AXAttributeValue value;
        EXPECT_EQ(AXUIElementCopyAttributeValue(element, attribute, value), expected) << attribute;
        return value;
    }
    // Gives an empty list when the attribute is not a list of elements, so callers check the size
    // or use at() before relying on an entry.
    static std::vector<AXUIElementRef> children(const AXUIElementRef& element)
    {
        // Kept in a local because get_if() returns a pointer into it.
        auto value = read(element, kAXChildrenAttribute);
        auto* list = std::get_if<std::vector<AXUIElementRef>>(&value);
        return list ? *list : std::vector<AXUIElementRef>();
    }

    platform::testing::World m_world;
};

// One tree is installed for two pids: the test's own, which the scene does not script, and 301,
// where the scene has a tree that must be hidden.
TEST_F(AccessibilityTreeTest, AnInstalledTreeAnswersItsPidAheadOfTheScene)
{
    auto tree = std::make_shared<AccessibilityTree>();
    auto window = tree->addChild(AccessibilityTree::kApplication, "own window", {{"AXRole", Value("AXWindow")}, {"AXTitle", Value(7)}});
    tree->addChild(window, "own label", {{"AXValue", Value("Own")}});
    AccessibilityTree::install(getpid(), tree);
    AccessibilityTree::install(kScenePid, tree);

    for (pid_t pid : {getpid(), kScenePid}) {
        SCOPED_TRACE(pid);
        auto application = AXUIElementCreateApplication(pid);
        // The test sets no role on the application node; the tree answers this by itself.
        EXPECT_EQ(std::get<Value>(read(application, kAXRoleAttribute)), Value("AXApplication"));
        auto windows = children(application);
        ASSERT_EQ(windows.size(), 1u);
        // Values keep their kind: a title that is a number stays a number.
        EXPECT_EQ(std::get<Value>(read(windows[0], "AXTitle")), Value(7));
        EXPECT_EQ(std::get<Value>(read(children(windows[0]).at(0), "AXValue")), Value("Own"));
        read(windows[0], "AXDescription", kAXErrorNoValue);
    }

    // Taking the tree away brings the scene's answers back, here its label "Picker" in place of
    // "Own".
    AccessibilityTree::uninstall(kScenePid);
    auto sceneWindow = children(AXUIElementCreateApplication(kScenePid)).at(0);
    EXPECT_EQ(std::get<Value>(read(children(sceneWindow).at(0), "AXValue")), Value("Picker"));

    auto calls = platform::system::accessibilityCalls();
    ASSERT_FALSE(calls.empty());
    // The first read was the role of the test's own pid, the first in the loop. A built tree's
    // application is recorded as "application".
    EXPECT_EQ(calls.front(), (platform::system::AccessibilityCall {getpid(), "application", "AXRole"}));
}

// "shared" is listed under both "first" and "second", while "orphan" is listed under "second" but
// has its parent cleared. Being someone's child and having a parent are thus separate facts.
TEST_F(AccessibilityTreeTest, ParentsAreWhereANodeWasFirstAppendedUnlessSetOrCleared)
{
    auto tree = std::make_shared<AccessibilityTree>();
    auto first = tree->addChild(AccessibilityTree::kApplication, "first");
    auto second = tree->addChild(AccessibilityTree::kApplication, "second");
    auto shared = tree->addChild(first, "shared");
    tree->appendChild(second, shared);
    auto orphan = tree->addChild(second, "orphan");
    tree->setParent(orphan, std::nullopt);
    AccessibilityTree::install(getpid(), tree);

    auto application = AXUIElementCreateApplication(getpid());
    auto top = children(application);
    ASSERT_EQ(top.size(), 2u);
    auto underSecond = children(top[1]);
    ASSERT_EQ(underSecond.size(), 2u);
    auto parent = read(underSecond[0], kAXParentAttribute);
    ASSERT_TRUE(std::holds_alternative<AXUIElementRef>(parent));
    // "shared" was reached through "second", yet it names "first", where it was added.
    EXPECT_TRUE(CFEqual(std::get<AXUIElementRef>(parent), top[0]));
    // "orphan" is still among the children of "second", but has no parent to report.
    read(underSecond[1], kAXParentAttribute, kAXErrorNoValue);
    read(application, kAXParentAttribute, kAXErrorNoValue);

    // The scene's elements know the element they were read from.
    auto sceneApplication = AXUIElementCreateApplication(kScenePid);
    auto sceneWindow = children(sceneApplication).at(0);
    auto sceneParent = read(children(sceneWindow).at(0), kAXParentAttribute);
    ASSERT_TRUE(std::holds_alternative<AXUIElementRef>(sceneParent));
    EXPECT_TRUE(CFEqual(std::get<AXUIElementRef>(sceneParent), sceneWindow));
    read(sceneApplication, kAXParentAttribute, kAXErrorNoValue);
}

TEST_F(AccessibilityTreeTest, ANodeMayBeItsOwnDescendantAndAttributesMayHaveAnyKindOrFail)
{
    auto tree = std::make_shared<AccessibilityTree>();
    auto loop = tree->addChild(AccessibilityTree::kApplication, "loop", {{"AXRole", Value("AXGroup")}});
    // Makes the application a child of its own child. Children are read one level at a time, so
    // the cycle does no harm as long as the reader does not walk down without a limit.
    tree->appendChild(loop, AccessibilityTree::kApplication);
    // A set AXChildren takes the place of the node's list of children and comes back as the string
    // it is.
    auto odd = tree->addChild(loop, "odd", {{"AXChildren", Value("not a list")}});
    tree->setFailing(odd, "AXRole");
    AccessibilityTree::install(getpid(), tree);

    auto application = AXUIElementCreateApplication(getpid());
    auto loopElement = children(application).at(0);
    auto below = children(loopElement);
    ASSERT_EQ(below.size(), 2u);
    EXPECT_TRUE(CFEqual(below[0], application));
    // Elements that compare equal must also hash alike, or a hashed collection would hold the same
    // element twice.
    EXPECT_EQ(CFHash(below[0]), CFHash(application));
    EXPECT_FALSE(CFEqual(below[1], application));
    // Read directly, since children() would turn the string into an empty list.
    EXPECT_EQ(std::get<Value>(read(below[1], kAXChildrenAttribute)), Value("not a list"));
    read(below[1], kAXRoleAttribute, kAXErrorCannotComplete);
    tree->setFailing(odd, "AXRole", false);
    // The element was fetched before the change and still sees it. With the failure lifted, the
    // answer is "no value", because "odd" was never given a role.
    read(below[1], kAXRoleAttribute, kAXErrorNoValue);
}

TEST_F(AccessibilityTreeTest, PressesAreRecordedAndRunTheirReactions)
{
    auto tree = std::make_shared<AccessibilityTree>();
    auto box = tree->addChild(AccessibilityTree::kApplication, "box", {{"AXRole", Value("AXCheckBox")}, {"AXValue", Value(0)}});
    // The reaction toggles the value: the first press turns 0 into 1 and the second turns 1 back
    // into 0. It receives the tree as an argument, so it need not capture the shared pointer.
    tree->setPressReaction(box, [box](AccessibilityTree& changed) {
        auto value = changed.attribute(box, "AXValue");
        changed.setAttribute(box, "AXValue", Value(value && value->integerValue() == 1 ? 0 : 1));
    });
    auto label = tree->addChild(AccessibilityTree::kApplication, "label");
    AccessibilityTree::install(getpid(), tree);

    auto elements = children(AXUIElementCreateApplication(getpid()));
    EXPECT_EQ(AXUIElementPerformAction(elements[0], kAXPressAction), kAXErrorSuccess);
    EXPECT_EQ(std::get<Value>(read(elements[0], "AXValue")), Value(1));
    EXPECT_EQ(AXUIElementPerformAction(elements[0], kAXPressAction), kAXErrorSuccess);
    EXPECT_EQ(std::get<Value>(read(elements[0], "AXValue")), Value(0));
    // A node without a reaction takes the press; other actions are refused but recorded.
    EXPECT_EQ(AXUIElementPerformAction(elements[1], kAXPressAction), kAXErrorSuccess);
    EXPECT_EQ(AXUIElementPerformAction(elements[1], "AXShowMenu"), kAXErrorActionUnsupported);
    // With no element there is no node to record the press on, and it is missing from the list
    // below.
    EXPECT_EQ(AXUIElementPerformAction(nullptr, kAXPressAction), kAXErrorIllegalArgument);

    EXPECT_EQ(tree->pressCount(box), 2u);
    // The refused AXShowMenu on this label is among the actions, but does not count as a press.
    EXPECT_EQ(tree->pressCount(label), 1u);
    std::vector<AccessibilityTree::Action> expected {
        {"box", "AXPress"}, {"box", "AXPress"}, {"label", "AXPress"}, {"label", "AXShowMenu"}};
    // Four entries in the order they were performed, across nodes.
    EXPECT_EQ(tree->actions(), expected);

    // The scene's elements take a press and do not change.
    auto sceneWindow = children(AXUIElementCreateApplication(kScenePid)).at(0);
    EXPECT_EQ(AXUIElementPerformAction(sceneWindow, kAXPressAction), kAXErrorSuccess);
    // Neither a built tree nor the scene knows this pid, so even a press fails.
    EXPECT_EQ(AXUIElementPerformAction(AXUIElementCreateApplication(999), kAXPressAction), kAXErrorCannotComplete);
}

// Needs no fixture: it uses the one shared trust object, and resets it at both ends so that
// neither earlier nor later tests are affected.
TEST(AccessibilityTrustChecks, ChecksWithThePromptOptionAreCountedEvenWhenNothingIsShown)
{
    auto& trust = platform::system::AccessibilityTrust::shared();
    trust.reset();
    // After a reset the process counts as trusted, so this check asks with the prompt option and
    // nothing is shown.
    EXPECT_TRUE(trust.isProcessTrustedWithOptions(true));
    EXPECT_TRUE(trust.isProcessTrustedWithOptions(false));
    // Only the check that passed true is counted; the one with false is not.
    EXPECT_EQ(trust.promptingCheckCount(), 1u);
    EXPECT_EQ(trust.promptCount(), 0u);
    trust.setTrusted(false);
    EXPECT_FALSE(trust.isProcessTrustedWithOptions(true));
    EXPECT_EQ(trust.promptingCheckCount(), 2u);
    // The second check with the option finds the process untrusted, and so is the first to show a
    // prompt: two checks, one prompt.
    EXPECT_EQ(trust.promptCount(), 1u);
    trust.reset();
    EXPECT_EQ(trust.promptingCheckCount(), 0u);
}

} // namespace
