// TNQXListAccessibilityTests: the list element's rows (row views where built, the same proxies elsewhere, dropped
// with their items), what a proxy answers, the list's frame, where VoiceOver stays after landing, the selection as
// assistive technologies read and set it, and the selected-rows notices and announcements.
#include "TNQXListView.h"

#include <chrono>
#include <functional>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/QuartzCore/MediaTime.h"

#include "ListTesting.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "TNQXListRowAccessibilityElement.h"
#include "VoiceOverFocusFollower.h"

#include <gtest/gtest.h>

using namespace listtesting;
using namespace std::chrono_literals;
using platform::appkit::AccessibilityElementValue;
using platform::appkit::AccessibilityElements;
using platform::appkit::AccessibilityNotifications;
using platform::appkit::AccessibilityObject;

namespace {

// A selectable row that may give a type-select label or refuse selection.
class LabelledRow : public Row, public QXListSelectable, public QXTypeSelectable {
public:
    // Builds this class or one derived from it with the same set-up. The default height of -1
    // leaves the row at the list's item height, 20 points in these tests, whereas 0 makes a row
    // that takes a place among the items but isn't shown.
    template <typename Kind = LabelledRow>
    static std::shared_ptr<Kind> make(const std::string& uid, CGFloat height = -1)
    {
        auto row = std::make_shared<Kind>();
        row->adoptUID(uid);
        row->height = height;
        return row;
    }
    bool isSelectable() const override { return selectable; }
    std::optional<std::string> qxTypeSelectLabel() const override { return typeLabel; }

    bool selectable = true;
    std::optional<std::string> typeLabel;
};

// One that describes its row itself, which comes first.
class DescribedRow : public LabelledRow, public TNQXAccessibilityRowDescribing {
public:
    // Returned as it is, even when empty. A row that describes itself without a label ends up with
    // none, and its type-select label isn't used in its place.
    std::optional<std::string> accessibilityRowLabel() const override { return rowLabel; }
    std::optional<std::string> accessibilityRowValue() const override { return rowValue; }

    std::optional<std::string> rowLabel;
    std::optional<std::string> rowValue;
};

// A list whose items with keys starting in "h" are pinned, so a test picks its pinned rows by name
// alone. The base's constructors are inherited, which lets it be handed to AccessWorld as a
// ready-made list.
class PinningList : public TNQXListView {
public:
    using TNQXListView::TNQXListView;
    // Searching backwards from position 0 can match only there, so this is a prefix test: "h3" is
    // pinned and "rh" is not.
    bool isPinnedItem(const Item& item) const override { return item->uid().rfind("h", 0) == 0; }
};

// `count` rows of 20 points, labelled "Row <n>", under one owner, in a window 200 points high.
struct AccessWorld {
    explicit AccessWorld(size_t count = 8, std::shared_ptr<TNQXListView> made = nullptr,
        const char* rowClass = "QXListAccessibilityRowView")
    {
        TNQXListView::registerClasses();
        Dictionary row = rowTemplate(rowClass);
        row.set("qxSelectable", 2);
        // A test may pass its own list, which goes through the same set-up. The height starts at
        // 0, as the items haven't been given yet.
        list = made ? made : std::make_shared<TNQXListView>(CGRectMake(0, 0, 200, 0));
        platform::check(
            list->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary{{"qxListItemView", Value(row)}, {"qxItemHeight", 20}})))
                .ok(),
            "the list takes its info");
        owner = std::make_shared<Row>();
        owner->adoptUID("owner");
        scope = QXScope::registerScopeForRoot(*owner);
        // The rows are created first, then the list goes into the window, and the items are set
        // last, so rows near the visible part are built straight away.
        for (size_t i = 0; i < count; ++i)
            add("r" + std::to_string(i));
        world.show(list);
        list->setItems(items);
        // Drops what the set-up itself posted, so a test's first look at the notices shows only
        // its own effects.
        AccessibilityNotifications::reset();
    }
    // A destructor also runs when a failed assertion leaves the test early, so VoiceOver is marked
    // inactive again then too.
    ~AccessWorld() { MWSetVoiceOverActive(false); }

    // Adds the row to the owner and to the world's items but not to the list; the caller sets the
    // items afterwards. The label drops the first character of the key, so "r12" becomes "Row 12",
    // and the key must not be empty.
    std::shared_ptr<DescribedRow> add(const std::string& uid, CGFloat height = -1)
    {
        auto row = LabelledRow::make<DescribedRow>(uid, height);
        row->rowLabel = "Row " + uid.substr(1);
        owner->addSubModel(row);
        items.push_back(row);
        return row;
    }
    // Returns null for an unknown key and also for a row that doesn't describe itself. Callers use
    // the result directly, so they must ask for rows made by add().
    std::shared_ptr<DescribedRow> item(const std::string& uid) const
    {
        for (const auto& each : items) {
            if (each->uid() == uid)
                return std::dynamic_pointer_cast<DescribedRow>(each);
        }
        return nullptr;
    }
    QXSelection& selection() { return *owner->selection(); }
    // Changing the selection is followed by a placing pass at once. The list compares selections
    // in that pass, so the notices can be read without advancing the clock.
    void select(const std::vector<std::string>& uids)
    {
        selection().setSelectedUIDs(uids);
        list->placeRows(false);
    }
    void voiceOver(bool on)
    {
        // Only the answer to the question changes here. The list finds out at its next pass, which
        // is why tests place the rows or set the items after switching.
        TNQXListServices::shared().voiceOverActive = [on] { return on; };
    }
    // Looks among the children the list reports now. It gives null for a row whose view is built,
    // even if the list still keeps a proxy for that key.
    std::shared_ptr<TNQXListRowAccessibilityElement> proxy(const std::string& key)
    {
        for (const auto& child : list->accessibilityRowChildren()) {
            if (auto proxied = std::dynamic_pointer_cast<TNQXListRowAccessibilityElement>(child); proxied && proxied->key() == key)
                return proxied;
        }
        return nullptr;
    }

    // Members are destroyed in reverse order, so the items, the scope, the owner and this list
    // reference go before the window world does.
    ListWorld world;
    std::shared_ptr<TNQXListView> list;
    std::shared_ptr<Row> owner;
    std::shared_ptr<QXScope> scope;
    TNQXListView::Items items;
};

