// QXEnvironmentRuntimeTests: the view stack shared with the runtime, the build-time stack, and environments views inherit.
#include "QXEnvironmentRuntime.h"

#include <gtest/gtest.h>

#include "platform/AppKit/View.h"
#include "platform/Dispatch/testing/World.h"

#include "MarkupActsTesting.h"
#include "QXEnvironment.h"

using acts_testing::DeviceSourceModel;
using acts_testing::make;
using acts_testing::SourceModel;
using acts_testing::WindowModel;
using platform::appkit::View;

TEST(QXEnvironmentRuntime, PushesAndPopsKeepTheInnermostViewOnTop)
{
    auto a = View::create();
    auto b = View::create();
    // The pushed view is read for '+' steps alone; the other steps leave it null.
    struct Step { const char* name; char op; std::shared_ptr<View> pushed; std::shared_ptr<View> current; size_t depth; };
    // The steps share one stack, so their order matters: each depth follows from the steps before
    // it. Popping an empty stack leaves it empty, at the start as well as at the end.
    const Step steps[] = {
        {"pop with nothing pushed", '-', nullptr, nullptr, 0},
        {"push A", '+', a, a, 1},
        {"push B", '+', b, b, 2},
        {"pop: A again", '-', nullptr, a, 1},
        {"pop: empty", '-', nullptr, nullptr, 0},
        {"pop on the empty stack", '-', nullptr, nullptr, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.op == '+')
            QXEnvironmentRuntime::pushView(step.pushed);
        else
            QXEnvironmentRuntime::popView();
        EXPECT_EQ(QXEnvironmentRuntime::currentView(), step.current);
        EXPECT_EQ(QXEnvironmentRuntime::currentViewStack().size(), step.depth);
        // One stack: the runtime's own view lookup sees the same views.
        EXPECT_EQ(QXEnvironment::view(), step.current);
    }
}

TEST(QXEnvironmentRuntime, TheWholeStackIsWrittenAndTheRuntimesScopesNestInsideIt)
{
    auto a = View::create();
    auto b = View::create();
    auto c = View::create();
    // Replaces the whole stack at once. The last entry is the innermost, so b becomes the current
    // view.
    QXEnvironmentRuntime::setCurrentViewStack({a, b});
    {
        // The scope adds c on top of what was written and takes it off when the block ends, which
        // makes b current again.
        QXEnvironment::ViewScope scope(c);
        EXPECT_EQ(QXEnvironmentRuntime::currentViewStack(), (QXEnvironmentRuntime::ViewStack{a, b, c}));
    }
    EXPECT_EQ(QXEnvironmentRuntime::currentView(), b);
    // The stack is reached through static calls and outlives this test, so it is emptied for tests
    // that expect to start with none.
    QXEnvironmentRuntime::setCurrentViewStack({});
    EXPECT_EQ(QXEnvironmentRuntime::currentView(), nullptr);
    EXPECT_EQ(QXEnvironment::depth(), 0u);
}

TEST(QXEnvironmentRuntime, TheBuildStackHoldsAnEnvironmentForItsScope)
{
    platform::testing::World world;
    auto outer = make<SourceModel>();
    auto inner = make<WindowModel>();
    EXPECT_TRUE(QXEnvironmentRuntime::environmentStack().empty());
    {
        // Each scope pushes its environment when built and pops it when its block ends, so the
        // nested blocks set the order.
        QXEnvironmentRuntime::BuildScope building(QXMarkupEnvironmentValues(outer).values());
        {
            QXEnvironmentRuntime::BuildScope nested(QXMarkupEnvironmentValues(inner).values());
            ASSERT_EQ(QXEnvironmentRuntime::environmentStack().size(), 2u);
            // The innermost environment is at the back. It is a separate entry and not merged with
            // the outer one; each holds a single object, so its first entry is the one to look at.
            EXPECT_EQ(QXEnvironmentRuntime::environmentStack().back().begin()->second, inner);
        }
        ASSERT_EQ(QXEnvironmentRuntime::environmentStack().size(), 1u);
        EXPECT_EQ(QXEnvironmentRuntime::environmentStack().back().begin()->second, outer);
    }
    EXPECT_TRUE(QXEnvironmentRuntime::environmentStack().empty());
    // Popping with nothing pushed has no effect, as with the view stack.
    QXEnvironmentRuntime::popEnvironment();
    EXPECT_TRUE(QXEnvironmentRuntime::environmentStack().empty());
}

TEST(QXMarkupEnvironmentValues, OneObjectIsFiledUnderItsOwnClass)
{
    auto source = make<DeviceSourceModel>();
    QXMarkupEnvironmentValues values(source);
    ASSERT_EQ(values.values().size(), 1u);
    EXPECT_EQ(values.values().begin()->first, std::type_index(typeid(DeviceSourceModel)));
    EXPECT_EQ(values.values().begin()->second, source);
    // Equal by what they file, so markup compiled twice around one model compares equal.
    EXPECT_TRUE(values.isEqualToObject(QXMarkupEnvironmentValues(source)));
    // Another object of the same class is not equal: the comparison goes by which object is filed,
    // not by its class.
    EXPECT_FALSE(values.isEqualToObject(QXMarkupEnvironmentValues(make<DeviceSourceModel>())));
    // A null object files nothing, rather than a null entry under some class.
    EXPECT_TRUE(QXMarkupEnvironmentValues(nullptr).values().empty());
}

TEST(QXMarkupEnvironmentValues, AViewInheritsItsAncestorsEnvironmentsTheNearerWinning)
{
    auto s1 = make<SourceModel>();
    auto s2 = make<SourceModel>();
    auto window = make<WindowModel>();
    auto root = View::create();
    auto host = View::create();
    auto row = View::create();
    auto sibling = View::create();
    auto bare = View::create();
    // The tree is root, then host, then row and sibling side by side; bare stays outside it.
    root->addSubview(host);
    host->addSubview(row);
    host->addSubview(sibling);
    // The window is filed at the root and a source at both host and row, so row has to find its
    // window two levels up and choose between two sources.
    QXAttachEnvironment(*root, QXMarkupEnvironmentValues(window).values());
    QXAttachEnvironment(*host, QXMarkupEnvironmentValues(s1).values());
    QXAttachEnvironment(*row, QXMarkupEnvironmentValues(s2).values());
    const auto sourceKey = std::type_index(typeid(SourceModel));
    const auto windowKey = std::type_index(typeid(WindowModel));

    // The source is null where the view should inherit none.
    struct Row { const char* name; std::shared_ptr<View> view; std::shared_ptr<QXModelBase> source; bool window; };
    const Row rows[] = {
        {"the nearer view's source wins", row, s2, true},
        {"a sibling without its own takes the parent's", sibling, s1, true},
        {"a view in a tree where none carries one", bare, nullptr, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto inherited = QXInheritedEnvironmentValues(*r.view);
        // A missing key is read as null, so that one comparison covers both the views that inherit
        // a source and the one that does not.
        EXPECT_EQ(inherited.count(sourceKey) ? inherited.at(sourceKey) : nullptr, r.source);
        EXPECT_EQ(inherited.count(windowKey) == 1, r.window);
    }
    // An empty environment removes what the view carried.
    QXAttachEnvironment(*row, {});
    EXPECT_EQ(QXAttachedEnvironment(*row), nullptr);
    // With its own s2 gone, row falls back to the s1 of its host, just as sibling did above.
    EXPECT_EQ(QXInheritedEnvironmentValues(*row).at(sourceKey), s1);
}
