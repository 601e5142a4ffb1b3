// QXViewTests: markup views bound to models: values shown and written back, hiding, locks, names, styles and attachment order.
#include "QXView.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

#include "QXElement.h"
#include "QXKeyValue.h"
#include "QXModelTree.h"
#include "QXTestModels.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::AnyValue;
using qxtest::Recorder;

namespace {

class Node : public QXModelTree {
public:
    Node()
    {
        setRegisteringClass("Node");
        // Both functions capture this, so the keys stay tied to this very object. The setter
        // answers false for anything but a bool and leaves the flag as it was.
        registerKey("isEnabled", [this] { return AnyValue(m_enabled); }, [this](const AnyValue& value) {
            const auto* flag = value.get<bool>();
            if (!flag)
                return false;
            m_enabled = *flag;
            return true;
        });
    }
    bool m_enabled = true;
};

// A node whose type no test registers as a key-path owner, so a path through it always stops there, whatever
// other tests of the process registered.
class StrangerNode : public Node {};

// A model with a float level, a hidden flag, a lock and a sub-model.
class Effect : public QXModelTree {
public:
    Effect()
    {
        setRegisteringClass("Effect");
        // The setter takes a float and nothing else, so a double coming from a view has to be
        // converted before it gets here; otherwise the write is refused and the level stays.
        registerKey("level", [this] { return AnyValue(m_level); }, [this](const AnyValue& value) {
            const auto* level = value.get<float>();
            if (!level)
                return false;
            m_level = *level;
            return true;
        });
        // This key and the three after it have no setter, which makes them read-only: a write to
        // "bypassed" has nowhere to go.
        registerKey("bypassed", [this] { return AnyValue(m_bypassed); });
        registerKey("locked", [this] { return AnyValue(m_locked); });
        registerKey("node", [this] { return AnyValue(m_node); });
        registerKey("stranger", [this] { return AnyValue(m_stranger); });
    }
    // Built afresh at each call from the current flag, so a changed m_bypassed shows in the styles
    // without modelChanged being called.
    std::vector<std::string> styles() const override
    {
        auto styles = QXModelTree::styles();
        if (m_bypassed)
            styles.push_back("bypassed");
        return styles;
    }
    float m_level = 0.5f;
    bool m_bypassed = false;
    bool m_locked = false;
    std::shared_ptr<Node> m_node = std::make_shared<Node>();
    std::shared_ptr<StrangerNode> m_stranger = std::make_shared<StrangerNode>();
};

// Counts its own redraws and can be a leaf or lockable.
class CountingView : public QXView {
public:
    // Counts update passes, not changed keys: attaching a view with both a value key and a hide
    // key adds one.
    bool vlUpdateCustom() override
    {
        ++customUpdates;
        return false;
    }
    // Notes whether the parent already had its model when this view was told of its own. A view
    // without a parent passes, and since the flag starts false, a view that was never told fails
    // the check.
    void vlDidAttachToModel() override
    {
        auto top = vlParent() ? vlParent() : nullptr;
        sawParentBound = !top || top->vlHelper().model() != nullptr;
    }
    bool vlIsLeaf() const override { return leaf; }
    bool vlLockable() const override { return lockable; }

    int customUpdates = 0;
    bool sawParentBound = false;
    bool leaf = false;
    bool lockable = false;
};

std::shared_ptr<CountingView> makeView(const Dictionary& info)
{
    auto view = std::make_shared<CountingView>();
    auto taken = view->vlSetInfo(QXInfo::infoWithDictionary(info));
    // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(taken.ok());
    return view;
}

} // namespace

TEST(QXView, ABoundViewShowsItsModelAndFollowsItsChanges)
{
    platform::testing::World world;
    auto effect = std::make_shared<Effect>();
    auto view = makeView({{"qxViewName", "slider"}, {"qxValueKey", "level"}, {"qxHideKey", "bypassed"}});
    EXPECT_EQ(view->vlName(), "slider");
    vlAttachViewsToModel(*view, effect);
    EXPECT_EQ(view->vlViewValue(), Value(0.5f));
    EXPECT_FALSE(view->isHidden());
    // Two bindings, value and hiding, are filled in by a single update.
    EXPECT_EQ(view->customUpdates, 1);

    effect->m_level = 0.75f;
    effect->m_bypassed = true;
    // The members were assigned directly, which tells nobody; this call is what makes the view
    // read both keys again.
    effect->modelChanged();
    EXPECT_EQ(view->vlViewValue(), Value(0.75f));
    EXPECT_TRUE(view->isHidden());

    vlDetachViewsFromModel(*view);
    effect->m_level = 0.1f;
    effect->modelChanged();
    // Detaching leaves the last value shown in place, so the view keeps 0.75 while the model has
    // gone on to 0.1.
    EXPECT_EQ(view->vlViewValue(), Value(0.75f));
}

