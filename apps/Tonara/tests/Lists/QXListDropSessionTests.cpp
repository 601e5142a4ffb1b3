// QXListDropSessionTests: local drags of rows (targets, same-place drops, Option copying, local destinations, the
// cursor), drags from outside (intent and answer, the drop through the importer), the haptic and the target notice,
// and the lines the system log gets.
#include "QXListDropSession.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/ContentType.h"
#include "platform/AppKit/OutsideDrag.h"
#include "platform/AppKit/Pasteboard.h"

#include "ListDropTesting.h"
#include "QXListDropImport.h"
#include "QXReorderInsertionIndicator.h"

using namespace droptesting;
namespace ContentType = platform::appkit::ContentType;
using namespace platform::appkit;
using platform::foundation::URL;

namespace {

// The list registers for plain text while textPasteboard() writes the narrower UTF-8 type, so the
// accepted drags below depend on type conformance rather than on equal identifiers.
constexpr const char* kRowType = ContentType::kPlainText;

std::string cursorName()
{
    // Before anything has set a cursor, current() is null. Reporting that as "none" lets a test
    // tell "not changed yet" from "arrow".
    auto cursor = Cursor::current();
    return cursor ? cursor->name() : "none";
}

size_t haptics()
{
    // This is a running total from the shared performer, not a difference. The step table further
    // down expects 1 after its first step, which holds only if nothing was performed before it.
    return HapticFeedbackPerformer::defaultPerformer().performed().size();
}

std::string address(const void* pointer)
{
    // Room for the hexadecimal digits of a 64-bit pointer, a prefix and the terminator. The text
    // must match the way the log prints an address, since whole log lines are compared.
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

// A reorderable list of rows a, b, c, d of 20 points in the world's scroll view, owned by `owner`.
struct SessionTest : ::testing::Test {
    // The members below are already initialised when this body runs, so the list can be registered
    // with `owner` at once. Rows a to d then cover y 0-20, 20-40, 40-60 and 60-80, with midpoints
    // at 10, 30, 50 and 70. A point above a row's midpoint means the gap before that row: y 25
    // gives gap 1, 45 gives gap 2 and 65 gives gap 3.
    SessionTest()
    {
        // This identifier reappears in the recorded calls, as in "move b from owner at 3 effects".
        owner->adoptUID("owner");
        // The context "effects" ends each call recorded for this list until a test registers the
        // view again with another context.
        list = registeredList({{"qxListReorderable", true}, {"qxListDropAllowsCopy", true},
            {"qxListDropTypeIdentifiers", identifiers({kRowType})}, {"qxListDropContext", Value("effects")}}, owner);
        world.show(list);
        items = {CopyableRow::make("a"), CopyableRow::make("b"), CopyableRow::make("c"), CopyableRow::make("d")};
        list->setItems(items);
        world.world.advance(std::chrono::milliseconds(100));
    }
    // The screen point over the list's own point (50, y).
    CGPoint at(CGFloat y) const { return screenPoint(*list, CGPointMake(50, y)); }
    // Passes `owner` as the place the rows come from. A test hands in the same row objects the
    // list holds, which is what lets the session recognise a drop at the rows' own place.
    void begin(TNQXListView::Items moving) { session.beginLocalDrag(list, std::move(moving), owner); }
    // Real gaps start at 0, so -1 can stand for "no target" without being mistaken for the gap
    // above the first row.
    long targetGap() const { return session.currentTarget() ? session.currentTarget()->gapIndex : -1; }

    // Declared first so that it is constructed before the world, the session reference and the
    // owner, and destroyed after them. The session, pointer flags, cursor and haptic performer are
    // shared by all tests in the process, so one test's state could otherwise reach the next.
    DropReset reset;
    listtesting::ListWorld world;
    // A reference to the one shared session, not a session per test. A drag left open at the end
    // of a test body is still in it.
    QXListDropSession& session = QXListDropSession::shared();
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::shared_ptr<TNQXListView> list;
    TNQXListView::Items items;
};

// A view outside the lists that takes local drags while `takes` says so.
class Destination : public View, public QXLocalDropDestination {
public:
    // Each call is appended to `log`, so a test can check the order of calls as well as their
    // number. `takes` is read anew at every update, which lets one destination refuse and later
    // accept within a single drag.
    explicit Destination(CGRect frame) : View(frame) { }
    bool localDropUpdated(const std::vector<std::string>&) override
    {
        log.push_back("updated");
        return takes;
    }
    void localDropEnded() override { log.push_back("ended"); }
    void performLocalDrop() override { log.push_back("perform"); }
    bool takes = true;
    std::vector<std::string> log;
};

std::shared_ptr<Pasteboard> textPasteboard()
{
    auto pasteboard = Pasteboard::withName("QXListDropSessionTests");
    // A named pasteboard is found again under its name, so a second call would otherwise meet the
    // items written by the first.
    pasteboard->clearContents();
    PasteboardItem item;
    item.setString(ContentType::kUTF8PlainText, "row");
    (void)pasteboard->writeItems({item});
    return pasteboard;
}

std::shared_ptr<Pasteboard> filesPasteboard()
{
    // A name of its own keeps the file items apart from the text item above.
    auto pasteboard = Pasteboard::withName("QXListDropSessionTests files");
    pasteboard->clearContents();
    (void)pasteboard->writeItems({PasteboardItem::withFileURL(URL::fileURL("/Applications/One.app")),
        PasteboardItem::withFileURL(URL::fileURL("/Applications/Two.app"))});
    return pasteboard;
}

// Rows named after the file URLs' last parts.
QXListDropRegistration::Importer rowsOfFiles()
{
    // The last part is what follows the final slash: "/Applications/One.app" gives "One.app". A
    // URL ending in a slash would give an empty name. The order of the URLs is kept, and the
    // insert call expected later lists the rows in that order.
    return [](const QXListDropRegistration::Providers& providers) {
        Models rows;
        for (const URL& url : QXListDropImport::fileURLs(providers)) {
            const std::string& text = url.absoluteString();
            rows.push_back(listtesting::Row::make(text.substr(text.rfind('/') + 1)));
        }
        return rows;
    };
}

} // namespace

// Checks the precedence with rows where the rules disagree. Option wins over Command and over a
// source that only moves; Command wins over a source that only copies. Without keys, the result is
// copy only when the mask has Copy but lacks Move, so an empty mask still gives move.
TEST(QXListDropSessionIntent, AnOutsideDragsIntentFollowsTheKeysThenTheSourcesMask)
{
    DropReset reset;
    struct Row {
        const char* name;
        EventModifierFlags flags;
        DragOperation mask;
        QXListDropIntent intent;
    };
    const Row rows[] = {
        {"Option", kEventModifierFlagOption | kEventModifierFlagCommand, kDragOperationMove, QXListDropIntent::copy},
        {"Command", kEventModifierFlagCommand, kDragOperationCopy, QXListDropIntent::move},
        {"Copy without Move", 0, kDragOperationCopy | kDragOperationLink, QXListDropIntent::copy},
        {"Copy and Move", 0, kDragOperationCopy | kDragOperationMove, QXListDropIntent::move},
        {"nothing", 0, kDragOperationNone, QXListDropIntent::move},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Pointer::setModifierFlags(row.flags);
        // The zero point, null pasteboard and empty window show that the intent is worked out from
        // keys and mask alone.
        EXPECT_EQ(QXListDropSession::externalIntent(DraggingInfo{CGPointZero, nullptr, row.mask, {}}), row.intent);
    }
}

// The intent is a wish, and the answer is what remains of it. Command asks for a move, yet an
// importing list answers Copy, and a source that offers only Move is then refused. Option falls
// back to Move where the list does not copy.
TEST_F(SessionTest, AnOutsideDragIsAnsweredByWhatTheListOffersAndTheSourceAllows)
{
    const std::string token = QXListDropRegistration::addImporter([](const auto&) { return Models{}; });
    struct Row {
        const char* name;
        bool importer;
        bool allowsCopy;
        DragOperation mask;
        EventModifierFlags flags;
        DragOperation answer;
    };
    const Row rows[] = {
        {"Copy only into a list that neither copies nor imports", false, false, kDragOperationCopy, 0, kDragOperationNone},
        {"a move", false, false, kDragOperationEvery, 0, kDragOperationMove},
        {"Option where only Move remains", false, false, kDragOperationEvery, kEventModifierFlagOption, kDragOperationMove},
        {"Option into a list that copies", false, true, kDragOperationEvery, kEventModifierFlagOption, kDragOperationCopy},
        {"a move into a list that copies", false, true, kDragOperationEvery, 0, kDragOperationMove},
        {"Command into an importing list", true, false, kDragOperationEvery, kEventModifierFlagCommand, kDragOperationCopy},
        {"a source that only moves into an importing list", true, false, kDragOperationMove, 0, kDragOperationNone},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dictionary info{{"qxListDropAllowsCopy", row.allowsCopy}, {"qxListDropTypeIdentifiers", identifiers({kRowType})}};
        if (row.importer)
            info.set("qxListDropImportToken", Value(token));
        // Registering the same view again replaces the fixture's registration, so each row starts
        // from just the keys in its own `info`.
        QXListDropRegistration::registerView(*list, *listtesting::listInfo(info));
        Pointer::setModifierFlags(row.flags);
        // Dragging info carries window coordinates, hence the conversion to a nil view here
        // instead of at(), which gives screen coordinates for local drags.
        const DraggingInfo sender{list->convertPointToView(CGPointMake(50, 25), nullptr), textPasteboard(), row.mask, world.window};
        EXPECT_EQ(session.draggingUpdated(sender, *list, *QXListDropRegistration::registration(*list)), row.answer);
        // A refused drag must leave no target. The last row proves more than the first, because it
        // follows accepted rows and so needs the earlier gap 1 to be cleared.
        EXPECT_EQ(targetGap(), row.answer ? 1 : -1);
    }
}

// Runs one drag through three commits: a move to its own place, a copy at that same place and a
// real move. The recorded calls are compared once, after the last two, so a stray call from either
// would show as well.
TEST_F(SessionTest, RowsReleasedAtTheirOwnPlaceTargetNothingUnlessOptionCopiesThem)
{
    begin({items[1]});
    EXPECT_EQ(session.updateLocalDrag(at(25)), std::nullopt) << "b above its own midpoint: gap 1 changes nothing";
    EXPECT_EQ(cursorName(), "arrow");
    // Committing without a target has to be harmless, since the pointer may be released at any
    // moment.
    session.commitLocalDrop();
    EXPECT_TRUE(owner->calls.empty());

    // The same point now counts, because a copy at gap 1 adds a row even where a move would change
    // nothing. The marker stands at 20, the top edge of row b.
    Pointer::setModifierFlags(kEventModifierFlagOption);
    auto target = session.updateLocalDrag(at(25));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->gapIndex, 1);
    EXPECT_EQ(target->markerY, 20);
    EXPECT_EQ(session.insertionIndicator()->superview().get(), static_cast<View*>(world.scroll->contentView().get()))
        << "in the list's clip view, above its rows";
    EXPECT_EQ(cursorName(), "dragCopy");
    // The owner runs this during its calls, so it samples the animation flag in the middle of a
    // commit. Both samples must be true, and the flag must be false again afterwards.
    owner->heldWhileCalled = [this] { return list->vlHelper().animDisabled(); };
    session.commitLocalDrop();
    Pointer::setModifierFlags(0);
    // Without Option, y 65 lies above d's midpoint of 70 and gives gap 3. The owner is told 3, the
    // gap counted with b still in the list, not the index 2 that b would have once removed.
    ASSERT_TRUE(session.updateLocalDrag(at(65)));
    session.commitLocalDrop();
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"insert b-copy at 1 effects", "move b from owner at 3 effects"}));
    EXPECT_EQ(owner->animationsHeld, (std::vector<bool>{true, true}));
    EXPECT_FALSE(list->vlHelper().animDisabled()) << "given back after the commit";
    EXPECT_TRUE(list->landingUIDs().contains("b"));

    // Ending the drag must undo everything the session holds on to: the target, the line in the
    // clip view, the flags monitor and the intent.
    session.endLocalDrag();
    EXPECT_FALSE(session.currentTarget());
    EXPECT_FALSE(session.insertionIndicator()->superview());
    EXPECT_FALSE(session.hasFlagsMonitor());
    EXPECT_EQ(session.localIntent(), QXListDropIntent::move);
}

