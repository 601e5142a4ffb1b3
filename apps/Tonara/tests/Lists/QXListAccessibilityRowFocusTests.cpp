// QXListAccessibilityRowFocusTests: the keyboard focus and VoiceOver's cursor following the selection, the selection
// following VoiceOver with its entry announcement, the VoiceOver focus record and the windows' first-responder holders.
#include "QXListAccessibilityRowView.h"

#include <chrono>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Application.h"
#include "platform/Observation/NotificationCenter.h"

#include "ListTesting.h"
#include "QXAccessibilityFocusRecord.h"
#include "QXButtonView.h"
#include "QXElement.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "VoiceOverFocusFollower.h"

#include <gtest/gtest.h>

using namespace listtesting;
using namespace std::chrono_literals;
using platform::appkit::AccessibilityNotifications;
using platform::appkit::View;

namespace {

// A row model told while the keyboard focus is in its row.
class Holder : public Row, public QXFirstResponderHolding {
public:
    // Hides Row::make() so that the object really is a Holder, which the holder test relies on
    // when it casts the items back.
    static std::shared_ptr<Holder> make(const std::string& uid)
    {
        auto model = std::make_shared<Holder>();
        model->adoptUID(uid);
        return model;
    }
    bool holdsFirstResponder() const override { return holds; }
    // Setting the value it already has does nothing, so `changes` counts real transitions: gaining
    // the focus and losing it again makes 2.
    void setHoldsFirstResponder(bool value) override
    {
        if (holds == value)
            return;
        holds = value;
        ++changes;
        modelChanged();
    }
    bool holds = false;
    int changes = 0;
};

// A list that takes the keyboard focus, as the lists' keyboard navigation makes them.
class FocusableList : public TNQXListView {
public:
    using TNQXListView::TNQXListView;
    bool acceptsFirstResponder() const override { return true; }
};

// A list of four rows (the template's keys given) under one scope, in the world's window.
struct FocusWorld {
    // The given keys are laid over the row template, so a test can switch one behaviour of the
    // rows. With `holders` the models are Holders, which record whether the focus is in their row.
    explicit FocusWorld(Dictionary rowKeys = {}, bool holders = false)
    {
        Dictionary row = rowTemplate();
        for (const auto& [key, value] : rowKeys)
            row.set(key, value);
        TNQXListView::registerClasses();
        list = std::make_shared<FocusableList>(CGRectMake(0, 0, 200, 0));
        platform::check(
            list->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary{{"qxListItemView", Value(row)}, {"qxItemHeight", 20}}))).ok(),
            "the list takes its info");
        root = Row::make("root");
        scope = QXScope::registerScopeForRoot(*root);
        for (int i = 0; i < 4; ++i) {
            // Both branches must have the same type, so the Holder is cast to Row; it stays a
            // Holder underneath.
            std::shared_ptr<Row> model = holders ? std::static_pointer_cast<Row>(Holder::make("r" + std::to_string(i)))
                                                 : Row::make("r" + std::to_string(i));
            root->addSubModel(model);
            items.push_back(model);
        }
        world.show(list);
        list->setItems(items);
        // Lets work put off while filling the list run now, so that it cannot be mistaken for an
        // effect of what the test does next.
        world.world.advance(1ms);
    }
    // The two focus records are not members of this world and would carry over into the next test.
    // They are cleared here while the window and the rows still exist, since members are destroyed
    // after this body.
    ~FocusWorld()
    {
        QXListAccessibilityRowView::resetVoiceOverFocusRecord();
        clearAccessibilityFocusRecord();
    }
    // Null when no row is shown for the key.
    std::shared_ptr<QXListAccessibilityRowView> row(const std::string& key)
    {
        return std::dynamic_pointer_cast<QXListAccessibilityRowView>(list->rowViewForKey(key));
    }
    QXSelection& selection() { return *root->selection(); }
    // Makes the row the anchor as well as selected, then moves the clock by 1 ms so that callers
    // can check the focus straight away.
    void select(const std::string& uid)
    {
        selection().selectAsAnchor(uid);
        world.world.advance(1ms);
    }
    std::shared_ptr<platform::appkit::Responder> firstResponder() { return world.window->firstResponder(); }
    // Stands in for VoiceOver's cursor moving: it posts the workspace's notification with the
    // element and then advances 1 ms. That millisecond counts towards the delays the tests
    // measure.
    void voiceOverLands(const std::shared_ptr<View>& element)
    {
        platform::observation::NotificationCenter::defaultCenter().post(kWorkspaceAccessibilityFocusedElementDidChangeNotification, nullptr,
            Value(Dictionary{{kAccessibilityFocusedElementKey, platform::appkit::AccessibilityElementValue::make(element)}}));
        world.world.advance(1ms);
    }

    // Declared first and so destroyed last: the list, models and scope held here are released
    // before the world lets the animations settle and resets the services.
    ListWorld world;
    std::shared_ptr<TNQXListView> list;
    std::shared_ptr<Row> root;
    std::shared_ptr<QXScope> scope;
    TNQXListView::Items items;
};