// A row built hidden while a test asks for it, as a template may build one that waits to be shown.
class HiddenRow : public QXListAccessibilityRowView {
public:
    static constexpr const char* kClass = "AccessTestHiddenRow";
    // The switch is read once, while the row is built. Changing it later affects only rows built
    // afterwards, so one list can hold shown and hidden rows of this class.
    HiddenRow() { setHidden(builtHidden()); }
    std::string className() const override { return kClass; }
    // Returned by reference so that a test can set it. It is shared by the whole process and must
    // be put back to false after use.
    static bool& builtHidden()
    {
        static bool hidden = false;
        return hidden;
    }
    static void declare()
    {
        // A static local's initialiser runs once, so calling declare() again is harmless. It has
        // to run before a row template names the class.
        static const bool declared = [] {
            platform::runtime::ClassRegistry::declareClass(kClass, "QXListAccessibilityRowView");
            QXRegisterInfoClass(kClass, [] { return std::make_shared<HiddenRow>(); });
            return true;
        }();
        (void)declared;
    }
};

// The key a child stands for: a proxy's own, a row view's by its place in the list.
std::string keyOf(const TNQXListView& list, const std::shared_ptr<AccessibilityObject>& child)
{
    // A proxy is recognised by its type, a row view by being the very object in the view map.
    // Keeping the two prefixes apart lets a test check which kind stands for a row as well as the
    // key.
    if (auto* proxy = dynamic_cast<TNQXListRowAccessibilityElement*>(child.get()))
        return "proxy " + proxy->key();
    for (const auto& [key, view] : list.viewMap()) {
        if (view.get() == child.get())
            return "view " + key;
    }
    return "?";
}

// A posted notice cut down to what the tests compare. One without announcement text keeps an empty
// text and priority 0, so it equals a constant made from the name alone.
struct Notice {
    std::string name;
    std::string text;
    int64_t priority = 0;
    friend bool operator==(const Notice&, const Notice&) = default;
};

// Lets a failed comparison print the notices in readable form.
std::ostream& operator<<(std::ostream& out, const Notice& notice)
{
    return out << notice.name << " \"" << notice.text << "\" " << notice.priority;
}

// Reads and empties the record in one go, so each call returns what was posted since the last one.
// Tests also call it just to discard earlier notices.
std::vector<Notice> notices()
{
    std::vector<Notice> seen;
    for (const auto& posted : AccessibilityNotifications::posted()) {
        Notice notice{posted.name, {}, 0};
        // Only announcements carry text and priority, so both keys are looked up before they are
        // read. A value of another type would make std::get throw.
        if (auto found = posted.userInfo.find(platform::appkit::kAccessibilityAnnouncementKey); found != posted.userInfo.end())
            notice.text = std::get<std::string>(found->second);
        if (auto found = posted.userInfo.find(platform::appkit::kAccessibilityPriorityKey); found != posted.userInfo.end())
            notice.priority = std::get<int64_t>(found->second);
        seen.push_back(notice);
    }
    AccessibilityNotifications::reset();
    return seen;
}

const Notice kRowsChanged {platform::appkit::kAccessibilitySelectedRowsChangedNotification};
const Notice kChildrenChanged {platform::appkit::kAccessibilitySelectedChildrenChangedNotification};
Notice announced(std::string text)
{
    // Spoken announcements are expected with priority 90, so a change of priority fails the tests
    // just as a change of wording would.
    return {platform::appkit::kAccessibilityAnnouncementRequestedNotification, std::move(text), 90};
}

} // namespace

TEST(TNQXListAccessibility, ALongListReportsEveryShownRowWithStableProxies)
{
    AccessWorld w(0);
    // Every hundredth row, starting with the eighth, has zero height: ten of the thousand, which
    // leaves 990 children.
    for (size_t i = 0; i < 1000; ++i)
        w.add("r" + std::to_string(i), i % 100 == 7 ? 0 : -1);
    w.list->setItems(w.items);

    const auto children = w.list->accessibilityRowChildren();
    ASSERT_EQ(children.size(), 990u) << "zero-height rows are not shown";
    size_t views = 0;
    for (const auto& child : children)
        views += dynamic_cast<TNQXListRowAccessibilityElement*>(child.get()) ? 0 : 1;
    EXPECT_GT(views, 0u);
    EXPECT_LT(views, 40u) << "only rows near the visible part are built";
    EXPECT_EQ(keyOf(*w.list, children.front()), "view r0");
    // Five zero-height rows come before this place (r7, r107, r207, r307 and r407), so child 500
    // is item 505.
    EXPECT_EQ(keyOf(*w.list, children[500]), "proxy r505");
    // The elements are shared pointers, so equality means the same objects. Fresh proxies with the
    // same keys would fail here.
    EXPECT_EQ(w.list->accessibilityRowChildren(), children) << "the same objects when asked again";
    EXPECT_EQ(w.list->accessibilityChildren(), std::optional<AccessibilityElements>(children));

    // Scrolled in, the row view stands for the row; the proxy is kept while its key belongs to the items.
    auto proxy = w.proxy("r505");
    // Scrolling brings the row into the visible part and the pass after it builds the view, which
    // then takes the proxy's place among the children.
    w.world.scrollTo(w.list->tops()[505]);
    w.list->placeRows(false);
    EXPECT_EQ(keyOf(*w.list, w.list->accessibilityRowChildren()[500]), "view r505");
    EXPECT_EQ(w.list->accessibilityRowProxies().at("r505"), proxy);

    // Works on a copy, so the world's own items keep all thousand rows. Dropping one key must
    // remove that one proxy and leave the proxies of keys further on.
    auto items = w.items;
    items.erase(items.begin() + 505);
    w.list->setItems(items);
    EXPECT_FALSE(w.list->accessibilityRowProxies().contains("r505")) << "dropped with its item";
    EXPECT_TRUE(w.list->accessibilityRowProxies().contains("r900"));

    w.list->setItems(TNQXListView::Items {});
    EXPECT_TRUE(w.list->accessibilityRowChildren().empty());
    EXPECT_TRUE(w.list->visibleRowSubviews().empty());
    EXPECT_TRUE(w.list->accessibilityRowProxies().empty());
}