TEST_F(SessionTest, OptionPressedOrReleasedWhileThePointerRestsEvaluatesAtOnce)
{
    // The pointer is really placed there because a key press brings no new drag position. The
    // session has to evaluate again at the resting place.
    Pointer::moveTo(at(25));
    begin({items[1]});
    (void)session.updateLocalDrag(at(25));
    ASSERT_FALSE(session.currentTarget());
    // Sets the polled modifier state and also sends the event through the local monitors. The
    // event's own location is zero, so the gap 1 expected below cannot come from it.
    auto flagsChanged = [&](EventModifierFlags flags) {
        Pointer::setModifierFlags(flags);
        (void)Event::passLocalMonitors(Event::keyEvent(EventType::FlagsChanged, CGPointZero, flags, 0,
            world.window->windowNumber(), "", "", false, kVK_Option));
    };
    flagsChanged(kEventModifierFlagOption);
    EXPECT_EQ(session.localIntent(), QXListDropIntent::copy);
    EXPECT_EQ(targetGap(), 1);
    EXPECT_EQ(cursorName(), "dragCopy");
    flagsChanged(0);
    EXPECT_EQ(session.localIntent(), QXListDropIntent::move);
    EXPECT_FALSE(session.currentTarget());
    EXPECT_EQ(cursorName(), "arrow");
    session.endLocalDrag();
    // With the drag over, the same key press must find no monitor, or it would bring back a target
    // for rows nobody is dragging.
    flagsChanged(kEventModifierFlagOption);
    EXPECT_FALSE(session.currentTarget()) << "no drag, no monitor";
}

