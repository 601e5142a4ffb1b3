// ViewRestyleTests: which views a restyle pass updates and redraws, hidden subtrees left until shown, the
// setHidden: hook installed once, and binding objects with and without the private style pair.
#include "ViewRestyle.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "MarkupFlexHostView.h"
#include "QXElement.h"
#include "QXElementPrivateStyles.h"
#include "QXInfo.h"
#include "QXView.h"
#include "platform/AppKit/View.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Dictionary.h"

using platform::appkit::View;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Counts the runtime's updates of it.
class CountingView : public QXView {
public:
    bool vlUpdateCustom() override
    {
        ++updates;
        return false;
    }
    int updates = 0;
};

// A binding-object pair that reports changed styles for the elements in `changed`.
class RestyleTest : public ::testing::Test {
protected:
    // The pair is reached through static accessors and outlasts a test, while the installed
    // functions capture this fixture. Marking the pair missing on the way out restores the state
    // that the last test in this file expects.
    RestyleTest() { switchPair(true); }
    ~RestyleTest() override { switchPair(false); }

    // On: the runtime has the pair, which reports changed styles for the views in `changed`.
    void switchPair(bool on)
    {
        auto& styles = QXElementPrivateStyles::updateStyles();
        auto& painters = QXElementPrivateStyles::updatePaintersIfNeeded();
        styles.setMissing(!on);
        painters.setMissing(!on);
        if (!on)
            return;
        (void)styles.install("test", [this](const auto&, QXElement& element) { return changed.count(&element.view()) > 0; });
        (void)painters.install("test", [this](const auto&, QXElement& element, bool force) {
            // Painters are expected to be forced whenever they run, even when the pass itself is
            // not.
            EXPECT_TRUE(force);
            painted.insert(&element.view());
        });
    }

    // root → a (dimmed while the window is not key) → b
    struct Tree {
        std::shared_ptr<CountingView> root = std::make_shared<CountingView>();
        std::shared_ptr<CountingView> a = std::make_shared<CountingView>();
        std::shared_ptr<CountingView> b = std::make_shared<CountingView>();
        Tree()
        {
            // The tree is in no window, so applying the style dims the view to 0.5. An opacity
            // still at 1 therefore shows that a pass did not apply it.
            EXPECT_TRUE(a->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary{{"qxInactiveOpacity", 0.5}}))).ok());
            root->addSubview(a);
            a->addSubview(b);
        }
        std::vector<int> updates() const { return {root->updates, a->updates, b->updates}; }
        std::vector<bool> redrawn() const { return {root->vlNeedsDisplay(), a->vlNeedsDisplay(), b->vlNeedsDisplay()}; }
        // Run after the views are built and hidden, so the flags read later come from the pass
        // alone.
        void clearRedraws()
        {
            for (auto* view : {root.get(), a.get(), b.get()})
                view->vlSetNeedsDisplay(false);
        }
    };

    platform::testing::World world;
    // Raw pointers used only for identity; they don't keep a view alive.
    std::set<QXView*> changed;
    std::set<QXView*> painted;
};

} // namespace