TEST(TNQXListAccessibility, AProxyAnswersFromTheListData)
{
    // The test keeps its own reference next to the world's, and both have to be released at the
    // end before the list can go away.
    auto list = std::make_shared<PinningList>(CGRectMake(0, 0, 200, 0));
    AccessWorld w(0, list);
    for (const char* uid : {"h0", "r1", "r2", "h3", "r4"})
        w.add(uid);
    // A row without height at index 5, in front of the row under test, so that an item's index and
    // its accessibility index differ.
    w.add("z5", 0);
    for (size_t i = 6; i < 60; ++i)
        w.add("r" + std::to_string(i));
    w.list->setItems(w.items);

    enum class Kind { Described, Typed, Plain };
    struct Case {
        const char* name;
        Kind kind;
        std::optional<std::string> rowLabel, rowValue, typeLabel;
        std::optional<std::string> label, value;
    };
    const Case cases[] = {
        {"the row's own description first", Kind::Described, "Own", "Loud", "Typed", "Own", "Loud"},
        {"a row describing itself without a label has none", Kind::Described, std::nullopt, std::nullopt, "Typed",
            std::nullopt, std::nullopt},
        {"else the type-select label", Kind::Typed, std::nullopt, std::nullopt, "Typed", "Typed", std::nullopt},
        {"a type-select label that is none", Kind::Typed, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            std::nullopt},
        {"neither protocol", Kind::Plain, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    // With 39 shown rows before it this row starts at 780, far below the 200-point window, so no
    // view is built and a proxy stands for it.
    auto proxy = w.proxy("r40");
    ASSERT_TRUE(proxy);
    for (const auto& c : cases) {
        std::shared_ptr<Row> made;
        if (c.kind == Kind::Described) {
            auto row = LabelledRow::make<DescribedRow>("r40");
            row->rowLabel = c.rowLabel;
            row->rowValue = c.rowValue;
            row->typeLabel = c.typeLabel;
            made = row;
        } else if (c.kind == Kind::Typed) {
            auto row = LabelledRow::make("r40");
            row->typeLabel = c.typeLabel;
            made = row;
        } else {
            made = Row::make("r40");
        }
        w.owner->addSubModel(made);
        // A new model with the same key replaces the old one. The proxy must read the list's
        // current item on each question, as anything it remembered from the earlier model would
        // give the previous case's answers.
        w.items[40] = made;
        w.list->setItems(w.items);
        ASSERT_EQ(w.proxy("r40"), proxy) << "the same key keeps its proxy";
        EXPECT_EQ(proxy->accessibilityLabel(), c.label) << c.name;
        auto value = proxy->accessibilityValue();
        // A missing value and a value that isn't a string both count as none, so the two can be
        // compared with one optional.
        EXPECT_EQ(value && value->string() ? std::optional<std::string>(*value->string()) : std::nullopt, c.value) << c.name;
    }

    EXPECT_EQ(proxy->accessibilityRole(), platform::appkit::kAccessibilityRowRole);
    EXPECT_TRUE(proxy->isAccessibilityElement());
    EXPECT_EQ(proxy->accessibilityParent(), w.list);
    // Forty items come before the row and one of them has no height, which leaves 39.
    EXPECT_EQ(proxy->accessibilityIndex(), 39) << "the zero-height row is not counted";
    // An unshown row and an unknown key both give 0, the same as the first row, so 0 alone doesn't
    // prove that a row was found.
    EXPECT_EQ(w.list->accessibilityIndexOfKey("z5"), 0) << "a row not shown";
    EXPECT_EQ(w.list->accessibilityIndexOfKey("gone"), 0);
    auto built = std::dynamic_pointer_cast<QXListAccessibilityRowView>(w.list->rowViewForKey("r6"));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->accessibilityIndex(), std::optional<long>(5)) << "a built row counts the same way";
    // The list sits at the window's top-left; the window's frame starts at (100, 100).
    const CGFloat top = w.list->tops()[40];
    // The expected frame goes from the list to window coordinates, with null standing for the
    // window, and from there to the screen. The row is described by the list's tops because it has
    // no view to ask.
    const CGRect expected = w.world.window->convertRectToScreen(w.list->convertRectToView(CGRectMake(0, top, 200, 20), nullptr));
    EXPECT_TRUE(CGRectEqualToRect(proxy->accessibilityFrame(), expected));

    EXPECT_FALSE(proxy->isAccessibilitySelected());
    w.select({"r40"});
    EXPECT_TRUE(proxy->isAccessibilitySelected());

    // A pinned row sticks to the visible top until the next pinned row pushes it up.
    auto atTop = [&](const std::string& key) {
        // Takes a row's screen rectangle back to list coordinates, where it can be compared with
        // scroll offsets and tops.
        return w.list->convertRectFromView(w.world.window->convertRectFromScreen(w.list->rowScreenRect(key)), nullptr).origin.y;
    };
    // "h0" belongs at 0 and sticks at 30. It then ends at 50, still clear of "h3" at 60, so
    // nothing pushes it yet.
    w.world.scrollTo(30);
    w.list->placeRows(false);
    EXPECT_EQ(atTop("h0"), 30);
    w.world.scrollTo(200);
    w.list->placeRows(false);
    EXPECT_EQ(atTop("h3"), 200);
    // "h3" belongs at 60, so the earlier pinned row can go no further down than 60 - 20 = 40.
    EXPECT_EQ(atTop("h0"), w.list->tops()[3] - 20) << "pushed up by the next pinned row";
    EXPECT_TRUE(CGRectEqualToRect(w.list->rowScreenRect("z5"), CGRectZero));

    // The list gone, the proxy answers empty values.
    w.list->setItems(TNQXListView::Items {});
    // The scroll view, the world and the test each hold the list. All three let go here, and since
    // the proxy is then expected to answer without a list, it can't be keeping the list alive
    // itself.
    w.world.scroll->setDocumentView(nullptr);
    w.list.reset();
    list.reset();
    EXPECT_EQ(proxy->accessibilityParent(), nullptr);
    EXPECT_EQ(proxy->accessibilityLabel(), std::nullopt);
    EXPECT_EQ(proxy->accessibilityValue(), std::nullopt);
    EXPECT_EQ(proxy->accessibilityIndex(), 0);
    EXPECT_FALSE(proxy->isAccessibilitySelected());
    EXPECT_TRUE(CGRectEqualToRect(proxy->accessibilityFrame(), CGRectZero));
    // Nothing is checked afterwards: the call only has to return when there is no list left to
    // select in.
    proxy->setAccessibilitySelected(true);
}

TEST(TNQXListAccessibility, TheListFrameWithNoVisiblePartIsAStripAlongItsTopEdge)
{
    for (bool flipped : {true, false}) {
        AccessWorld w(3);
        EXPECT_EQ(w.list->accessibilityRole(), platform::appkit::kAccessibilityListRole);
        const CGRect shown = w.list->accessibilityFrame();
        const CGRect whole = w.world.window->convertRectToScreen(w.list->convertRectToView(w.list->bounds(), nullptr));
        EXPECT_TRUE(CGRectEqualToRect(shown, whole)) << "all of it visible, on screen";


        // Moved out of its clip view's sight.
        w.world.scroll->setDocumentView(nullptr);
        // Both orientations are tried because the top edge has a different coordinate in each.
        w.list->setFlipped(flipped);
        w.world.window->contentView()->addSubview(w.list);
        // The window is 200 points high, so a list placed at 500 has no visible part.
        w.list->setFrame(CGRectMake(0, 500, 200, 60));
        const CGRect strip = w.list->accessibilityFrame();
        // In a flipped view y grows downwards and the top edge is 0; otherwise it is the height,
        // 60. The strip runs the full 200 points along that edge with no height.
        const CGFloat edge = flipped ? 0 : 60;
        const CGRect expected = w.world.window->convertRectToScreen(w.list->convertRectToView(CGRectMake(0, edge, 200, 0), nullptr));
        EXPECT_TRUE(CGRectEqualToRect(strip, expected)) << (flipped ? "flipped" : "not flipped");
        EXPECT_EQ(strip.size.height, 0);
        EXPECT_EQ(strip.size.width, 200);
    }
}

TEST(TNQXListAccessibility, SelectedElementsAreTheChildrenObjects)
{
    AccessWorld w(60);
    EXPECT_TRUE(w.list->accessibilitySelectedElements().empty());
    // "r50" starts at 1000 and has no view, while "r1" is built. They are selected in reverse, and
    // the elements must still come back in list order.
    w.select({"r50", "r1"});
    const auto selected = w.list->accessibilitySelectedElements();
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(keyOf(*w.list, selected[0]), "view r1");
    EXPECT_EQ(keyOf(*w.list, selected[1]), "proxy r50");
    EXPECT_EQ(selected[1], w.proxy("r50")) << "the same proxy as the children give";
    EXPECT_EQ(w.list->accessibilitySelectedChildren(), std::optional<AccessibilityElements>(selected));
    // Only rows with a built, shown view count here, so of the two selected rows just one is
    // reported.
    ASSERT_EQ(w.list->selectedRowViews().size(), 1u);
    EXPECT_EQ(w.list->selectedRowViews().front(), w.list->rowViewForKey("r1"));

    w.list->rowViewForKey("r1")->setHidden(true);
    EXPECT_EQ(keyOf(*w.list, w.list->accessibilitySelectedElements()[0]), "proxy r1") << "a hidden row counts as not built";
    EXPECT_TRUE(w.list->selectedRowViews().empty());
}

TEST(TNQXListAccessibility, SettingTheSelectionFromAccessibility)
{
    AccessWorld w(60);
    w.item("r3")->selectable = false;
    w.select({"r0"});
    auto proxy = w.proxy("r40");
    auto row = w.list->rowViewForKey("r1");
    // A plain view inside the row, such as a control, to see whether the list walks up from it to
    // the row that holds it.
    auto nested = std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 10, 10));
    row->addSubview(nested);

    // The selection follows the order in which the elements are passed in, which puts "r40" before
    // "r1" although it lies further down the list.
    w.list->setAccessibilitySelectedElements({proxy, nested});
    EXPECT_EQ(w.selection().selectedUIDs(), (std::vector<std::string>{"r40", "r1"})) << "a view inside a row selects the row";
    // A request that yields no selectable row leaves the selection alone, unlike the empty request
    // below, which clears it.
    w.list->setAccessibilitySelectedElements({w.list->rowViewForKey("r3")});
    EXPECT_EQ(w.selection().selectedUIDs(), (std::vector<std::string>{"r40", "r1"})) << "only a row that is not selectable: nothing";
    w.list->setAccessibilitySelectedElements({});
    EXPECT_TRUE(w.selection().isEmpty()) << "nothing set clears";

    // The row that just took the accessibility focus, already selected: left alone within the grant.
    w.select({"r1", "r2"});
    auto focused = std::dynamic_pointer_cast<QXListAccessibilityRowView>(row);
    ASSERT_TRUE(focused);
    focused->takeAccessibilityFocus();
    // 200 ms is still within the grant that follows taking the focus; the later advance makes it
    // 600 ms, which is past it.
    w.world.world.advance(200ms);
    // The count is compared besides the keys, so setting the same selection a second time would
    // also be noticed.
    const uint64_t count = w.selection().selectionChangeCount();
    w.list->setAccessibilitySelectedElements({row});
    EXPECT_EQ(w.selection().selectionChangeCount(), count);
    EXPECT_EQ(w.selection().selectedUIDs(), (std::vector<std::string>{"r1", "r2"}));
    w.world.world.advance(400ms);
    w.list->setAccessibilitySelectedElements({row});
    EXPECT_EQ(w.selection().selectedUIDs(), (std::vector<std::string>{"r1"})) << "after the grant it selects only the row";

    // A proxy set selected: the only selection, scrolled in below the visible top, its row view built; VoiceOver
    // moves to it on the next turn.
    proxy->setAccessibilitySelected(false);
    EXPECT_EQ(w.selection().selectedUIDs(), (std::vector<std::string>{"r1"})) << "deselecting is ignored";
    AccessibilityNotifications::reset();
    proxy->setAccessibilitySelected(true);
    EXPECT_EQ(w.selection().selectedUIDs(), (std::vector<std::string>{"r40"}));
    auto built = w.list->rowViewForKey("r40");
    ASSERT_TRUE(built);
    EXPECT_FALSE(built->isHidden());
    // The row covers 800 to 820. Its bottom must not lie below the visible part, nor its top above
    // it, so the whole row is in view.
    const CGRect visible = w.world.scroll->contentView()->documentVisibleRect();
    EXPECT_GE(CGRectGetMaxY(visible), w.list->tops()[40] + 20);
    EXPECT_LE(CGRectGetMinY(visible), w.list->tops()[40]);
    EXPECT_EQ(keyOf(*w.list, w.list->accessibilityRowChildren()[40]), "view r40");
    EXPECT_TRUE(notices().empty()) << "not before the next turn";
    w.world.world.runUntilIdle();
    auto posted = notices();
    // Keeps only the focus and layout notices, whose order matters here, so others posted in the
    // same turn don't disturb the comparison.
    std::erase_if(posted, [](const Notice& notice) {
        return notice.name != platform::appkit::kAccessibilityFocusedUIElementChangedNotification
            && notice.name != platform::appkit::kAccessibilityLayoutChangedNotification;
    });
    EXPECT_EQ(posted, (std::vector<Notice>{{platform::appkit::kAccessibilityFocusedUIElementChangedNotification},
                          {platform::appkit::kAccessibilityLayoutChangedNotification}}));
}