// Row d is dragged because its own place is gaps 3 and 4, so gaps 0, 1 and 2 are all real moves
// and each can tick.
TEST_F(SessionTest, EveryNewGapTicksButOnlyANewListIsAnnounced)
{
    auto other = registeredList({{"qxListDropTypeIdentifiers", identifiers({kRowType})}});
    world.window->contentView()->addSubview(other);
    other->setFrame(CGRectMake(0, 0, 200, 60));
    other->setItems(listtesting::rows(2, "o"));
    // Over the scroll view's lower part, away from the rows: the smaller list there wins.
    world.world.advance(std::chrono::milliseconds(100));
    TargetNotices notices;
    begin({items[3]});
    struct Step {
        const char* name;
        CGPoint point;
        long gap;
        size_t haptics;
        std::vector<const void*> notices;
    };
    // Haptics and notices are totals up to each step. Moving from y 5 to 9 stays in gap 0 and adds
    // neither. Leaving every list adds a null notice but no tick, and coming back to gap 0 ticks
    // again although that gap was the first one used.
    const Step steps[] = {
        {"gap 0", at(5), 0, 1, {list.get()}},
        {"gap 0 again, lower", at(9), 0, 1, {list.get()}},
        {"gap 1", at(25), 1, 2, {list.get()}},
        {"gap 2", at(45), 2, 3, {list.get()}},
        {"the other list", screenPoint(*other, CGPointMake(50, 5)), 0, 4, {list.get(), other.get()}},
        {"nowhere", CGPointMake(1000, 1000), -1, 4, {list.get(), other.get(), nullptr}},
        {"the first again", at(5), 0, 5, {list.get(), other.get(), nullptr, list.get()}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        (void)session.updateLocalDrag(step.point);
        EXPECT_EQ(targetGap(), step.gap);
        EXPECT_EQ(haptics(), step.haptics);
        EXPECT_EQ(notices.objects, step.notices);
    }
    EXPECT_EQ(HapticFeedbackPerformer::defaultPerformer().performed().back(),
        (HapticFeedbackPerformer::Performed{HapticFeedbackPattern::Alignment, HapticFeedbackPerformanceTime::DrawCompleted}));
}

// The inner list covers the first 40 points of the destination's 100, so y 5 lies in both and y 80
// in the destination alone.
TEST_F(SessionTest, AListInsideALocalDestinationWinsOverIt)
{
    auto destination = std::make_shared<Destination>(CGRectMake(0, 0, 200, 100));
    world.window->contentView()->addSubview(destination);
    auto inner = registeredList({{"qxListDropTypeIdentifiers", identifiers({kRowType})}}, owner);
    destination->addSubview(inner);
    inner->setFrame(CGRectMake(0, 0, 200, 40));
    inner->setItems(listtesting::rows(2, "i"));
    session.addLocalDropDestination(destination);
    begin({items[0]});

    (void)session.updateLocalDrag(screenPoint(*inner, CGPointMake(50, 5)));
    EXPECT_EQ(session.currentTarget() ? session.currentTarget()->listView : nullptr, inner);
    EXPECT_TRUE(destination->log.empty()) << "not even asked";

    const CGPoint aside = screenPoint(*destination, CGPointMake(50, 80));
    EXPECT_EQ(session.updateLocalDrag(aside), std::nullopt);
    EXPECT_EQ(session.currentLocalDropDestination(), destination);
    EXPECT_FALSE(session.currentTarget()) << "the line leaves the list";
    EXPECT_EQ(cursorName(), "arrow");
    (void)session.updateLocalDrag(screenPoint(*inner, CGPointMake(50, 5)));
    EXPECT_FALSE(session.currentLocalDropDestination());
    (void)session.updateLocalDrag(aside);
    session.commitLocalDrop();
    // Going back to the inner list gives the "ended" between the two updates. The commit adds
    // "perform" with no further "ended".
    EXPECT_EQ(destination->log, (std::vector<std::string>{"updated", "ended", "updated", "perform"}));
    EXPECT_TRUE(owner->calls.empty()) << "the destination took it";

    // Refusal is checked on two updates in a row before the destination accepts again, so that
    // removal finds it current.
    destination->takes = false;
    (void)session.updateLocalDrag(aside);
    EXPECT_FALSE(session.currentLocalDropDestination()) << "refused: nothing targeted there";
    (void)session.updateLocalDrag(aside);
    destination->takes = true;
    (void)session.updateLocalDrag(aside);
    session.removeLocalDropDestination(destination.get());
    EXPECT_EQ(destination->log.back(), "ended") << "removing the current destination ends its targeting";
    EXPECT_FALSE(session.currentLocalDropDestination());
    EXPECT_FALSE(session.localDropDestination(aside));
}

// Copies are all or nothing: row a could be copied, but the refusal of r stops the whole drop.
TEST_F(SessionTest, ACopyDropWithOneRefusedCopyChangesNothing)
{
    auto refusing = CopyableRow::make("r", false);
    items = {items[0], refusing, items[2], items[3]};
    list->setItems(items);
    world.world.advance(std::chrono::milliseconds(100));
    Pointer::setModifierFlags(kEventModifierFlagOption);
    begin({items[0], refusing});
    // The target is asserted first, because an empty call list would prove nothing if there had
    // been no target to commit to.
    ASSERT_TRUE(session.updateLocalDrag(at(65)));
    session.commitLocalDrop();
    EXPECT_TRUE(owner->calls.empty());
    session.endLocalDrag();
    // Option is still held, so this is a copy too. It shows that the failed drop left nothing
    // behind that blocks the next drag.
    begin({items[0], items[2]});
    ASSERT_TRUE(session.updateLocalDrag(at(65)));
    session.commitLocalDrop();
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"insert a-copy,c-copy at 3 effects"}));
}