// Keeps only announcement requests, as pairs of text and priority in the order posted. Focus
// notices are left out, so a test can compare the whole result.
std::vector<std::pair<std::string, int64_t>> announcements()
{
    std::vector<std::pair<std::string, int64_t>> said;
    for (const auto& notice : AccessibilityNotifications::posted()) {
        if (notice.name != platform::appkit::kAccessibilityAnnouncementRequestedNotification)
            continue;
        said.emplace_back(std::get<std::string>(notice.userInfo.at(platform::appkit::kAccessibilityAnnouncementKey)),
            std::get<int64_t>(notice.userInfo.at(platform::appkit::kAccessibilityPriorityKey)));
    }
    return said;
}

} // namespace

TEST(QXListAccessibilityRowFocus, TheKeyboardFocusFollowsARowBecomingTheSelectedAnchor)
{
    {
        SCOPED_TRACE("by default");
        FocusWorld world;
        world.select("r2");
        EXPECT_EQ(world.firstResponder(), std::shared_ptr<platform::appkit::Responder>(world.row("r2")));
        // A row that stays the anchor while the selection grows pulls nothing again.
        world.world.window->makeFirstResponder(nullptr);
        world.selection().addUID("r3");
        world.world.world.advance(1ms);
        // The focus was taken off r2 just before, so a second pull would show up here.
        EXPECT_NE(world.firstResponder(), std::shared_ptr<platform::appkit::Responder>(world.row("r2")));
    }
    {
        SCOPED_TRACE("qxFirstResponderFollowsSelection NO");
        FocusWorld world({{"qxFirstResponderFollowsSelection", false}});
        world.select("r2");
        EXPECT_NE(world.firstResponder(), std::shared_ptr<platform::appkit::Responder>(world.row("r2")));
        // With the key off the row refuses the keyboard focus altogether; it is not merely left
        // out when the selection moves.
        EXPECT_FALSE(world.row("r2")->acceptsFirstResponder());
    }
    {
        SCOPED_TRACE("VoiceOver running: the list takes the focus");
        FocusWorld world;
        // Has to come after the world is built, because ListWorld's constructor resets the
        // services and turns VoiceOver off. Its destructor resets them again, so the setting ends
        // with this block.
        TNQXListServices::shared().voiceOverActive = [] { return true; };
        world.select("r1");
        EXPECT_EQ(world.firstResponder(), std::shared_ptr<platform::appkit::Responder>(world.list));
    }
}