TEST(TNQXListAccessibility, VoiceOverStaysOnTheListItLandedOnUntilTheSelectionChanges)
{
    AccessWorld w(6);
    w.voiceOver(true);
    w.select({"r2"});
    // Plays the part of the system telling that VoiceOver's focus landed on the list itself. The
    // list then notes the selection's change count.
    accessibilityFocusedElementDidChange(platform::observation::Notification {
        kWorkspaceAccessibilityFocusedElementDidChangeNotification, nullptr,
        Value(Dictionary{{kAccessibilityFocusedElementKey, AccessibilityElementValue::make(w.list)}})});
    ASSERT_EQ(lastAccessibilityFocusedView(), w.list);
    EXPECT_EQ(w.list->voiceOverLandingSelectionCount(), w.selection().selectionChangeCount());
    EXPECT_EQ(w.list->accessibilityFocusedUIElement(), w.list);

    // With the list as first responder, the answer comes from its selection once the landing no
    // longer holds.
    w.world.window->makeFirstResponder(w.list);
    // This raises the change count above the one noted at landing, and that difference ends the
    // stay on the list.
    w.select({"r3"});
    EXPECT_NE(w.list->accessibilityFocusedUIElement(), w.list) << "the selection changed";

    // Rows without a selection object: none kept.
    w.list->setItems(TNQXListView::Items {Row::make("loose")});
    // The row has no owner and so no selection to count. The call still reports success, but the
    // earlier count must be replaced by none.
    EXPECT_TRUE(w.list->noteVoiceOverLandingSelectionCount());
    EXPECT_EQ(w.list->voiceOverLandingSelectionCount(), std::nullopt);
}

