// QXBuilderRendererTests: markup made into objects through the runtime, the log lines of what it refuses, actions run
// for a view, and the reaper clearing a tree after the object built from it goes.
#include "QXBuilderRenderer.h"

#include <gtest/gtest.h>

#include "platform/AppKit/View.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/Foundation/testing/SystemLogCapture.h"

#include "QXBuilderAction.h"
#include "QXBuilderActionButtonView.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXEnvironmentRuntime.h"
#include "QXInfo.h"
#include "TNQXInfoReaper.h"

using platform::appkit::View;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::foundation::testing::SystemLogCapture;

namespace {

// The dictionary comes in by value, so the class entry goes into this call's own copy and calls
// can nest: a classed view can hold an Array of further classed views under qxChildren.
Value classed(const char* name, Dictionary more = {})
{
    more.set(Value("nsClass"), Value(QXClass(name)));
    return Value(std::move(more));
}

} // namespace

TEST(QXBuilderRenderer, MarkupBecomesAViewUnderTheRootKey)
{
    platform::testing::World world;
    auto info = QXBuilderRenderer::infoFromMarkup(classed("QXView"), "Panel");
    EXPECT_EQ(info->key(), "Panel");
    // No key is passed here, unlike the "Panel" call above, so the made view's info has to carry
    // kRootKey.
    auto made = QXBuilderRenderer::viewFromMarkup(classed("QXBuilderActionButtonView", {{"axTitle", "Play"}}));
    // A stop rather than an expectation, because the result is dereferenced on the next line.
    ASSERT_TRUE(made.ok()) << made.error().message;
    auto button = std::dynamic_pointer_cast<QXBuilderActionButtonView>(*made);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->vlInfo()->key(), QXBuilderRenderer::kRootKey);
    EXPECT_EQ(button->accessibilityLabel(), "Play");
    EXPECT_FALSE(button->vlHelper().isHelper());
}