// A refusal sets its cursor in a later main-queue turn, and any evaluation in between makes that
// turn void. Each part queues a refusal, evaluates again or not, and then drains the queue.
TEST_F(SessionTest, TheNotAllowedCursorComesOnlyWhenNoLaterEvaluationDid)
{
    begin({items[0]});
    (void)session.updateLocalDrag(CGPointMake(1000, 1000));
    EXPECT_EQ(cursorName(), "none") << "a main-queue turn later";
    world.world.runUntilIdle();
    EXPECT_EQ(cursorName(), "operationNotAllowed");

    (void)session.updateLocalDrag(CGPointMake(1000, 1000));
    ASSERT_TRUE(session.updateLocalDrag(at(65)));
    world.world.runUntilIdle();
    EXPECT_EQ(cursorName(), "arrow") << "the accepted evaluation came first";

    // The cursor is put back to the arrow so that the next expectation cannot be met by a
    // leftover.
    Cursor::arrowCursor().set();
    (void)session.updateLocalDrag(CGPointMake(1000, 1000));
    (void)session.updateLocalDrag(CGPointMake(1001, 1000));
    world.world.runUntilIdle();
    EXPECT_EQ(cursorName(), "operationNotAllowed") << "the later refusal's own turn";

    // Row a's own place is gaps 0 and 1, and y 25 gives gap 1. The drag is accepted there without
    // a target, which must be enough to cancel the pending refusal.
    Cursor::arrowCursor().set();
    (void)session.updateLocalDrag(CGPointMake(1000, 1000));
    (void)session.updateLocalDrag(at(25));   // the rows' own place: accepted, nothing targeted
    world.world.runUntilIdle();
    EXPECT_EQ(cursorName(), "arrow");
}

