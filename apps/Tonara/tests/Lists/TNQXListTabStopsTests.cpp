// TNQXListTabStopsTests: the controls Tab stops at inside a list's rows and their screen order, where keyboard focus
// starts in a list, the next row scrolled in just far enough and built, the list's first stop taking the keyboard,
// and the visible rectangle a list keeps when it moves.
#include "TNQXListView.h"

#include <chrono>
#include <string>
#include <vector>

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/VoiceOverCursor.h"
#include "platform/Observation/NotificationCenter.h"

#include "ListTesting.h"
#include "QXDrawView.h"
#include "QXScope.h"
#include "QXSelection.h"

#include <gtest/gtest.h>

using namespace listtesting;
using namespace std::chrono_literals;
using platform::appkit::View;

namespace {

// A control of a row, named so that a test can say which stops it expects.
struct Named {
    virtual ~Named() = default;
    std::string name;
};

// A plain view that takes the keyboard unless told not to.
class Field : public View, public Named {
public:
    Field(std::string named, bool accepts) : View(CGRectMake(0, 0, 40, 20)), m_accepts(accepts) { name = std::move(named); }
    bool acceptsFirstResponder() const override { return m_accepts; }

private:
    bool m_accepts;
};

// A markup view: its helper's info may say whether it is a stop, and the runtime may disable it.
class MarkupControl : public QXDrawView, public Named {
public:
    MarkupControl(std::string named, bool accepts) : QXDrawView(CGRectMake(0, 0, 40, 20)), m_accepts(accepts)
    {
        name = std::move(named);
    }
    bool acceptsFirstResponder() const override { return m_accepts; }

private:
    bool m_accepts;
};

// What a row holds, in subview order.
struct Control {
    enum class Kind {
        Field,            // takes the keyboard
        Box,              // does not
        MarkupStop,       // "qxTabStop" YES, does not take the keyboard
        MarkupNoStop,     // "qxTabStop" NO, takes the keyboard
        MarkupDisabled,   // "qxTabStop" YES, its helper disabled
        Markup,           // no "qxTabStop", takes the keyboard
    };
    std::string name;
    Kind kind = Kind::Field;
    bool hidden = false;
    std::vector<Control> inside;
};

std::shared_ptr<View> makeControl(const Control& control)
{
    using Kind = Control::Kind;
    std::shared_ptr<View> view;
    if (control.kind == Kind::Field || control.kind == Kind::Box) {
        view = std::make_shared<Field>(control.name, control.kind == Kind::Field);
    } else {
        auto markup = std::make_shared<MarkupControl>(control.name, control.kind != Kind::MarkupStop && control.kind != Kind::MarkupDisabled);
        Dictionary info;
        if (control.kind != Kind::Markup)
            info.set("qxTabStop", control.kind != Kind::MarkupNoStop);
        platform::check(markup->vlSetInfo(QXInfo::infoWithDictionary(Value(std::move(info)))).ok(), "the control takes its info");
        if (control.kind == Kind::MarkupDisabled)
            markup->vlSetEnabled(false);
        view = markup;
    }
    view->setHidden(control.hidden);
    for (const auto& each : control.inside) {
        auto child = makeControl(each);
        child->setFrameOrigin(CGPointMake(2, 2));
        view->addSubview(child);
    }
    return view;
}

// A row model that says which controls its row holds; two fields, "a" and "b", unless told.
class ControlsRow : public Row, public QXListSelectable {
public:
    static std::shared_ptr<ControlsRow> make(const std::string& uid, std::vector<Control> controls = {{"a"}, {"b"}}, CGFloat height = -1)
    {
        auto row = std::make_shared<ControlsRow>();
        row->adoptUID(uid);
        row->controls = std::move(controls);
        row->height = height;
        return row;
    }
    bool isSelectable() const override { return selectable; }
    std::vector<Control> controls;
    bool selectable = true;
};

// A row that makes its model's controls side by side when it is bound to it.
class ControlsRowView : public QXListAccessibilityRowView {
public:
    std::string className() const override { return "TabStopsTestRow"; }
    void vlDidAttachToModel() override
    {
        QXListAccessibilityRowView::vlDidAttachToModel();
        auto model = std::dynamic_pointer_cast<ControlsRow>(vlHelper().model());
        if (!model || model->uid() == uid)
            return;
        uid = model->uid();
        for (const auto& view : m_made)
            view->removeFromSuperview();
        m_made.clear();
        CGFloat x = 5;
        for (const auto& control : model->controls) {
            auto view = makeControl(control);
            view->setFrameOrigin(CGPointMake(x, 10));
            x += 45;
            addSubview(view);
            m_made.push_back(view);
        }
    }
    std::string uid;

private:
    std::vector<std::shared_ptr<View>> m_made;
};

std::shared_ptr<QXInfo> controlsListInfo()
{
    static const bool declared = [] {
        platform::runtime::ClassRegistry::declareClass("TabStopsTestRow", "QXListAccessibilityRowView");
        QXRegisterInfoClass("TabStopsTestRow", [] { return std::make_shared<ControlsRowView>(); });
        return true;
    }();
    (void)declared;
    Dictionary row = rowTemplate("TabStopsTestRow");
    // The keyboard stays where a test puts it when the selection changes.
    row.set("qxFirstResponderFollowsSelection", false);
    return QXInfo::infoWithDictionary(Value(Dictionary{{"qxListItemView", Value(row)}, {"qxItemHeight", 40}}));
}

// Thirty rows of 40 points (r0 … r29, two fields each unless told) under one scope, in the world's scroll view of
// 200 points: r0 … r7 are built (the visible part widened by 100 points), and the last row, r29.
struct TabWorld {
    static constexpr CGFloat kRow = 40;