TEST(TNQXListAccessibility, SelectionChangesAreNoticedAndSpokenWhileVoiceOverRuns)
{
    AccessWorld w(6);
    w.select({"r0"});
    EXPECT_TRUE(notices().empty()) << "VoiceOver off: nothing";

    w.voiceOver(true);
    // The list needs a selection to compare with. This pass takes the current one as the starting
    // point, so "r0", selected earlier, isn't reported as new.
    w.list->placeRows(false);
    EXPECT_TRUE(notices().empty()) << "the first check after VoiceOver starts is silent";

    struct Step {
        const char* name;
        std::vector<std::string> select;
        std::vector<Notice> expected;
    };
    // The steps build on one another, each compared with the selection the step before left. Going
    // from r2 to r2 and r4 names the one row added, while going from r2 to all five adds four rows
    // and gives the count alone. The reversed keys show that order doesn't count as a change.
    const Step steps[] = {
        {"a single selection that moved: notices, nothing spoken", {"r1"}, {kRowsChanged, kChildrenChanged}},
        {"and again", {"r2"}, {kRowsChanged, kChildrenChanged}},
        {"a second row", {"r2", "r4"}, {kRowsChanged, kChildrenChanged, announced("Row 4 added to selection, 2 selected")}},
        {"back to one", {"r2"}, {kRowsChanged, kChildrenChanged, announced("Row 4 removed from selection, 1 selected")}},
        {"five at once: the count alone", {"r0", "r1", "r2", "r3", "r4"},
            {kRowsChanged, kChildrenChanged, announced("5 selected")}},
        {"the same rows again: nothing", {"r4", "r3", "r2", "r1", "r0"}, {}},
        {"a row without a label", {"r0", "r1", "r2", "r3", "r4", "r5"},
            {kRowsChanged, kChildrenChanged, announced("6 selected")}},
    };
    for (const auto& step : steps) {
        // The label has to go before the selection changes, and from both the model and the built
        // view, or the announcement would still find a name to speak.
        if (std::string(step.name) == "a row without a label") {
            w.item("r5")->rowLabel = std::nullopt;
            w.list->rowViewForKey("r5")->setAccessibilityLabel(std::nullopt);
        }
        w.select(step.select);
        EXPECT_EQ(notices(), step.expected) << step.name;
    }

    // The selection gone into content nested in a selected row: the outer list says nothing.
    w.select({"r2"});
    (void)notices();
    auto inner = Row::make("inner");
    // The nested model hangs below the row's own model, so its key is part of the selection
    // without being the key of any row in this list.
    w.item("r2")->addSubModel(inner);
    w.select({"inner"});
    EXPECT_TRUE(notices().empty());
    // Neither the nested key nor "elsewhere" is a row here, so the set of selected rows is empty
    // before and after and there is nothing to tell.
    w.select({"elsewhere"});
    EXPECT_EQ(notices(), (std::vector<Notice>{})) << "from nested content to elsewhere: no row of this list was selected";
    w.select({"r1"});
    EXPECT_EQ(notices(), (std::vector<Notice>{kRowsChanged, kChildrenChanged}));
    // This time a row of the list was selected before, so losing it is a change even though the
    // new selection lies outside.
    w.select({"elsewhere"});
    EXPECT_EQ(notices(), (std::vector<Notice>{kRowsChanged, kChildrenChanged})) << "moved out of the list";
}