// Follows an outside drag from hover to commit. The new registration does not allow copying, so
// the Copy answer comes from the importer.
TEST_F(SessionTest, AnOutsideDropInsertsTheImportedRowsAtTheGapAsLandingRows)
{
    const std::string token = QXListDropRegistration::addImporter(rowsOfFiles());
    QXListDropRegistration::registerView(*list, *listtesting::listInfo({{"qxListDropTypeIdentifiers",
        identifiers({ContentType::kFileURL})}, {"qxListDropImportToken", Value(token)}, {"qxListDropContext", Value("applications")}}));
    LogLines log;
    TargetNotices notices;
    // The mask has Copy but no Move, so the intent is copy without any key held.
    OutsideDrag drag(world.window, filesPasteboard(), kDragOperationCopy | kDragOperationGeneric);
    EXPECT_EQ(drag.moveTo(at(45)), kDragOperationCopy);
    EXPECT_EQ(targetGap(), 2);
    EXPECT_EQ(drag.rest(), kDragOperationCopy);
    EXPECT_TRUE(drag.drop());
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"insert One.app,Two.app at 2 applications"}));
    EXPECT_TRUE(list->landingUIDs().contains("One.app"));
    EXPECT_TRUE(list->landingUIDs().contains("Two.app"));
    EXPECT_FALSE(session.currentTarget());
    EXPECT_EQ(notices.objects, (std::vector<const void*>{list.get(), nullptr}));
    // The whole sequence is compared, so a missing, extra or reordered line fails. Two providers
    // gave two objects, and local=0 marks rows from outside.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"DBGDROP prepare view=TNQXListView valid=1",
                             "DBGDROP perform view=TNQXListView reg=1", "DBGDROP providers=2 objects=2 local=0",
                             "DBGDROP commit owner=<DropTestOwner: " + address(owner.get()) + "> context=applications"}));
}