TEST(QXView, AWrittenValueReachesTheModelAndComesBackThroughTheView)
{
    platform::testing::World world;
    auto effect = std::make_shared<Effect>();
    std::vector<std::string> log;
    Recorder commits("commits", log);
    // The identifier is what the recorder prints, so the expected entry ends in "effect".
    effect->adoptUID("effect");
    effect->addCommitObserver(commits);
    auto view = makeView({{"qxValueKey", "level"}});
    vlAttachViewsToModel(*view, effect);

    // One gesture: every step announced, one commit at its end.
    for (double step : {0.6, 0.7, 0.8})
        EXPECT_TRUE(view->vlHelper().editModelValue(Value(step), false));
    // The three writes passed false for the commit, so they changed the level without reaching the
    // commit observer.
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(view->vlHelper().editModelValue(Value(0.9), true));
    EXPECT_EQ(log, (std::vector<std::string>{"commits commit effect"}));
    EXPECT_EQ(effect->m_level, 0.9f);  // Written as the float the model keeps.
    EXPECT_EQ(view->vlViewValue(), Value(0.9f));

    // vlSetModelValue writes what the view shows.
    view->vlSetViewValue(Value(0.25));
    // Setting the view's value alone does not write to the model; this second call carries the
    // 0.25 across.
    view->vlSetModelValue();
    EXPECT_EQ(effect->m_level, 0.25f);
}

TEST(QXView, TheWriteWithCallbacksRunsThemAfterAnUncommittedWriteAndNeverForOneNotMade)
{
    platform::testing::World world;
    auto effect = std::make_shared<Effect>();
    std::vector<std::string> log;
    Recorder commits("commits", log);
    effect->adoptUID("effect");
    effect->addCommitObserver(commits);
    auto view = makeView({{"qxValueKey", "level"}});
    vlAttachViewsToModel(*view, effect);
    // Makes a callback that logs the given word. The word is captured by value, as the parameter
    // is gone by the time the callback runs, while the log is captured by reference and must
    // outlive it.
    auto note = [&](const char* what) { return [&log, what] { log.push_back(what); }; };

    EXPECT_TRUE(view->vlHelper().editModelValue(Value(0.7), note("commit"), note("update")));
    EXPECT_EQ(effect->m_level, 0.7f);
    EXPECT_EQ(log, (std::vector<std::string>{"commit", "update"})) << "the model itself is not committed";
    log.clear();
    // Null callbacks are accepted: the write is still made and the view shows 0.8, with nothing
    // logged.
    EXPECT_TRUE(view->vlHelper().editModelValue(Value(0.8), nullptr, nullptr));
    EXPECT_EQ(view->vlViewValue(), Value(0.8f));
    EXPECT_TRUE(log.empty());

    // This view has a model but no qxValueKey, so there is no key to write to. The edit answers
    // false, neither callback runs and the level stays at the 0.8 written before.
    auto unbound = makeView({});
    vlAttachViewsToModel(*unbound, effect);
    EXPECT_FALSE(unbound->vlHelper().editModelValue(Value(0.1), note("commit"), note("update")));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(effect->m_level, 0.8f);
}

TEST(QXView, WritesThatCannotBeMadeChangeNothing)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        Dictionary info;
        bool lockable;
        bool locked;
        bool attach;
    };
    // Each row breaks one condition of a write: a model, a value key, a setter, a path that can be
    // followed, and a view not held by its lock.
    const Row rows[] = {
        {"no model", Dictionary{{"qxValueKey", "level"}}, false, false, false},
        {"no value binding", Dictionary{}, false, false, true},
        {"a read-only key", Dictionary{{"qxValueKey", "bypassed"}}, false, false, true},
        {"a key path through an unknown owner", Dictionary{{"qxValueKey", "stranger.isEnabled"}}, false, false, true},
        {"a locked lockable view", Dictionary{{"qxValueKey", "level"}, {"qxLockOnKey", "locked"}}, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto effect = std::make_shared<Effect>();
        effect->m_locked = row.locked;
        auto view = makeView(row.info);
        // Set between making and attaching the view, so the lock key is first read with the view's
        // final answer on whether it can be locked.
        view->lockable = row.lockable;
        if (row.attach)
            vlAttachViewsToModel(*view, effect);
        // True would be visible on "bypassed", which starts false, so the read-only row cannot
        // pass by writing the value already there.
        EXPECT_FALSE(view->vlHelper().editModelValue(Value(true), true));
        EXPECT_EQ(effect->m_level, 0.5f);
        EXPECT_FALSE(effect->m_bypassed);
        EXPECT_TRUE(effect->m_stranger->m_enabled);
    }
    // The lock does not hold a view that is not lockable.
    auto effect = std::make_shared<Effect>();
    // Same lock and same keys as the last row, but lockable stays false, so the edit goes through.
    effect->m_locked = true;
    auto view = makeView({{"qxValueKey", "level"}, {"qxLockOnKey", "locked"}});
    vlAttachViewsToModel(*view, effect);
    EXPECT_TRUE(view->vlHelper().editModelValue(Value(0.3), true));
}

