// TNQXMainPopoverStateTests: the record the main popover's state is saved to and loaded from, the record of earlier
// versions read only in its absence, entries of the wrong kind read as absent, and the identity kept across saves.
#include "TNQXMainPopoverState.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Screen.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/GeometryDictionaries.h"
#include "platform/Foundation/UUID.h"
#include "platform/System/WindowServerScene.h"

#include "QXClasses.h"
#include "QXDrawView.h"
#include "QXModelBase.h"
#include "QXPopover.h"
#include "TNQXMainPopoverController.h"
#include "TNQXMainPopoverWindow.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Adds only a class name to the base model, as the popover's controller needs some model to be
// made.
class SavedStateModel : public QXModelBase {
public:
    std::string className() const override { return "TNQXMainModel"; }
};

// Gives each test a screen, empty defaults in a scratch folder and a freshly loaded shared state.
// The state is one object for the whole process, so it has to be reloaded on the way in and on the
// way out.
class MainPopoverState : public ::testing::Test {
protected:
    MainPopoverState()
    {
        // The visible frame is 25 points lower than the screen. Its width of 1440 decides where an
        // off-screen popover lands in the last test.
        auto scene = platform::system::WindowServerScene::read(R"({"screens": [
            {"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 875], "displayID": 1}]})");
        platform::check(scene.ok(), "scene");
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        defaults = platform::defaults::UserDefaults::suite("test.main-popover-state", scratch.path());
        // Has to come before the reload, so that the state reads these defaults and not the
        // standard ones. The closure holds `this`, so the destructor must take it out again.
        platform::defaults::standardUserDefaultsHook().install("test", [this](const auto&) { return defaults; });
        TNQXMainPopoverState::shared().reload();
        // The class registry outlives a single test, so the name is registered only once. A plain
        // draw view is enough, as no material is looked at here.
        if (!QXIsInfoClassRegistered("TNQXMaterialContainerView"))
            QXRegisterInfoClass("TNQXMaterialContainerView", [] { return std::make_shared<QXDrawView>(); });
    }
    ~MainPopoverState() override
    {
        // Windows go first and the queue is drained while the scene and the defaults are still in
        // place. The hook is restored before the reload, so the shared state does not keep this
        // test's record.
        for (const auto& window : platform::appkit::applicationWindows())
            window->orderOut();
        world.runUntilIdle();
        platform::defaults::standardUserDefaultsHook().restore("test");
        TNQXMainPopoverState::shared().reload();
        platform::appkit::Screen::setScene(nullptr);
    }

    // The ASSERT leaves only this helper: a failed write marks the test as failed, but the caller
    // goes on.
    void store(const char* key, Dictionary record) { ASSERT_TRUE(defaults->setObject(key, Value(std::move(record)))); }
    TNQXMainPopoverState& loaded()
    {
        // Stands for a new launch by reading the defaults again. It is the same object each time,
        // so a reference from an earlier call sees the new values too.
        TNQXMainPopoverState::shared().reload();
        return TNQXMainPopoverState::shared();
    }
    Dictionary saved() const
    {
        // Reads the defaults and not the state object, so it shows what was really written. A
        // missing record or one of another kind gives an empty dictionary.
        const std::optional<Value> stored = defaults->objectForKey(TNQXMainPopoverState::kRecordKey);
        const Dictionary* record = stored ? stored->dictionary() : nullptr;
        return record ? *record : Dictionary {};
    }
    // A popover window at `frame`, its model of no consequence here.
    std::shared_ptr<TNQXMainPopoverController> popoverAt(CGRect frame)
    {
        auto body = MarkupDictionary {{"nsClass", Value(QXClass("QXDrawView"))}};
        auto controller = TNQXMainPopoverController::make(body, std::make_shared<SavedStateModel>(), CGSizeMake(300, 400));
        // The frame is set after the controller is made and replaces the size given there, which
        // lets a test ask for a width of 0.
        controller->popover()->setFrame(frame, false);
        return controller;
    }

    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory scratch;
    // Declared after the scratch folder, so this reference to the defaults is dropped before the
    // folder object is destroyed.
    std::shared_ptr<platform::defaults::UserDefaults> defaults;
};

// Goes through the ways a popover can be left and checks the written record, first as a whole and
// then entry by entry.
TEST_F(MainPopoverState, SavingWritesTheSevenEntriesForEachWayThePopoverWasLeft)
{
    const CGRect frame = CGRectMake(420, 310, 340, 480);
    struct Row {
        const char* what;
        bool pinned;
        bool shown;
        CGRect windowFrame;
        CGRect frame;
        bool savedShown;
    };
    // The frame and the shown flag are kept only while pinned. A frame with no width is written as
    // the zero rectangle and not as 420, 310, 0, 480, yet the shown flag stays true.
    const Row rows[] = {
        {"pinned and shown", true, true, frame, frame, true},
        {"pinned and hidden", true, false, frame, frame, false},
        {"not pinned, shown", false, true, frame, CGRectZero, false},
        {"pinned with no frame", true, true, CGRectMake(420, 310, 0, 480), CGRectZero, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto controller = popoverAt(row.windowFrame);
        TNQXMainPopoverState& state = TNQXMainPopoverState::shared();
        state.setPinned(row.pinned);
        state.setShown(row.shown);
        state.saveFrom(*controller->popover());
        const Dictionary record = saved();
        EXPECT_EQ(record.size(), 7u);
        const Value* uuid = record.find("uuid");
        ASSERT_TRUE(uuid && uuid->string());
        // With no record before the first save, an identity is made, and it must parse as a UUID.
        EXPECT_TRUE(platform::foundation::UUID::fromString(*uuid->string())) << *uuid->string();
        // Compares with the record the class itself would build. The literal checks below are
        // still needed, as a mistake inside record() would appear on both sides of this one.
        EXPECT_EQ(record, TNQXMainPopoverState::record(*uuid->string(), row.pinned, row.savedShown, row.frame));
        EXPECT_EQ(*record.find("type"), Value("TNPopoverState"));
        EXPECT_EQ(*record.find("version"), Value(1));
        // The content size is written as zero whatever the window's size; the frame entry alone
        // carries the size.
        EXPECT_EQ(*record.find("contentSize"), Value(Dictionary {{"Width", Value(0)}, {"Height", Value(0)}}));
        EXPECT_EQ(*record.find("frame"), Value(platform::foundation::rectDictionaryRepresentation(row.frame)));
        EXPECT_EQ(*record.find("isShown"), Value(row.savedShown)) << "shown only while pinned";
    }
}

TEST_F(MainPopoverState, SavingKeepsTheIdentityOfTheRecordBefore)
{
    auto controller = popoverAt(CGRectMake(10, 10, 300, 400));
    // Stored without a reload, so saveFrom() has to look up the identity in the defaults at the
    // time of saving. Any text is kept, even one that is no UUID, as this one is not.
    store(TNQXMainPopoverState::kRecordKey, TNQXMainPopoverState::record("kept-identity", false, false, CGRectZero));
    TNQXMainPopoverState::shared().saveFrom(*controller->popover());
    EXPECT_EQ(*saved().find("uuid"), Value("kept-identity"));

    store(TNQXMainPopoverState::kRecordKey, Dictionary {{"uuid", Value(7)}});
    TNQXMainPopoverState::shared().saveFrom(*controller->popover());
    const Dictionary record = saved();
    const Value* made = record.find("uuid");
    ASSERT_TRUE(made && made->string()) << "a number is no identity: a new one is made";
    EXPECT_TRUE(platform::foundation::UUID::fromString(*made->string()));
}

// A full trip through the defaults. After loading, the popover counts as pinned but not as shown,
// because no window is open yet; reopensPinned() says that one should be.
TEST_F(MainPopoverState, WhatARunSavesTheNextLoads)
{
    auto controller = popoverAt(CGRectMake(420, 310, 340, 480));
    TNQXMainPopoverState::shared().setPinned(true);
    TNQXMainPopoverState::shared().setShown(true);
    TNQXMainPopoverState::shared().saveFrom(*controller->popover());
    const TNQXMainPopoverState& next = loaded();
    EXPECT_TRUE(next.isPinned());
    EXPECT_TRUE(next.reopensPinned());
    EXPECT_FALSE(next.isShown()) << "only reopensPinned carries the shown state";
    EXPECT_EQ(next.restoredWindowFrame(), CGRectMake(420, 310, 340, 480));
}

// An entry of the wrong kind counts as missing and does not spoil the others. The pinned flag
// comes first: without it neither the shown flag nor the frame is used.
TEST_F(MainPopoverState, LoadingTakesOnlyWellTypedEntries)
{
    const Value frame(platform::foundation::rectDictionaryRepresentation(CGRectMake(5, 6, 300, 400)));
    struct Row {
        const char* what;
        Dictionary record;
        bool pinned;
        bool reopens;
        bool hasFrame;
    };
    // A number is not taken for a Bool, so 1 does not mean pinned. A frame must be a dictionary of
    // numbers with a real area: a height of 0 or an X of "5" drops the frame but leaves the
    // popover pinned.
    const Row rows[] = {
        {"pinned and shown", {{"isPinned", Value(true)}, {"isShown", Value(true)}, {"frame", frame}}, true, true, true},
        {"pinned, not shown: no reopening", {{"isPinned", Value(true)}, {"isShown", Value(false)}, {"frame", frame}}, true, false, true},
        {"not pinned: the frame is ignored", {{"isPinned", Value(false)}, {"isShown", Value(true)}, {"frame", frame}}, false, false, false},
        {"a number where a Bool belongs", {{"isPinned", Value(1)}, {"isShown", Value(true)}, {"frame", frame}}, false, false, false},
        {"a shown number", {{"isPinned", Value(true)}, {"isShown", Value(1)}, {"frame", frame}}, true, false, true},
        {"text where a dictionary belongs", {{"isPinned", Value(true)}, {"frame", Value("{{5, 6}, {300, 400}}")}}, true, false, false},
        {"an empty frame", {{"isPinned", Value(true)},
                               {"frame", Value(platform::foundation::rectDictionaryRepresentation(CGRectMake(5, 6, 300, 0)))}},
            true, false, false},
        {"a frame of text numbers", {{"isPinned", Value(true)},
                                        {"frame", Value(Dictionary {{"X", Value("5")}, {"Y", Value(6)}, {"Width", Value(300)}, {"Height", Value(400)}})}},
            true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        store(TNQXMainPopoverState::kRecordKey, row.record);
        const TNQXMainPopoverState& state = loaded();
        EXPECT_EQ(state.isPinned(), row.pinned);
        EXPECT_EQ(state.reopensPinned(), row.reopens);
        // Holds for all rows, also those that ask for reopening.
        EXPECT_FALSE(state.isShown());
        EXPECT_EQ(state.restoredWindowFrame().has_value(), row.hasFrame);
    }
    // The rows above break single entries; here the record itself is of the wrong kind.
    ASSERT_TRUE(defaults->setObject(TNQXMainPopoverState::kRecordKey, Value("not a record")));
    EXPECT_FALSE(loaded().isPinned()) << "a record that is no dictionary is none";
}

// The earlier record uses a number for its state and text for its frame. In these rows 2 means
// pinned and 1 does not.
TEST_F(MainPopoverState, TheEarlierRecordIsReadOnlyWhenTheNewOneIsAbsent)
{
    struct Row {
        const char* what;
        Dictionary legacy;
        bool pinned;
        bool reopens;
        std::optional<CGRect> frame;
    };
    // The number must be exactly 2: neither the text "2" nor 2.5 is rounded or converted. The
    // frame is read only from text, the reverse of the new record, and an empty text leaves the
    // popover pinned with no frame to go to.
    const Row rows[] = {
        {"state 1: not pinned", {{"state", Value(1)}, {"isShown", Value(true)}, {"frame", Value("{{5, 6}, {300, 400}}")}}, false, false, {}},
        {"state 2 and shown: reopens at the parsed frame",
            {{"state", Value(2)}, {"isShown", Value(true)}, {"frame", Value("{{5, 6}, {300, 400}}")}}, true, true, CGRectMake(5, 6, 300, 400)},
        {"state 2, an empty frame text", {{"state", Value(2)}, {"isShown", Value(true)}, {"frame", Value("")}}, true, true, {}},
        {"state 2 as text", {{"state", Value("2")}, {"isShown", Value(true)}}, false, false, {}},
        {"state 2.5", {{"state", Value(2.5)}, {"isShown", Value(true)}}, false, false, {}},
        {"a frame that is no text", {{"state", Value(2)},
                                         {"frame", Value(platform::foundation::rectDictionaryRepresentation(CGRectMake(5, 6, 300, 400)))}},
            true, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Setting no value removes the new record. While that one exists, the earlier record would
        // not be looked at.
        ASSERT_TRUE(defaults->setObject(TNQXMainPopoverState::kRecordKey, std::nullopt));
        store(TNQXMainPopoverState::kLegacyRecordKey, row.legacy);
        const TNQXMainPopoverState& state = loaded();
        EXPECT_EQ(state.isPinned(), row.pinned);
        EXPECT_EQ(state.reopensPinned(), row.reopens);
        EXPECT_EQ(state.restoredWindowFrame(), row.frame);
        EXPECT_TRUE(defaults->objectForKey(TNQXMainPopoverState::kLegacyRecordKey)) << "never removed";
    }

    // The two records disagree on purpose: the earlier one says pinned and the new one does not,
    // so the result shows which was read.
    store(TNQXMainPopoverState::kLegacyRecordKey, {{"state", Value(2)}, {"isShown", Value(true)}});
    store(TNQXMainPopoverState::kRecordKey, {{"isPinned", Value(false)}});
    EXPECT_FALSE(loaded().isPinned()) << "with both, only the new record";
}

// The loaded frame is used for one placement only. Later calls must not pull the popover back from
// where it has been moved since.
TEST_F(MainPopoverState, TheRestoredFrameIsPlacedOnceThenGone)
{
    // An x of 5000 lies far beyond the only screen, which ends at 1440.
    store(TNQXMainPopoverState::kRecordKey, TNQXMainPopoverState::record("u", true, true, CGRectMake(5000, 200, 300, 400)));
    TNQXMainPopoverState& state = loaded();
    auto controller = popoverAt(CGRectMake(10, 10, 300, 400));
    controller->popover()->setState(QXPopover::kStatePinned);
    state.restorePlacementOf(*controller->popover());
    // Placing the popover uses up the frame, so the second call below finds nothing to apply.
    EXPECT_FALSE(state.restoredWindowFrame());
    const CGRect placed = controller->popover()->frame();
    // Only x changes: 1440 less the width of 300 gives 1140, the last place where the popover fits
    // whole. Its y and its size were fine and stay.
    EXPECT_EQ(placed, CGRectMake(1140, 200, 300, 400)) << "off every screen, it comes back on one";
    // Moved to a spot that differs from both the stored and the placed frame, so a second
    // placement could not go unnoticed.
    controller->popover()->setFrame(CGRectMake(30, 30, 300, 400), false);
    state.restorePlacementOf(*controller->popover());
    EXPECT_EQ(controller->popover()->frame(), CGRectMake(30, 30, 300, 400)) << "nothing left to place";
}

} // namespace