// Both drags are accepted while hovering, and the refusal comes at the drop, when the importer is
// looked up and run. The log shows how far each got: an empty import still reports its providers,
// an unknown token stops before that line.
TEST_F(SessionTest, ADropThatImportsNothingOrFindsNoImporterIsRefused)
{
    const std::string token = QXListDropRegistration::addImporter([](const auto&) { return Models{}; });
    struct Row {
        const char* name;
        std::optional<std::string> token;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"nothing imported", token, {"DBGDROP prepare view=TNQXListView valid=1", "DBGDROP perform view=TNQXListView reg=1",
            "DBGDROP providers=2 objects=0 local=0"}},
        {"a token naming no importer", "gone", {"DBGDROP prepare view=TNQXListView valid=1",
            "DBGDROP perform view=TNQXListView reg=1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dictionary info{{"qxListReorderable", true}, {"qxListDropTypeIdentifiers", identifiers({ContentType::kFileURL})}};
        // Both rows of the table set a token, which the dereference relies on.
        info.set("qxListDropImportToken", Value(*row.token));
        QXListDropRegistration::registerView(*list, *listtesting::listInfo(info));
        LogLines log;
        OutsideDrag drag(world.window, filesPasteboard(), kDragOperationEvery);
        ASSERT_NE(drag.moveTo(at(45)), kDragOperationNone);
        EXPECT_FALSE(drag.drop());
        EXPECT_FALSE(session.currentTarget());
        EXPECT_EQ(log.lines, row.lines);
        EXPECT_TRUE(owner->calls.empty());
    }
}

// Calls commit directly, since what matters is the list's base model and not how a target was
// found.
TEST_F(SessionTest, AModelThatOwnsNoDropsGetsNothingButTheLineAndItsAnimationsBack)
{
    auto plain = std::make_shared<QXModelTree>();
    list->vlHelper().setBaseModel(plain);
    // Starts from a known state, so the later check shows that commit gives animations back even
    // when no owner takes the rows.
    list->vlHelper().setAnimDisabled(false);
    LogLines log;
    session.commit({items[0]}, nullptr, true, *list, 0, true);
    EXPECT_FALSE(list->vlHelper().animDisabled());
    EXPECT_TRUE(list->landingUIDs().empty()) << "no owner, no landing";
    EXPECT_EQ(log.lines, (std::vector<std::string>{"DBGDROP commit owner=<QXModelTree: " + address(plain.get()) + "> context=effects"}));
    list->vlHelper().setBaseModel(nullptr);
    // Dropping the first line lets the next comparison see the second commit alone, where a null
    // base model is logged as nil.
    log.lines.clear();
    session.commit({items[0]}, nullptr, true, *list, 0, true);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"DBGDROP commit owner=nil context=effects"}));
}