TEST(QXView, KeyPathsStepThroughRegisteredOwners)
{
    platform::testing::World world;
    // Lets a path step through a Node. For "node.isEnabled" the effect's "node" key yields the
    // sub-model, whose own "isEnabled" key is then read or written. The registration lasts for the
    // process, which is why the refused path uses a type of its own.
    QXRegisterKeyPathOwner<Node>();
    auto effect = std::make_shared<Effect>();
    auto toggle = makeView({{"qxValueKey", "node.isEnabled"}});
    vlAttachViewsToModel(*toggle, effect);
    EXPECT_EQ(toggle->vlViewValue(), Value(true));
    EXPECT_TRUE(toggle->vlHelper().editModelValue(Value(false), true));
    EXPECT_FALSE(effect->m_node->m_enabled);
    EXPECT_EQ(toggle->vlViewValue(), Value(false));
}

TEST(QXView, TreesAreBoundWholeBeforeAnyViewHearsAndLeavesAreNotEntered)
{
    platform::testing::World world;
    auto root = makeView({{"qxViewName", "root"}, {"qxStyles", Array{Value("popover")}}});
    auto row = makeView({{"qxViewName", "row"}, {"qxStyles", Array{Value("small")}}});
    auto label = makeView({{"qxViewName", "label"}, {"qxValueKey", "level"}});
    auto leaf = makeView({{"qxViewName", "field"}});
    // Has to be set before the tree is attached, since the walk asks each view whether it is a
    // leaf. The leaf itself is bound; the view inside it is not.
    leaf->leaf = true;
    auto insideLeaf = makeView({{"qxViewName", "inner"}});
    root->addSubview(row);
    row->addSubview(label);
    row->addSubview(leaf);
    leaf->addSubview(insideLeaf);
    // A plain view between QX views is passed over by names but not by the walk.
    auto plain = platform::appkit::View::create();
    root->addSubview(plain);

    auto effect = std::make_shared<Effect>();
    vlAttachViewsToModel(*root, effect);
    // Parents come before children in the check, but sawParentBound was recorded during the
    // attachment, so it proves the order of binding and not just the end state.
    for (const auto& view : {root, row, label, leaf}) {
        SCOPED_TRACE(view->vlName());
        EXPECT_EQ(view->vlHelper().model(), effect);
        EXPECT_TRUE(view->sawParentBound);
    }
    EXPECT_EQ(insideLeaf->vlHelper().model(), nullptr);
    EXPECT_EQ(vlSubviewWithName(*root, "label"), label);
    EXPECT_EQ(vlSubviewWithName(*root, "field"), leaf);
    // The search by name stops at the leaf as the binding does, so "inner" is not found although
    // it is in the view tree.
    EXPECT_EQ(vlSubviewWithName(*root, "inner"), nullptr);
    EXPECT_EQ(label->vlViewValue(), Value(0.5f));

    QXInfo::setAppearanceStyles({"dark"});
    // The order runs from the outside in: the mode, the appearance styles, then the root's
    // "popover" and the row's "small".
    EXPECT_EQ(label->vlHelper().styles(), (std::vector<std::string>{"lightMode", "dark", "popover", "small"}))
        << "the runtime's styles, led by the mode of the application's light look";
    effect->m_bypassed = true;
    // Root, row and label share one effect, yet "bypassed" appears once. It follows the root's own
    // style, where the model first comes in, and precedes the row's.
    EXPECT_EQ(label->vlHelper().styles(), (std::vector<std::string>{"lightMode", "dark", "popover", "bypassed", "small"}))
        << "the model's states style every view that shows it, once";
    EXPECT_EQ(vlHelperMaybe(*plain), nullptr);
    int visited = 0;
    vlForViewAndSubviews(*root, [&](platform::appkit::View&) { ++visited; });
    // Root, row, label, leaf, the view inside the leaf and the plain view make 6: unlike the
    // binding, this walk does enter leaves.
    EXPECT_EQ(visited, 6);
}