namespace {

std::vector<std::string> keysOf(const TNQXListView::Items& items)
{
    std::vector<std::string> keys;
    for (const auto& item : items)
        keys.push_back(item->uid());
    return keys;
}

// The keys of the rows shown (positive height), in item order.
std::vector<std::string> shownOrder(const TNQXListView& list)
{
    std::vector<std::string> keys;
    // The loop stops at the shorter of the two arrays, so items without a measured height are left
    // out. The list must have been given items, because they are dereferenced here.
    for (size_t i = 0; i < list.items()->size() && i < list.heights().size(); ++i) {
        if (list.heights()[i] > 0)
            keys.push_back(TNQXListView::rowKey((*list.items())[i]));
    }
    return keys;
}

// The item at `from` put at `to`.
TNQXListView::Items moved(TNQXListView::Items items, size_t from, size_t to)
{
    // The target index counts after the removal: with eight items, moving 2 to 7 leaves seven and
    // inserts at the end. The items are passed by value, so the caller's order stays the same and
    // can be set again later.
    auto item = items[from];
    items.erase(items.begin() + long(from));
    items.insert(items.begin() + long(to), item);
    return items;
}

// Every notice since the last look, as "<name> <element>", the elements named by the test.
std::vector<std::string> noticesOn(const std::vector<std::pair<std::shared_ptr<platform::appkit::View>, std::string>>& named,
    const std::shared_ptr<platform::appkit::Window>& window)
{
    std::vector<std::string> seen;
    for (const auto& posted : AccessibilityNotifications::posted()) {
        std::string who = "elsewhere";
        if (posted.element.isApplication())
            who = "application";
        else if (posted.element.windowElement() == window)
            who = "window";
        // A named view overrides the general names, and a null view is passed over, so a caller
        // can leave out an element that doesn't exist in its case.
        for (const auto& [view, name] : named) {
            if (view && posted.element.viewElement() == view)
                who = name;
        }
        seen.push_back(posted.name + " " + who);
    }
    // Emptied after reading, so the next call reports only newer notices.
    AccessibilityNotifications::reset();
    return seen;
}

} // namespace

TEST(TNQXListAccessibility, TheRowUnderVoiceOverIsRebuiltWhenItsMovedNoticeFindsItInANewPlace)
{
    using platform::appkit::kAccessibilityCreatedNotification;
    using platform::appkit::kAccessibilityFocusedUIElementChangedNotification;
    using platform::appkit::kAccessibilityLayoutChangedNotification;
    using platform::appkit::kAccessibilityMovedNotification;
    using platform::appkit::kAccessibilityUIElementDestroyedNotification;
    auto notice = [](const char* name, const char* who) { return std::string(name) + " " + who; };
    // The order is part of the expectation: the old row is gone before the new one is announced,
    // and focus moves only to an element already known.
    const std::vector<std::string> rebuilt {notice(kAccessibilityUIElementDestroyedNotification, "row"),
        notice(kAccessibilityCreatedNotification, "rebuilt"), notice(kAccessibilityFocusedUIElementChangedNotification, "rebuilt"),
        notice(kAccessibilityLayoutChangedNotification, "window")};
    const std::vector<std::string> movedRow {
        notice(kAccessibilityMovedNotification, "row"), notice(kAccessibilityLayoutChangedNotification, "window")};
    const std::vector<std::string> movedControl {
        notice(kAccessibilityMovedNotification, "control"), notice(kAccessibilityLayoutChangedNotification, "window")};

    struct Case {
        const char* name;
        const char* focus;
        bool onControl;
        bool recycles;
        std::function<TNQXListView::Items(AccessWorld&)> change;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"moved down among the rows", "r2", false, false, [](AccessWorld& w) { return moved(w.items, 2, 7); }, rebuilt},
        {"moved down in a list that recycles its rows", "r2", false, true, [](AccessWorld& w) { return moved(w.items, 2, 7); }, rebuilt},
        {"moved up among the rows", "r6", false, false, [](AccessWorld& w) { return moved(w.items, 6, 0); }, rebuilt},
        {"a shown row above it hidden: one place up among the shown rows", "r5", false, false,
            [](AccessWorld& w) {
                // Hiding "r1" takes the focused row from place 5 to place 4 among the shown rows
                // although its item index stays the same. Places are counted over shown rows, so
                // this leads to a rebuild.
                w.item("r1")->height = 0;
                return w.items;
            },
            rebuilt},
        {"rows above it swapped and grown: it slid down but kept its place", "r5", false, false,
            [](AccessWorld& w) {
                // "r0" grows by 10 points, so "r5" slides from 100 to 110, but five shown rows
                // still come before it. Its position changes and its place doesn't, so a moved
                // notice is enough.
                w.item("r0")->height = 30;
                return moved(w.items, 2, 3);
            },
            movedRow},
        {"VoiceOver on a control inside the row: the control is told it moved", "r2", true, false,
            [](AccessWorld& w) { return moved(w.items, 2, 7); }, movedControl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccessWorld w(8);
        w.list->setRecyclesRowViews(c.recycles);
        w.voiceOver(true);
        // The items are set again now that VoiceOver is on, because the first height pass with it
        // running only records the order. Without this there would be nothing to compare the
        // change with.
        w.list->setItems(w.items);
        ASSERT_EQ(w.list->accessibilityRowOrder(), std::optional(keysOf(w.items))) << "kept from the first height pass";
        auto row = std::dynamic_pointer_cast<QXListAccessibilityRowView>(w.list->rowViewForKey(c.focus));
        ASSERT_TRUE(row);
        auto control = std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 20, 20));
        row->addSubview(control);
        // The record names either the row or a control inside it. A rebuild would destroy the
        // control under VoiceOver's cursor, so in that case the row is kept and the control gets
        // the notice.
        QXListAccessibilityRowView::noteVoiceOverFocus(c.onControl ? control : std::static_pointer_cast<platform::appkit::View>(row));
        AccessibilityNotifications::reset();

        w.list->setItems(c.change(w));
        // The moved notice is posted some time after the items change, and the rebuild happens
        // when it comes, so the clock is run well past it.
        w.world.world.advance(2s);

        auto now = std::dynamic_pointer_cast<QXListAccessibilityRowView>(w.list->rowViewForKey(c.focus));
        ASSERT_TRUE(now);
        const bool wasRebuilt = now != row;
        EXPECT_EQ(wasRebuilt, c.expected == rebuilt);
        // Without a rebuild the current row is the old row, so null is passed for "rebuilt" and
        // the notices keep the name "row".
        EXPECT_EQ(noticesOn({{row, "row"}, {control, "control"}, {wasRebuilt ? now : nullptr, "rebuilt"}}, w.world.window),
            c.expected);
        EXPECT_EQ(w.list->accessibilityRemountKey(), std::nullopt) << "consumed by the moved notice";
        EXPECT_EQ(w.list->accessibilityRowOrder(), std::optional(shownOrder(*w.list)));
        // The remaining checks concern a replaced row: the old one has been released, VoiceOver's
        // record points to the new one, and the new one already stands at its place.
        if (wasRebuilt) {
            EXPECT_EQ(row->superview(), nullptr) << "the old row left the list";
            if (c.recycles) {
                EXPECT_EQ(row->vlHelper().model(), nullptr) << "and let its model go, outside the pool";
            }
            EXPECT_EQ(QXListAccessibilityRowView::voiceOverFocusedRow(*w.world.window), now) << "VoiceOver follows the new row";
            EXPECT_TRUE(CGRectEqualToRect(now->frame(), w.list->rowFrame(w.list->tops()[*w.list->indexForKey(c.focus)], 20)));
            EXPECT_EQ(w.list->accessibilityRowChildren()[size_t(now->accessibilityIndex().value_or(-1))], now);
        }
        // The focus record belongs to the row class, not to one list, so it would carry over into
        // the next case.
        QXListAccessibilityRowView::resetVoiceOverFocusRecord();
    }
}