TEST(QXListAccessibilityRowFocus, VoiceOverFollowsTheSelectionWhereTheRowsSaySo)
{
    FocusWorld world({{"qxAccessibilityFocusFollowsSelection", true}});
    TNQXListServices::shared().voiceOverActive = [] { return true; };
    // Drops what was posted while the world was set up, so a focus notice found below comes from
    // the selection.
    AccessibilityNotifications::reset();
    world.select("r1");
    bool told = false;
    for (const auto& notice : AccessibilityNotifications::posted())
        told |= notice.name == platform::appkit::kAccessibilityFocusedUIElementChangedNotification && notice.element.viewElement() == world.row("r1");
    EXPECT_TRUE(told);
    EXPECT_TRUE(world.row("r1")->isAccessibilityFocused());
    EXPECT_FALSE(world.row("r2")->isAccessibilityFocused());

    // The opposite direction: here the focus is set on the row and the selection has to follow,
    // replacing r1.
    world.row("r3")->setAccessibilityFocused(true);
    EXPECT_EQ(world.selection().selectedUIDs(), std::vector<std::string>{"r3"}) << "VoiceOver setting focus selects the row";
}

TEST(QXListAccessibilityRowFocus, TheSelectionFollowsVoiceOverWithAnEntryAnnouncement)
{
    FocusWorld world;
    TNQXListServices::shared().voiceOverActive = [] { return true; };
    auto row = world.row("r2");
    row->setAccessibilityLabel("Speakers");
    // The cursor will land on this button and not on the row, which shows that a landing on
    // anything inside a row counts as entering it.
    auto button = std::make_shared<QXButtonView>(CGRectMake(0, 0, 20, 20));
    row->addSubview(button);
    auto outside = View::create(CGRectMake(0, 0, 10, 10));
    world.world.window->contentView()->addSubview(outside);
    // Starts the cursor outside the list, so the landing on the button is an entry from elsewhere.
    // The reset below then drops whatever this first landing posted.
    world.voiceOverLands(outside);
    AccessibilityNotifications::reset();

    world.voiceOverLands(button);
    EXPECT_EQ(world.selection().selectedUIDs(), std::vector<std::string>{"r2"}) << "entering the row selects it";
    // The landing already took 1 ms, so this is 301 ms after it and still silent; the next step
    // reaches 361 ms, by which time the announcement has been made.
    world.world.world.advance(300ms);
    EXPECT_TRUE(announcements().empty());
    world.world.world.advance(60ms);
    // The text is "In " followed by the row's accessibility label.
    EXPECT_EQ(announcements(), (std::vector<std::pair<std::string, int64_t>>{{"In Speakers", 10}}));

    // Within the row nothing more is said or selected; back on the row itself, the row alone.
    world.selection().setSelectedUIDs({"r1", "r2"});
    // Two rows were selected just before, so the landing visibly does something: it brings the
    // selection back to r2 alone.
    AccessibilityNotifications::reset();
    world.voiceOverLands(row);
    EXPECT_EQ(world.selection().selectedUIDs(), std::vector<std::string>{"r2"});
    // Longer than the 361 ms by which the first announcement had come, so one merely delayed would
    // have been caught.
    world.world.world.advance(400ms);
    EXPECT_TRUE(announcements().empty());
}

TEST(QXListAccessibilityRowFocus, AGrantedRowKeepsTheCursorForHalfASecond)
{
    FocusWorld world;
    TNQXListServices::shared().voiceOverActive = [] { return true; };
    // Grants the cursor to r1. The landing on r3 follows at once, so it falls within the half
    // second and leaves the selection empty.
    world.row("r1")->takeAccessibilityFocus();
    world.voiceOverLands(world.row("r3"));
    EXPECT_TRUE(world.selection().selectedUIDs().empty()) << "a landing outside the granted row is ignored";
    // With the millisecond spent by the first landing, 501 ms have gone by since the grant, just
    // past its end.
    world.world.world.advance(500ms);
    world.voiceOverLands(world.row("r3"));
    EXPECT_EQ(world.selection().selectedUIDs(), std::vector<std::string>{"r3"});
}