    explicit TabWorld(std::map<size_t, std::shared_ptr<ControlsRow>> special = {})
    {
        list = makeList(controlsListInfo());
        root = Row::make("root");
        scope = QXScope::registerScopeForRoot(*root);
        for (size_t i = 0; i < 30; ++i) {
            auto found = special.find(i);
            auto model = found != special.end() ? found->second : ControlsRow::make("r" + std::to_string(i));
            root->addSubModel(model);
            items.push_back(model);
        }
        world.show(list);
        list->setItems(items);
        world.world.advance(1ms);
    }
    ~TabWorld()
    {
        QXListAccessibilityRowView::resetVoiceOverFocusRecord();
        TNQXListView::keyboardRevealUID().clear();
    }

    std::shared_ptr<View> row(const std::string& key) const { return list->rowViewForKey(key); }
    // The control named `name` in the row of `key`, at any depth.
    std::shared_ptr<View> control(const std::string& key, const std::string& name) const
    {
        std::shared_ptr<View> found;
        if (auto shown = row(key)) {
            vlForViewAndSubviews(*shown, [&](View& view) {
                if (auto* named = dynamic_cast<Named*>(&view); named && named->name == name && !found)
                    found = view.shared_from_this();
            });
        }
        return found;
    }
    static std::vector<std::string> names(const TNQXListView::RowTabStops& stops)
    {
        std::vector<std::string> names;
        for (const auto& [row, stop] : stops)
            names.push_back(static_cast<ControlsRowView&>(*row).uid + "." + dynamic_cast<Named&>(*stop).name);
        return names;
    }
    std::vector<std::string> stops() const { return names(list->rowTabStops()); }
    CGRect visible() const { return world.scroll->contentView()->bounds(); }
    void scrollTo(CGFloat y)
    {
        world.scrollTo(y);
        world.world.advance(1ms);
    }
    QXSelection& selection() { return *root->selection(); }

    ListWorld world;
    std::shared_ptr<TNQXListView> list;
    std::shared_ptr<Row> root;
    std::shared_ptr<QXScope> scope;
    TNQXListView::Items items;
};

// "r0.a", "r0.b", … for the rows given, in that order.
std::vector<std::string> fieldsOf(std::initializer_list<int> rows)
{
    std::vector<std::string> names;
    for (int row : rows) {
        names.push_back("r" + std::to_string(row) + ".a");
        names.push_back("r" + std::to_string(row) + ".b");
    }
    return names;
}

} // namespace

TEST(TNQXListTabStops, SortingByFrameTopKeepsViewsLevelWithEachOtherInTheirOrder)
{
    std::vector<std::shared_ptr<View>> views;
    for (CGFloat top : {30, 10, 10, 20, 10})
        views.push_back(std::make_shared<View>(CGRectMake(0, top, 10, 10)));
    const auto sorted = TNQXListView::sortedByFrameMinY(views);
    EXPECT_EQ(sorted, (std::vector<std::shared_ptr<View>>{views[1], views[2], views[4], views[3], views[0]}));
}