TEST(QXBuilderRenderer, WhatIsRefusedOrNotAViewIsLogged)
{
    platform::testing::World world;
    // The error flag separates a failed result from a successful one that holds a null view; both
    // are refusals, and both leave lines in the log.
    struct Row {
        const char* name;
        Value markup;
        bool error;
        std::vector<std::string> linesStartingWith;
    };
    // The unknown class fails the call and logs two entries, the failure and a call stack. The
    // popover is made without error but is no view, so the caller gets ok with null and one line.
    const Row rows[] = {
        {"a class the runtime does not know", Value(Dictionary{{"qxClass", "NoSuchView"}}), true,
            {"QXMarkupBuilderTest: objectFromMarkup failed: ", "QXMarkupBuilderTest: call stack:\n"}},
        {"a window where a view was asked for", classed("QXPopover"), false,
            {"QXMarkupBuilderTest: viewFromMarkup expected NSView, got "}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Made anew for each row, so lines logged by one row do not count towards the next.
        SystemLogCapture log;
        auto made = QXBuilderRenderer::viewFromMarkup(row.markup);
        EXPECT_EQ(!made.ok(), row.error);
        if (made.ok()) {
            EXPECT_EQ(*made, nullptr);
        }
        // The sizes must agree before the loop, which uses the index of a logged line to pick its
        // expected start.
        ASSERT_EQ(log.lines().size(), row.linesStartingWith.size());
        // rfind with position 0 can match at the very start alone, so it gives 0 for a right
        // prefix and npos otherwise. The rest of the line, such as the frames of a call stack, is
        // free to vary.
        for (size_t i = 0; i < log.lines().size(); ++i)
            EXPECT_EQ(log.lines()[i].rfind(row.linesStartingWith[i], 0), 0u) << log.lines()[i];
    }
}

TEST(QXBuilderAction, TheViewIsPoppedOnEveryPath)
{
    platform::testing::World world;
    auto view = View::create();
    // The closures in the rows write to this by reference, so it is declared before them and
    // outlives them.
    std::shared_ptr<View> seen;
    struct Row { const char* name; std::shared_ptr<QXBuilderAction> action; bool throws; };
    const Row rows[] = {
        {"the view closure, with the view current", QXBuilderAction::initWithViewBlock([&](const auto& v) { seen = QXEnvironmentRuntime::currentView() == v ? v : nullptr; }), false},
        {"the plain closure", QXBuilderAction::initWithBlock([&] { seen = QXEnvironmentRuntime::currentView(); }), false},
        {"neither closure", std::make_shared<QXBuilderAction>(), false},
        {"a closure that throws", QXBuilderAction::initWithBlock([] { throw std::runtime_error("refused"); }), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        seen.reset();
        if (row.throws)
            EXPECT_THROW(row.action->performWithView(view), std::runtime_error);
        else
            row.action->performWithView(view);
        // Nothing was pushed before the loop, so null here means that the action took its own view
        // off again. Had the throwing row left its view behind, that view would show up as the
        // current one.
        EXPECT_EQ(QXEnvironmentRuntime::currentView(), nullptr);
    }
    // The view closure wins over the plain one.
    auto both = QXBuilderAction::initWithBlock([&] { seen = nullptr; });
    // The plain closure sets seen to null, so seen can equal the view at the end only if the view
    // closure ran and the plain one did not run after it.
    both->setViewBlock([&](const auto& v) { seen = v; });
    both->performWithView(view);
    EXPECT_EQ(seen, view);
}

TEST(TNQXInfoReaper, TheTreeIsClearedOnALaterTurnAfterTheObjectGoes)
{
    platform::testing::World world;
    auto made = QXBuilderRenderer::viewFromMarkup(classed("QXView", {{"qxChildren", Value(Array{classed("QXView")})}}));
    ASSERT_TRUE(made.ok());
    // The info is held by the test from here on, so its links can still be asked for once the view
    // is gone.
    auto root = std::dynamic_pointer_cast<QXView>(*made)->vlInfo();
    // Kept past its parent, so its info (and through it the root) stays to be watched.
    auto child = std::dynamic_pointer_cast<QXView>((*made)->subviews().at(0));
    // Held weakly, so that the watch itself does not keep the parent alive.
    std::weak_ptr<View> weakParent = *made;
    // A child in a list is linked under the list's key and its index, so the first of qxChildren
    // is "qxChildren.0".
    ASSERT_EQ(root->objectForChildKey("qxChildren.0"), child);
    // Drops the test's one strong reference to the parent; the check below proves that nothing
    // else held it.
    made = std::shared_ptr<View>();
    ASSERT_TRUE(weakParent.expired());
    // The teardown only scheduled the clearing: the links are still there.
    EXPECT_EQ(root->objectForChildKey("qxChildren.0"), child);
    // Runs the scheduled clearing; the same lookup gives the child before this call and null after
    // it.
    world.runUntilIdle();
    EXPECT_EQ(root->objectForChildKey("qxChildren.0"), nullptr);
    EXPECT_NE(child->vlInfo(), nullptr) << "the objects outlive the links to them";
}

TEST(TNQXInfoReaper, ClearTreeCutsEveryLinkOnceAndLeavesRegisteredInfosAlone)
{
    platform::testing::World world;
    ASSERT_TRUE(QXInfo::mergeInfoDictionary(Value(Dictionary{{"ReaperShared", classed("QXView", {{"qxChildren", Value(Array{classed("QXView")})}})}})).ok());
    // The two children differ in how they are given: qxContentView holds its markup inline, while
    // qxShared names the info registered above by its text.
    auto root = QXInfo::infoWithKey("Root", Value(Dictionary{{"qxContentView", classed("QXView")}, {"qxShared", "ReaperShared"}}));
    auto contentInfo = root->childInfoForKey("qxContentView");
    auto contentView = vlObjectFromInfo<QXView>(contentInfo, "QXView");
    ASSERT_TRUE(contentView.ok());
    auto sharedInfo = root->childInfoForKey("qxShared");
    ASSERT_NE(sharedInfo, nullptr);
    auto sharedView = vlObjectFromInfo<QXView>(sharedInfo, "QXView");
    ASSERT_TRUE(sharedView.ok());
    // The link has to exist before the clearing, or finding it afterwards would prove nothing.
    ASSERT_NE(sharedInfo->objectForChildKey("qxChildren.0"), nullptr);

    // Begun at the child, the walk reaches the parent and through it the child again: each once.
    TNQXInfoReaper::clearTree(contentInfo);
    EXPECT_EQ(root->objectForChildKey("qxContentView"), nullptr);
    // The root's own link to the shared object is cut like the other; what stays whole is the tree
    // below the shared info.
    EXPECT_EQ(root->objectForChildKey("qxShared"), nullptr);
    // A child named by a text is a registered info that other trees share: not entered.
    EXPECT_NE(sharedInfo->objectForChildKey("qxChildren.0"), nullptr);
    EXPECT_NE(*contentView, nullptr);
}