TEST(TNQXListAccessibility, TheRemountMarkLivesOnlyWhileVoiceOverRunsAndIsConsumedOnce)
{
    AccessWorld w(8);
    w.list->setItems(moved(w.items, 2, 7));
    EXPECT_EQ(w.list->accessibilityRowOrder(), std::nullopt) << "VoiceOver off: no order";

    w.voiceOver(true);
    // The first pass with VoiceOver on stores the order r0 to r7. The move after it is then seen
    // as a change of place for the focused row.
    w.list->setItems(w.items);
    auto row = w.list->rowViewForKey("r2");
    QXListAccessibilityRowView::noteVoiceOverFocus(row);
    w.list->setItems(moved(w.items, 2, 7));
    ASSERT_EQ(w.list->accessibilityRemountKey(), std::optional<std::string>("r2"));
    AccessibilityNotifications::reset();

    // Three calls in turn show the life of the mark. Another row's call leaves it, the right row's
    // call uses it up even when no rebuild is asked for, and a later request to rebuild finds no
    // mark and does nothing.
    EXPECT_EQ(w.list->remountAccessibilityRow(w.list->rowViewForKey("r3"), true), nullptr);
    EXPECT_EQ(w.list->accessibilityRemountKey(), std::optional<std::string>("r2")) << "another row leaves the mark alone";
    EXPECT_EQ(w.list->remountAccessibilityRow(row, false), nullptr);
    EXPECT_EQ(w.list->accessibilityRemountKey(), std::nullopt) << "consumed without a rebuild";
    EXPECT_EQ(w.list->remountAccessibilityRow(row, true), nullptr);
    EXPECT_EQ(w.list->rowViewForKey("r2"), row) << "not rebuilt once the mark is gone";
    EXPECT_TRUE(AccessibilityNotifications::posted().empty());

    // Put back where it was, the row is marked again; with VoiceOver stopped the next height pass forgets all.
    w.list->setItems(w.items);
    // The return is compared with the order of the last pass, so moving back from place 7 to 2
    // counts as a move like any other.
    EXPECT_EQ(w.list->accessibilityRemountKey(), std::optional<std::string>("r2"));
    w.voiceOver(false);
    w.list->setItems(w.items);
    EXPECT_EQ(w.list->accessibilityRowOrder(), std::nullopt);
    EXPECT_EQ(w.list->accessibilityRemountKey(), std::nullopt);

    // VoiceOver back on: its first height pass only keeps the order, whatever it was before.
    w.voiceOver(true);
    // The stored order was forgotten while VoiceOver was off. This move therefore has nothing to
    // be compared with, even though the row is still recorded as focused.
    w.list->setItems(moved(w.items, 2, 7));
    EXPECT_EQ(w.list->accessibilityRemountKey(), std::nullopt);
    QXListAccessibilityRowView::resetVoiceOverFocusRecord();
}

TEST(TNQXListAccessibility, ARemountWhoseRebuiltRowIsHiddenTellsOnlyOfTheRowDestroyed)
{
    // The class has to be known before the world is made, since the row template looks it up by
    // name.
    HiddenRow::declare();
    AccessWorld w(8, nullptr, HiddenRow::kClass);
    w.voiceOver(true);
    w.list->setItems(w.items);
    auto row = w.list->rowViewForKey("r2");
    ASSERT_TRUE(row && !row->isHidden());
    QXListAccessibilityRowView::noteVoiceOverFocus(row);
    w.list->setItems(moved(w.items, 2, 7));
    // Clears what the move itself posted, so only the notices of the remount remain.
    AccessibilityNotifications::reset();

    // Raised just for the remount, so the row built in its place starts hidden while the other
    // rows stay shown.
    HiddenRow::builtHidden() = true;
    auto rebuilt = w.list->remountAccessibilityRow(row, true);
    HiddenRow::builtHidden() = false;
    // Null means there is no row to send VoiceOver to. The row was nevertheless rebuilt, so the
    // old one is reported destroyed, with no created or focus notice to follow.
    EXPECT_EQ(rebuilt, nullptr);
    auto now = w.list->rowViewForKey("r2");
    ASSERT_TRUE(now);
    EXPECT_NE(now, row) << "built again, at once";
    EXPECT_TRUE(now->isHidden());
    EXPECT_EQ(noticesOn({{row, "row"}, {now, "rebuilt"}}, w.world.window),
        std::vector<std::string>{std::string(platform::appkit::kAccessibilityUIElementDestroyedNotification) + " row"});
    QXListAccessibilityRowView::resetVoiceOverFocusRecord();
}