TEST(QXListAccessibilityRowFocus, TheVoiceOverRowIsReportedUntilTheSelectionChanges)
{
    // The keyboard focus stays where it is: a focus moved outside the row ends the report as well.
    FocusWorld world({{"qxFirstResponderFollowsSelection", false}});
    TNQXListServices::shared().voiceOverActive = [] { return true; };
    world.voiceOverLands(world.row("r1"));
    EXPECT_EQ(QXListAccessibilityRowView::voiceOverFocusedRow(*world.world.window), world.row("r1"));
    // Neither the cursor nor the keyboard focus moves here, so the change of selection alone ends
    // the report.
    world.selection().addUID("r3");
    EXPECT_EQ(QXListAccessibilityRowView::voiceOverFocusedRow(*world.world.window), nullptr);

    world.voiceOverLands(world.row("r2"));
    EXPECT_EQ(QXListAccessibilityRowView::voiceOverFocusedRow(*world.world.window), world.row("r2"));
    auto elsewhere = std::make_shared<FocusableList>(CGRectMake(0, 0, 10, 10));
    world.world.window->contentView()->addSubview(elsewhere);
    // Asserted because the next check means nothing unless the focus really moved.
    ASSERT_TRUE(world.world.window->makeFirstResponder(elsewhere));
    EXPECT_EQ(QXListAccessibilityRowView::voiceOverFocusedRow(*world.world.window), nullptr) << "the keyboard focus went elsewhere";
    // No new landing is posted from here on. The report comes back once the keyboard focus is
    // inside r2 again, so the record was kept while the focus was elsewhere and only not reported.
    auto inside = std::make_shared<FocusableList>(CGRectMake(0, 0, 10, 10));
    world.row("r2")->addSubview(inside);
    ASSERT_TRUE(world.world.window->makeFirstResponder(inside));
    EXPECT_EQ(QXListAccessibilityRowView::voiceOverFocusedRow(*world.world.window), world.row("r2")) << "back in the row";
    TNQXListServices::shared().voiceOverActive = [] { return false; };
    EXPECT_EQ(QXListAccessibilityRowView::voiceOverFocusedRow(*world.world.window), nullptr) << "nor with VoiceOver off";
}

TEST(QXListAccessibilityRowFocus, TheFirstResponderHolderMovesBetweenRowsAndGoesWithTheWindow)
{
    // The selection follows the keyboard focus but not the other way round, so selecting a row
    // cannot pull the focus out of the button inside it. The last argument asks for Holder models.
    FocusWorld world({{"qxSelectionFollowsFirstResponder", true}, {"qxFirstResponderFollowsSelection", false}}, true);
    auto& window = *world.world.window;
    ASSERT_TRUE(QXFirstResponderSelectionObserver::installed(window));
    auto a = std::static_pointer_cast<Holder>(world.items[0]);
    auto b = std::static_pointer_cast<Holder>(world.items[1]);
    auto fieldA = std::make_shared<QXButtonView>(CGRectMake(0, 0, 20, 20));
    auto fieldB = std::make_shared<QXButtonView>(CGRectMake(0, 0, 20, 20));
    world.row("r0")->addSubview(fieldA);
    world.row("r1")->addSubview(fieldB);

    // The focus goes to a view inside the row, not to the row itself, and the row's model is still
    // told.
    window.makeFirstResponder(fieldA);
    EXPECT_TRUE(a->holds);
    EXPECT_EQ(world.selection().selectedUIDs(), std::vector<std::string>{"r0"}) << "the keyboard's focus selects the row";
    window.makeFirstResponder(fieldB);
    EXPECT_FALSE(a->holds);
    EXPECT_TRUE(b->holds);
    // r0 gained the focus and lost it, which is two changes; r1 only gained it. Higher counts
    // would mean that the models were told of moves that did not happen.
    EXPECT_EQ(a->changes, 2);
    EXPECT_EQ(b->changes, 1);

    window.close();
    // The check on r1 comes after the clock has moved, so the clearing may run just after close()
    // instead of within it.
    world.world.world.advance(1ms);
    EXPECT_FALSE(b->holds) << "cleared when the window closes";
    EXPECT_FALSE(QXFirstResponderSelectionObserver::installed(window));
}