TEST(TNQXListTabStops, ARowsStopsAreItsShownControlsThatTakeTheKeyboardOrThatItsMarkupNames)
{
    using Kind = Control::Kind;
    const std::vector<Control> controls {
        {"a"},
        {"box", Kind::Box, false, {{"hiddenField", Kind::Field, true}, {"c"}}},
        {"hiddenBox", Kind::Box, true, {{"insideHidden"}}},
        {"stop", Kind::MarkupStop, false, {{"insideStop"}}},
        {"noStop", Kind::MarkupNoStop, false, {{"insideNoStop"}}},
        {"disabled", Kind::MarkupDisabled, false, {{"insideDisabled"}}},
        {"markup", Kind::Markup},
        {"refused"},
        {"label", Kind::Box},
    };
    TabWorld world({{0, ControlsRow::make("r0", controls)}});
    View::canBecomeKeyViewHook().install("test", [&](const auto& previous, const View& view) {
        auto* named = dynamic_cast<const Named*>(&view);
        return !(named && named->name == "refused") && previous(view);
    });
    auto stops = world.list->rowTabStops();
    View::canBecomeKeyViewHook().restore("test");
    stops.erase(std::remove_if(stops.begin(), stops.end(), [&](const auto& each) { return each.row != world.row("r0"); }), stops.end());
    // The row takes the keyboard itself, but is never its own stop.
    EXPECT_EQ(TabWorld::names(stops),
        (std::vector<std::string>{"r0.a", "r0.c", "r0.stop", "r0.insideNoStop", "r0.insideDisabled", "r0.markup"}));
}