// Each row hides some views, runs one pass or none, may then show a, and compares the outcome. The
// lists are in the order root, a, b, and pending counts the hidden views still waiting.
TEST_F(RestyleTest, WhichViewsAPassUpdatesAndRedraws)
{
    enum Pass { NoPass, Begin, Forced };
    struct Row {
        const char* name;
        bool aHidden, bHidden;
        bool aChanged;
        bool pairMissing;
        Pass pass;
        bool showAAfter;
        std::vector<int> updates;
        std::vector<bool> redrawn;
        double aOpacity;
        size_t pending;
    };
    // Take the second row: the pass updates root and finds a hidden, so a waits. Showing a
    // restyles it and b forced, which gives updates 1, 1, 1, redraws for a and b only, opacity 0.5
    // and nothing pending. In the third row b is hidden as well, so showing a stops at b, which
    // then waits itself: updates 1, 1, 0 and one pending.
    const Row rows[] = {
        {"a hidden subtree is left for later", true, false, false, false, Begin, false, {1, 0, 0}, {false, false, false}, 1, 1},
        {"shown later, it is restyled forced, its opacity applied again", true, false, false, false, Begin, true, {1, 1, 1},
            {false, true, true}, 0.5, 0},
        {"only the topmost hidden view waits; shown, its inner hidden one waits in turn", true, true, false, false, Begin, true,
            {1, 1, 0}, {false, true, false}, 0.5, 1},
        {"a view hidden while no pass ran is left alone when shown", true, false, false, false, NoPass, true, {0, 0, 0},
            {false, false, false}, 1, 0},
        {"unforced and unchanged: updated, neither dimmed again nor redrawn", false, false, false, false, Begin, false, {1, 1, 1},
            {false, false, false}, 1, 0},
        {"changed styles: the view is dimmed again and redrawn", false, false, true, false, Begin, false, {1, 1, 1},
            {false, true, false}, 0.5, 0},
        {"a binding object without the private pair counts as unchanged", false, false, true, true, Begin, false, {1, 1, 1},
            {false, false, false}, 1, 0},
        {"a forced pass redraws every visible view", false, true, false, false, Forced, false, {1, 1, 0}, {true, true, false}, 0.5, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Freed at the end of each round, which also drops its waiting views. The first row ends
        // with one pending, and the second row's count of 0 depends on that one being gone.
        Tree tree;
        tree.a->setHidden(row.aHidden);
        tree.b->setHidden(row.bHidden);
        // A new view may get the address of a freed one, so pointers from the last row must not
        // stay in the sets.
        changed.clear();
        painted.clear();
        if (row.aChanged)
            changed.insert(tree.a.get());
        switchPair(!row.pairMissing);
        tree.clearRedraws();

        if (row.pass == Begin)
            beginRestyle(*tree.root);
        else if (row.pass == Forced)
            restyleSubtree(*tree.root, true);
        if (row.showAAfter)
            tree.a->setHidden(false);

        EXPECT_EQ(tree.updates(), row.updates);
        EXPECT_EQ(tree.redrawn(), row.redrawn);
        EXPECT_DOUBLE_EQ(tree.a->alphaValue(), row.aOpacity);
        EXPECT_EQ(pendingRestyleViews().size(), row.pending);
        EXPECT_EQ(painted.count(tree.a.get()), row.aChanged && !row.pairMissing ? 1u : 0u) << "painters follow changed styles";
        // Puts the pair back after the row that runs without it.
        switchPair(true);
    }
}

TEST_F(RestyleTest, APendingViewFreedLeavesTheSetAndAPendingOneIsKeptOnce)
{
    Tree tree;
    tree.a->setHidden(true);
    beginRestyle(*tree.root);
    beginRestyle(*tree.root);
    ASSERT_EQ(pendingRestyleViews(), (std::vector<std::shared_ptr<View>>{tree.a})) << "met twice while hidden, kept once";

    std::weak_ptr<View> weak = tree.a;
    // The superview and the tree each own the view, so both must let go before it can be freed.
    tree.a->removeFromSuperview();
    tree.a.reset();
    EXPECT_TRUE(weak.expired()) << "the set does not keep it alive";
    EXPECT_TRUE(pendingRestyleViews().empty());
    beginRestyle(*tree.root);
    // Two passes above and this one: the freed view doesn't disturb the walk.
    EXPECT_EQ(tree.root->updates, 3);
}

TEST_F(RestyleTest, TheHiddenHookIsInstalledOnceAndShowingRestylesOnce)
{
    Tree tree;
    tree.a->setHidden(true);
    beginRestyle(*tree.root);
    beginRestyle(*tree.root);
    EXPECT_TRUE(restyleHiddenHookInstalled());
    // The hook is shared by all views rather than held by one, so a second pass must find it in
    // place and not add another.
    EXPECT_EQ(View::setHiddenHook().installCount(), 1u);

    tree.a->setHidden(false);
    EXPECT_FALSE(tree.a->isHidden()) << "the platform's own setHidden: still runs";
    // Both passes skipped the hidden view, and their two requests come to a single update when it
    // is shown.
    EXPECT_EQ(tree.a->updates, 1);
    tree.a->setHidden(true);
    tree.a->setHidden(false);
    EXPECT_EQ(tree.a->updates, 1) << "no longer pending: hiding and showing again do nothing more";
}

TEST_F(RestyleTest, AViewAHostsPassFoundHiddenIsRestyledWhenShown)
{
    // The host view reaches the restyle through a slot, which this call fills, so it has to come
    // before the slot is used below.
    installFlexHostRestyle();
    Tree tree;
    tree.a->setHidden(true);
    MarkupFlexHostView::restyleSubtreeSlot()(*tree.root, false);
    EXPECT_EQ(tree.a->updates, 0);
    tree.a->setHidden(false);
    EXPECT_EQ(tree.a->updates, 1) << "a window's or host's pass never leaves a view waiting for good";
}

TEST_F(RestyleTest, AFullRestyleRebuildsAViewHiddenOrNot)
{
    Tree tree;
    tree.a->setHidden(true);
    tree.clearRedraws();
    // The view stays hidden throughout. Unlike a pass, this call works on it at once instead of
    // leaving it to wait.
    forceFullRestyle(*tree.a);
    EXPECT_EQ(tree.a->updates, 2) << "the binding object's forced update, then the view's";
    EXPECT_TRUE(tree.a->vlNeedsDisplay());
    EXPECT_TRUE(pendingRestyleViews().empty()) << "no deferral";
    EXPECT_EQ(tree.b->updates, 0) << "one view: callers walk the subtree themselves";
}

// Uses no fixture, since RestyleTest would install the pair. A null helper must give the same
// answer as one without the pair: nothing changed.
TEST(RestyleHelperStyles, WithoutThePrivatePairNothingIsCalledAndNothingChanged)
{
    platform::testing::World world;
    auto view = std::make_shared<CountingView>();
    EXPECT_TRUE(QXElementPrivateStyles::updateStyles().isMissing()) << "the runtime here has no such pair";
    EXPECT_FALSE(updateHelperStyles(&view->vlHelper()));
    EXPECT_FALSE(updateHelperStyles(nullptr));
}