TEST(QXView, ViewsAreMadeFromInfosByTheRuntime)
{
    platform::testing::World world;
    // The info names no class, so the one passed beside it, "QXView", is what gets made. The
    // hidden flag takes effect without a model.
    auto made = vlObjectFromInfo<QXView>(QXInfo::infoWithDictionary(Dictionary{{"qxViewName", "pane"}, {"qxHidden", true}}), "QXView");
    ASSERT_TRUE(made.ok()) << made.error().message;
    EXPECT_EQ((*made)->vlName(), "pane");
    EXPECT_TRUE((*made)->isHidden());
    QXHelper::applyFrame(CGRectMake(1, 2, 3, 4), **made, true);
    EXPECT_EQ((*made)->frame().size.width, 3);
}

TEST(QXView, AModelAskingToBeShownScrollsTheViewsShowingItIntoView)
{
    platform::testing::World world;
    using namespace platform::appkit;
    auto window = Window::create(CGRectMake(0, 0, 300, 300), kWindowStyleMaskBorderless);
    auto scroll = ScrollView::create(CGRectMake(0, 0, 200, 100));
    auto document = View::create(CGRectMake(0, 0, 200, 1000));
    scroll->setDocumentView(document);
    window->contentView()->addSubview(scroll);
    auto outside = std::make_shared<QXView>(CGRectMake(0, 150, 200, 20));
    window->contentView()->addSubview(outside);

    std::vector<std::shared_ptr<Effect>> effects;
    std::vector<std::shared_ptr<QXView>> rows;
    // Ten rows of height 20 stand 100 apart, so the visible height of 100 covers one whole row at
    // a time when scrolled to a row's top.
    for (int i = 0; i < 10; ++i) {
        effects.push_back(std::make_shared<Effect>());
        rows.push_back(std::make_shared<QXView>(CGRectMake(0, i * 100, 200, 20)));
        document->addSubview(rows.back());
        vlAttachViewsToModel(*rows.back(), effects.back());
    }
    // A second view of the first effect, outside the scroll view. The request must still scroll
    // row 0 and cope with a view that has no scroll view around it.
    vlAttachViewsToModel(*outside, effects[0]);

    const struct {
        const char* name;
        size_t row;
        CGFloat originY;
    } steps[] = {
        {"far below: just far enough that its bottom shows", 7, 620},
        {"shown already: stays", 7, 620},
        {"above: its top at the top", 2, 200},
        {"the first row, also shown outside the scroll view", 0, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        effects[step.row]->scrollToVisible();
        // Row 7 spans 700 to 720, so its bottom shows at 720 - 100 = 620, and asking again moves
        // nothing. Row 2 starts at 200, above that, so the origin goes to 200.
        EXPECT_EQ(scroll->contentView()->bounds().origin, CGPointMake(0, step.originY));
    }

    vlDetachViewsFromModel(*rows[9]);
    // Row 9 spans 900 to 920 and would have moved the origin to 820 had it still been attached.
    effects[9]->scrollToVisible();
    EXPECT_EQ(scroll->contentView()->bounds().origin, CGPointMake(0, 0)) << "a detached view no longer answers";
}

TEST(QXView, ARootTakesTheModeOfItsOwnLookElseTheThemesElseTheApplications)
{
    struct Row {
        const char* name;
        QXInfo::Styles theme;
        const char* windowLook;   // None: the application's look, light.
        QXInfo::Styles expected;
    };
    // The mode and the other styles are settled apart: a window's look replaces the theme's mode,
    // as light does over "darkMode", while "increasedContrast" is kept and follows the mode.
    const Row rows[] = {
        {"no theme, the application's light look", {}, nullptr, {"lightMode"}},
        {"no theme, a dark window", {}, platform::appkit::kAppearanceNameDarkAqua, {"darkMode"}},
        {"no theme, a high-contrast dark window", {"increasedContrast"},
            platform::appkit::kAppearanceNameAccessibilityHighContrastDarkAqua, {"darkMode", "increasedContrast"}},
        {"the theme's dark mode kept", {"darkMode"}, nullptr, {"darkMode"}},
        {"a window's own light look outranks the theme", {"darkMode"}, platform::appkit::kAppearanceNameAqua, {"lightMode"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set for each row before its window and root exist, so the root's styles are worked out
        // under that row's theme.
        QXInfo::setAppearanceStyles(row.theme);
        auto window = platform::appkit::Window::create(CGRectMake(0, 0, 100, 100));
        if (row.windowLook)
            window->setAppearance(platform::appkit::Appearance::named(row.windowLook));
        auto root = std::make_shared<QXView>(CGRectMake(0, 0, 100, 100));
        window->setContentView(root);
        EXPECT_EQ(root->vlParentStyles(), row.expected);
        window->close();
    }
    // The appearance styles belong to the process, so the last row's "darkMode" would otherwise
    // carry over into later tests.
    QXInfo::setAppearanceStyles({});
}