TEST(TNQXListTabStops, TheStopsOfTheBuiltRowsComeInScreenOrder)
{
    TabWorld world;
    ASSERT_EQ(shownKeys(*world.list), (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r29"}));
    // The rows are held by key, "r29" before "r3"; and stacked bottom row first.
    std::vector<std::string> byKey;
    for (const auto& [key, row] : world.list->viewMap())
        byKey.push_back(key);
    ASSERT_EQ(byKey, (std::vector<std::string>{"r0", "r1", "r2", "r29", "r3", "r4", "r5", "r6", "r7"}));
    auto stacked = world.list->subviews();
    std::reverse(stacked.begin(), stacked.end());
    world.list->setSubviews(stacked);
    EXPECT_EQ(world.stops(), fieldsOf({0, 1, 2, 3, 4, 5, 6, 7, 29}));

    // A row that leaves the built ones takes its stops with it; a row built anew brings its own.
    world.scrollTo(400);
    EXPECT_EQ(world.stops(), fieldsOf({0, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 29}));
}

TEST(TNQXListTabStops, TheRowOfAViewIsTheListsShownSubviewHoldingIt)
{
    TabWorld world;
    auto outside = std::make_shared<Field>("outside", true);
    world.world.window->contentView()->addSubview(outside);
    struct Case {
        const char* name;
        std::shared_ptr<View> view;
        std::shared_ptr<View> row;
    };
    const Case cases[] = {
        {"a control", world.control("r3", "b"), world.row("r3")},
        {"the row itself", world.row("r3"), world.row("r3")},
        {"the list", world.list, nullptr},
        {"a view outside the list", outside, nullptr},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ASSERT_TRUE(each.view);
        EXPECT_EQ(world.list->rowViewContaining(*each.view), each.row);
        EXPECT_EQ(world.list->rowMinY(*each.view), each.row ? std::optional<CGFloat>(3 * TabWorld::kRow) : std::nullopt);
    }
    auto control = world.control("r3", "a");
    world.row("r3")->setHidden(true);
    EXPECT_EQ(world.list->rowViewContaining(*control), nullptr) << "a hidden row holds no row";
}

TEST(TNQXListTabStops, KeyboardFocusStartsFromTheVoiceOverRowElseTheSelectionAnchorsRow)
{
    // VoiceOver's row can not be selected, so that its landing leaves the anchor where it was.
    auto header = ControlsRow::make("r5");
    header->selectable = false;
    TabWorld world({{5, header}});
    EXPECT_EQ(world.list->keyboardAnchorRow(), nullptr) << "nothing selected";
    world.selection().selectAsAnchor("r3");
    world.world.world.advance(1ms);
    EXPECT_EQ(world.list->keyboardAnchorRow(), world.row("r3"));

    TNQXListServices::shared().voiceOverActive = [] { return true; };
    platform::observation::NotificationCenter::defaultCenter().post(platform::appkit::kWorkspaceAccessibilityFocusedElementDidChangeNotification, nullptr,
        Value(Dictionary{{platform::appkit::kAccessibilityFocusedElementKey, platform::appkit::AccessibilityElementValue::make(world.row("r5"))}}));
    world.world.world.advance(1ms);
    ASSERT_EQ(world.selection().anchorUID(), "r3");
    EXPECT_EQ(world.list->keyboardAnchorRow(), world.row("r5")) << "VoiceOver's row comes first";
    TNQXListServices::shared().voiceOverActive = [] { return false; };

    world.selection().selectAsAnchor("r20");
    world.world.world.advance(1ms);
    world.scrollTo(0);
    ASSERT_EQ(world.row("r20"), nullptr);
    EXPECT_EQ(world.list->keyboardAnchorRow(), nullptr) << "the anchor's row is not built";
}

TEST(TNQXListTabStops, TheNeighbourRowIsScrolledInJustFarEnoughAndBuilt)
{
    {
        SCOPED_TRACE("Tab below the last built row: its bottom meets the visible bottom");
        TabWorld world;
        ASSERT_EQ(world.row("r8"), nullptr);
        EXPECT_TRUE(world.list->revealNeighbourRow(*world.row("r7"), nullptr, false));
        EXPECT_EQ(CGRectGetMaxY(world.visible()), 9 * TabWorld::kRow);
        ASSERT_TRUE(world.row("r8"));
        EXPECT_EQ(CGRectGetMaxY(world.row("r8")->frame()), CGRectGetMaxY(world.visible()));
    }
    {
        SCOPED_TRACE("Shift-Tab above the topmost built row: its top meets the visible top");
        TabWorld world;
        world.scrollTo(800);
        ASSERT_EQ(world.row("r16"), nullptr);
        ASSERT_TRUE(world.row("r17"));
        EXPECT_TRUE(world.list->revealNeighbourRow(*world.row("r17"), nullptr, true));
        EXPECT_EQ(CGRectGetMinY(world.visible()), 16 * TabWorld::kRow);
        ASSERT_TRUE(world.row("r16"));
        EXPECT_EQ(CGRectGetMinY(world.row("r16")->frame()), CGRectGetMinY(world.visible()));
    }
    {
        SCOPED_TRACE("a row without room is stepped over");
        TabWorld world({{8, ControlsRow::make("r8", {{"a"}}, 0)}});
        EXPECT_TRUE(world.list->revealNeighbourRow(*world.row("r7"), nullptr, false));
        EXPECT_EQ(CGRectGetMaxY(world.visible()), 9 * TabWorld::kRow) << "r9 stands where r8 would";
        EXPECT_TRUE(world.row("r9"));
        EXPECT_FALSE(world.list->viewMap().contains("r8"));
    }
}

TEST(TNQXListTabStops, NoRowIsRevealedWhileTheLoopStillHasAStopInTheRowOrTheNextRowIsThere)
{
    TabWorld world;
    world.world.window->recalculateKeyViewLoop();
    struct Case {
        const char* name;
        std::string row;
        std::shared_ptr<View> from;
        bool backward;
    };
    const Case cases[] = {
        {"the next row is built already", "r3", nullptr, false},
        {"the loop goes on to the row's next field", "r7", world.control("r7", "a"), false},
        {"the loop goes back to the row's first field", "r7", world.control("r7", "b"), true},
        {"the loop goes back to the row itself", "r7", world.control("r7", "a"), true},
        {"past the last item", "r29", nullptr, false},
        {"before the first item", "r0", nullptr, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_FALSE(world.list->revealNeighbourRow(*world.row(each.row), each.from.get(), each.backward));
        EXPECT_EQ(CGRectGetMinY(world.visible()), 0) << "nothing scrolled";
        EXPECT_EQ(world.row("r8"), nullptr);
    }
    // From the row's last field the loop leaves the row: the next row is needed.
    EXPECT_TRUE(world.list->revealNeighbourRow(*world.row("r7"), world.control("r7", "b").get(), false));
    EXPECT_TRUE(world.row("r8"));
}

TEST(TNQXListTabStops, TheNeighbourStopIsTheNextOrPreviousPair)
{
    auto rowA = std::make_shared<View>(CGRectZero);
    auto rowB = std::make_shared<View>(CGRectZero);
    auto one = std::make_shared<View>(CGRectZero);
    auto two = std::make_shared<View>(CGRectZero);
    auto three = std::make_shared<View>(CGRectZero);
    auto insideTwo = std::make_shared<View>(CGRectZero);
    two->addSubview(insideTwo);
    auto stray = std::make_shared<View>(CGRectZero);
    const TNQXListView::RowTabStops stops {{rowA, one}, {rowA, two}, {rowB, three}};
    struct Case {
        const char* name;
        std::shared_ptr<View> of;
        bool backward;
        std::optional<TNQXListView::RowTabStop> expected;
    };
    const Case cases[] = {
        {"forward within a row", one, false, stops[1]},
        {"forward into the next row", two, false, stops[2]},
        {"backward into the previous row", three, true, stops[1]},
        {"past the last", three, false, std::nullopt},
        {"before the first", one, true, std::nullopt},
        {"from inside a stop", insideTwo, false, stops[2]},
        {"from no stop", stray, false, std::nullopt},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(TNQXListView::neighbourTabStop(*each.of, stops, each.backward), each.expected);
    }
}

TEST(TNQXListTabStops, TheFirstStopOfTheTopmostBuiltRowTakesTheKeyboard)
{
    {
        TabWorld world;
        world.scrollTo(400);
        world.list->moveFirstResponderToAnchor();
        EXPECT_EQ(world.world.window->firstResponder(), world.control("r0", "a")) << "the first row stays built";
    }
    {
        TabWorld world({{0, ControlsRow::make("r0", {})}, {1, ControlsRow::make("r1", {{"box", Control::Kind::Box}})}});
        world.list->moveFirstResponderToAnchor();
        EXPECT_EQ(world.world.window->firstResponder(), world.control("r2", "a")) << "rows without stops are passed";
    }
    {
        std::map<size_t, std::shared_ptr<ControlsRow>> empty;
        for (size_t i = 0; i < 30; ++i)
            empty[i] = ControlsRow::make("r" + std::to_string(i), {});
        TabWorld world(empty);
        const auto before = world.world.window->firstResponder();
        world.list->moveFirstResponderToAnchor();
        EXPECT_EQ(world.world.window->firstResponder(), before) << "no stops: nothing happens";
        world.list->removeFromSuperview();
        world.list->moveFirstResponderToAnchor();
    }
}

TEST(TNQXListTabStops, AListKeepsTheVisibleRectangleItWasGivenOnlyInsideAScrollView)
{
    TabWorld world;
    world.scrollTo(400);
    ASSERT_TRUE(world.list->revealNeighbourRow(*world.row("r17"), nullptr, false));
    ASSERT_EQ(CGRectGetMinY(world.list->placementRect()), 19 * TabWorld::kRow - 200);

    // Out of the scroll view into a plain view that shows it whole: a pass at once builds every row.
    auto plain = std::make_shared<View>(CGRectMake(0, 0, 200, 200));
    world.world.window->contentView()->addSubview(plain);
    const uint64_t passes = world.list->passRecords().back().pass;
    plain->addSubview(world.list);
    EXPECT_GT(world.list->passRecords().back().pass, passes);
    EXPECT_EQ(world.list->viewMap().size(), 30u);

    // Into a scroll view that reports nothing: what it shows counts, not the rectangle kept from before.
    auto scroll = platform::appkit::ScrollView::create(CGRectMake(0, 0, 200, 200));
    scroll->contentView()->setFlipped(true);
    world.world.window->contentView()->addSubview(scroll);
    scroll->setDocumentView(world.list);
    EXPECT_EQ(CGRectGetMinY(world.list->placementRect()), 0);
    EXPECT_TRUE(world.row("r1"));
    EXPECT_EQ(world.row("r20"), nullptr);

    const uint64_t placed = world.list->passRecords().back().pass;
    world.list->removeFromSuperview();
    EXPECT_EQ(world.list->passRecords().back().pass, placed) << "no pass without a superview";
}