TEST(TNQXListAccessibility, ARemountBuildsTheRowAtOnceThoughTheFramesBudgetIsSpent)
{
    AccessWorld w(8);
    w.voiceOver(true);
    w.list->setItems(w.items);
    auto row = w.list->rowViewForKey("r2");
    QXListAccessibilityRowView::noteVoiceOverFocus(row);
    w.list->setRowBuildBudget(0.001);
    // Closes the current build frame, so the count and the time start afresh and rows built during
    // the set-up don't use up the budget.
    TNQXListView::endBuildFrame();
    auto next = moved(w.items, 2, 7);
    // Nine rows of 20 points come to 180, within the 200-point window, so the added row is built
    // at once and starts the frame's budget.
    next.push_back(w.add("r8"));
    w.list->setItems(next);
    ASSERT_EQ(TNQXListView::rowsBuiltInFrame(), 1) << "the new row's build started the frame";
    // Real time has to pass here, and 5 ms is enough to overrun the tiny budget before the remount
    // is asked for.
    stallMainThread(std::chrono::milliseconds(5));
    ASSERT_FALSE(w.list->mayBuildRowNow()) << "the budget is spent";

    // The remount lifts the limit for its own pass, or the row under VoiceOver would be put off to
    // a later frame and leave the cursor without an element.
    auto rebuilt = w.list->remountAccessibilityRow(row, true);
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt, row);
    EXPECT_EQ(w.list->rowViewForKey("r2"), rebuilt);
    EXPECT_FALSE(w.list->deferredRowKeys().contains("r2"));
    // The exception must end with the call, so that ordinary rows are again held back by the spent
    // budget.
    EXPECT_FALSE(w.list->buildsRowsNow()) << "only for the remount's own pass";
    EXPECT_FALSE(w.list->mayBuildRowNow());
    // The build frame is shared by all lists, so it is closed before the next test.
    TNQXListView::endBuildFrame();
    QXListAccessibilityRowView::resetVoiceOverFocusRecord();
}

TEST(TNQXListAccessibility, ARowTheListNamesFocusedHearsItMoved)
{
    // VoiceOver's cursor recorded nowhere: the list, holding the keyboard focus, names its anchor row.
    AccessWorld w(8);
    w.voiceOver(true);
    w.list->setItems(w.items);
    // Selecting only this row makes it the anchor, which the list names as its focused element
    // once it is first responder.
    w.selection().selectOnlyUID("r2");
    w.list->placeRows(false);
    w.world.window->makeFirstResponder(w.list);
    auto row = w.list->rowViewForKey("r2");
    ASSERT_EQ(w.list->accessibilityFocusedUIElement(), row);
    AccessibilityNotifications::reset();

    w.list->setItems(moved(w.items, 2, 7));
    w.world.world.advance(2s);
    // No focus was recorded through the row class, so no remount is marked. The row keeps its view
    // and is only told that it moved.
    EXPECT_EQ(w.list->rowViewForKey("r2"), row) << "not VoiceOver's cursor: not rebuilt";
    EXPECT_EQ(noticesOn({{row, "row"}}, w.world.window),
        (std::vector<std::string>{std::string(platform::appkit::kAccessibilityMovedNotification) + " row",
            std::string(platform::appkit::kAccessibilityLayoutChangedNotification) + " window"}));
}

TEST(TNQXListAccessibility, TheSelectedRowsValuesAreSpokenAfterTheirNames)
{
    struct Case {
        const char* uid;
        std::optional<std::string> title;
        std::optional<std::string> label;
        std::optional<Value> value;
        bool selected;
    };
    // Row views in list order, r0 at the top; the selection is handed over bottom first, as the order spoken must not
    // follow it.
    const Case rows[] = {
        {"r0", "Speakers", "Built-in", Value("50%"), true},
        {"r1", std::nullopt, "Headphones", Value("20%"), true},
        {"r2", "", "Display", Value("70%"), true},
        {"r3", std::nullopt, std::nullopt, Value("Muted"), true},
        {"r4", "No value", "Left out", std::nullopt, true},
        {"r5", "Empty value", "Left out", Value(""), true},
        {"r6", "Not a text", "Left out", Value(0.5), true},
        {"r7", "Not selected", "Left out", Value("90%"), false},
    };
    AccessWorld w(8);
    std::vector<std::string> selected;
    for (const Case& row : rows) {
        // The texts are set on the row views, so each row must have one. Eight rows of 20 points
        // fit the 200-point window, which is why all of them are built.
        auto view = w.list->rowViewForKey(row.uid);
        ASSERT_TRUE(view) << row.uid;
        view->setAccessibilityTitle(row.title);
        view->setAccessibilityLabel(row.label);
        view->setAccessibilityValue(row.value);
        // Inserting at the front hands the keys over from r6 to r0. If the announcement followed
        // the selection instead of the list, its parts would come out reversed.
        if (row.selected)
            selected.insert(selected.begin(), row.uid);
    }
    w.select(selected);
    w.list->announceSelectedRowValues();
    EXPECT_TRUE(notices().empty()) << "VoiceOver off: nothing";

    w.voiceOver(true);
    w.list->placeRows(false);
    (void)notices();
    w.list->announceSelectedRowValues();
    // A copy is taken because notices() below empties the record, and the element has to be
    // checked besides the text.
    const auto posted = AccessibilityNotifications::posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted.front().element.windowElement(), w.world.window) << "spoken on the list's window";
    EXPECT_EQ(notices(), std::vector<Notice>{announced("Speakers 50%, Headphones 20%, Display 70%, Muted")})
        << "title before label, a blank title passed over, a value alone without either";

    // One row has no value, one an empty string and one a number. None of these is text to speak,
    // so the announcement is left out altogether instead of being sent empty.
    w.select({"r4", "r5", "r6"});
    (void)notices();
    w.list->announceSelectedRowValues();
    EXPECT_TRUE(notices().empty()) << "no selected row has a text value";

    w.select({"r0"});
    (void)notices();
    // "r0" has a text value and is selected, so the silence can only come from the list no longer
    // being in a window.
    w.world.scroll->setDocumentView(nullptr);
    w.list->announceSelectedRowValues();
    EXPECT_TRUE(notices().empty()) << "a list without a window says nothing";
}
