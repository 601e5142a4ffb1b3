// DraggingDestinationTests: a drag from another application over a window: which view it is offered to, the
// messages in their order through View's slots, what the window server assumes for missing ones, and the types,
// providers and cursors a drop reads.
#include "platform/AppKit/ContentType.h"
#include "platform/AppKit/Cursor.h"
#include "platform/AppKit/ItemProvider.h"
#include "platform/AppKit/OutsideDrag.h"
#include "platform/AppKit/Pasteboard.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/Dispatch/testing/World.h"

using namespace platform::appkit;
using platform::Result;
using platform::foundation::Data;
using platform::foundation::URL;

namespace {

// A destination that writes down every message it hears and answers as told.
class RecordingView : public View {
public:
    // The log is held by reference and shared between views, so one list shows the order of
    // messages across them. It has to outlive the view.
    RecordingView(CGRect frame, std::string name, std::vector<std::string>& log) : View(frame), m_name(std::move(name)), m_log(log) { }
    DragOperation draggingEntered(const DraggingInfo& sender) override { return note("entered", sender); }
    DragOperation draggingUpdated(const DraggingInfo& sender) override { return note("updated", sender); }
    void draggingExited(const DraggingInfo*) override { m_log.push_back(m_name + " exited"); }
    bool prepareForDragOperation(const DraggingInfo&) override
    {
        m_log.push_back(m_name + " prepare");
        return prepares;
    }
    bool performDragOperation(const DraggingInfo&) override
    {
        m_log.push_back(m_name + " perform");
        return true;
    }
    bool wantsPeriodicDraggingUpdates() const override { return periodic; }

    // Returned both when the drag enters and at each update, so a test sets one value for the two.
    DragOperation answer = kDragOperationCopy;
    bool prepares = true;
    // When false, a resting drag sends this view no updates.
    bool periodic = true;

private:
    // Writes lines such as "outer entered at 20,20 mask 17", with coordinates cut to whole numbers
    // and the mask holding the operations that the source allows.
    DragOperation note(const char* what, const DraggingInfo& sender)
    {
        m_log.push_back(m_name + " " + what + " at " + std::to_string(int(sender.draggingLocation.x)) + ","
            + std::to_string(int(sender.draggingLocation.y)) + " mask " + std::to_string(sender.draggingSourceOperationMask));
        return answer;
    }
    std::string m_name;
    std::vector<std::string>& m_log;
};

std::shared_ptr<Pasteboard> filesPasteboard()
{
    auto pasteboard = Pasteboard::withName("DraggingDestinationTests");
    // Emptied before writing, so the file URL is the only thing the drag offers.
    pasteboard->clearContents();
    (void)pasteboard->writeItems({PasteboardItem::withFileURL(URL::fileURL("/Applications/One.app"))});
    return pasteboard;
}

// A window with three nested views: "outer" fills it, "inner" covers 10 to 110 across and 10 to 60
// up, and the plain view covers 15 to 35 both ways, in window coordinates. Only the outer view is
// registered at the start.
struct DragWorld {
    DragWorld()
    {
        // The origin at 100,100 makes screen points easy to convert: 120,120 on the screen is
        // 20,20 in the window, which lies over the plain view.
        window = Window::create(CGRectMake(100, 100, 300, 200));
        outer = std::make_shared<RecordingView>(CGRectMake(0, 0, 300, 200), "outer", log);
        inner = std::make_shared<RecordingView>(CGRectMake(10, 10, 100, 50), "inner", log);
        plain = View::create(CGRectMake(5, 5, 20, 20));
        window->contentView()->addSubview(outer);
        outer->addSubview(inner);
        inner->addSubview(plain);
        outer->registerForDraggedTypes({ContentType::kFileURL});
        window->makeKeyAndOrderFront();
    }
    // Members are destroyed in reverse order, so the views go before the log they write to, and
    // the world goes last.
    platform::testing::World world;
    std::vector<std::string> log;
    std::shared_ptr<Window> window;
    std::shared_ptr<RecordingView> outer;
    std::shared_ptr<RecordingView> inner;
    std::shared_ptr<View> plain;
};

} // namespace

TEST(DraggingDestination, RegistrationAddsTypesOnceInTheirFirstOrder)
{
    auto view = View::create();
    // The second "b" is dropped at once. In the next call only "c" is new, so the list ends as b,
    // a, c.
    view->registerForDraggedTypes({"b", "a", "b"});
    view->registerForDraggedTypes({"c", "a"});
    EXPECT_EQ(view->registeredDraggedTypes(), (std::vector<std::string>{"b", "a", "c"}));
    view->unregisterDraggedTypes();
    EXPECT_TRUE(view->registeredDraggedTypes().empty());
}

TEST(DraggingDestination, TheNearestRegisteredViewHearsTheDragInOrder)
{
    DragWorld w;
    // Copy is 1 and move is 16, hence the mask 17 in the log below.
    OutsideDrag drag(w.window, filesPasteboard(), kDragOperationCopy | kDragOperationMove);
    // Over the plain view inside the unregistered inner view: the outer view is the destination.
    EXPECT_EQ(drag.moveTo(CGPointMake(120, 120)), kDragOperationCopy);
    EXPECT_EQ(drag.destination(), w.outer);
    // The outer view wants periodic updates, so resting sends it one at the same point.
    drag.rest();
    // Registering in the middle of the drag counts from the next move: the inner view is now the
    // nearest one, so the outer view hears its exit before the inner one is entered.
    w.inner->registerForDraggedTypes({ContentType::kURL, ContentType::kFileURL});
    drag.moveTo(CGPointMake(121, 121));
    // With periodic updates off, the rest below leaves no line in the log.
    w.inner->periodic = false;
    drag.rest();
    EXPECT_TRUE(drag.drop());
    EXPECT_EQ(w.log, (std::vector<std::string>{"outer entered at 20,20 mask 17", "outer updated at 20,20 mask 17",
                         "outer exited", "inner entered at 21,21 mask 17", "inner prepare", "inner perform"}));
}

TEST(DraggingDestination, ADropIsRefusedWithoutAnOperationOrAPreparedDestination)
{
    // The tail lists the messages expected after the first one, which is the entry common to these
    // rows.
    struct Row {
        const char* name;
        DragOperation answer;
        bool prepares;
        bool leaves;
        std::vector<std::string> tail;
        bool taken;
    };
    const Row rows[] = {
        {"no operation: nothing prepares", kDragOperationNone, true, false, {}, false},
        {"prepare refuses: no perform", kDragOperationMove, false, false, {"outer prepare"}, false},
        {"left the window: exited, no drop", kDragOperationMove, true, true, {"outer exited"}, false},
        {"taken", kDragOperationMove, true, false, {"outer prepare", "outer perform"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new world for each row gives an empty log and fresh views, so no row sees the messages
        // of another.
        DragWorld w;
        w.outer->answer = row.answer;
        w.outer->prepares = row.prepares;
        OutsideDrag drag(w.window, filesPasteboard(), kDragOperationEvery);
        // This is 200,150 in the window, outside the inner view, so the outer view is hit
        // directly.
        drag.moveTo(CGPointMake(300, 250));
        // The point 50,50 lies outside the window, whose corner is at 100,100.
        if (row.leaves)
            drag.moveTo(CGPointMake(50, 50));
        EXPECT_EQ(drag.drop(), row.taken);
        // Skips the entry message. The move above has to have logged it, or the range would start
        // past the end.
        std::vector<std::string> tail(w.log.begin() + 1, w.log.end());
        EXPECT_EQ(tail, row.tail);
    }
}

TEST(DraggingDestination, MissingMessagesAreNotSentAndTheirAssumptionsHold)
{
    DragWorld w;
    // The hooks are static and shared by all views, not just those of this test, so each one
    // marked missing has to be put back at the end.
    View::draggingEnteredHook().setMissing(true);
    View::wantsPeriodicDraggingUpdatesHook().setMissing(true);
    View::prepareForDragOperationHook().setMissing(true);
    OutsideDrag drag(w.window, filesPasteboard(), kDragOperationCopy);
    EXPECT_EQ(drag.moveTo(CGPointMake(120, 120)), kDragOperationNone) << "no entered: no operation";
    // The entry gave no operation, but the update does reach the view, and its answer, copy,
    // becomes the operation that allows the drop.
    EXPECT_EQ(drag.rest(), kDragOperationCopy) << "periodic updates assumed";
    EXPECT_TRUE(drag.drop()) << "prepare assumed to agree";
    View::performDragOperationHook().setMissing(true);
    // A second drag with the same object. Entry is still missing, so its first trace in the log is
    // the update.
    drag.moveTo(CGPointMake(120, 120));
    drag.rest();
    EXPECT_FALSE(drag.drop()) << "no perform: not taken";
    // The checks above are not fatal, so a failed one still gets here and the hooks are restored
    // for the tests that follow.
    View::draggingEnteredHook().setMissing(false);
    View::performDragOperationHook().setMissing(false);
    View::wantsPeriodicDraggingUpdatesHook().setMissing(false);
    View::prepareForDragOperationHook().setMissing(false);
    // The first drag leaves an update and a perform. The second leaves only an update, since
    // perform was missing by then.
    EXPECT_EQ(w.log, (std::vector<std::string>{"outer updated at 20,20 mask 1", "outer perform", "outer updated at 20,20 mask 1"}));
}

TEST(DraggingDestination, ASlotReplacementSeesEveryViewAndReachesItsOwnAnswer)
{
    DragWorld w;
    std::vector<std::string> seen;
    // The replacement wraps the view's own answer: previous gives copy, and move is added to it.
    // It refers to a local list, so it must be removed before the test ends.
    View::draggingUpdatedHook().install("test", [&](const auto& previous, View& view, const DraggingInfo& sender) {
        seen.push_back(view.className());
        return previous(view, sender) | kDragOperationMove;
    });
    OutsideDrag drag(w.window, filesPasteboard(), kDragOperationEvery);
    drag.moveTo(CGPointMake(120, 120));
    EXPECT_EQ(drag.rest(), kDragOperationCopy | kDragOperationMove);
    View::draggingUpdatedHook().restore("test");
    // One entry, because moving in sends the entry message and only the rest sends an update. The
    // name is "NSView" although the view is a C++ subclass, so className doesn't tell the two
    // apart.
    EXPECT_EQ(seen, (std::vector<std::string>{"NSView"}));
}

TEST(ContentType, DeclaredTypesAndTypesExportedUnderUnknownIdentifiers)
{
    EXPECT_EQ(ContentType::declaredType(ContentType::kApplication), std::optional<std::string>(ContentType::kApplication));
    EXPECT_EQ(ContentType::declaredType("com.example.nobody"), std::nullopt);
    // Unlike a declared lookup, which finds nothing, exporting an unknown identifier yields a type
    // with that same identifier.
    const std::string exported = ContentType::exportedType("com.example.nobody");
    EXPECT_EQ(exported, "com.example.nobody");
    EXPECT_TRUE(ContentType::conforms(exported, exported));
    EXPECT_FALSE(ContentType::conforms(exported, ContentType::kItem)) << "no parent";
    // Exporting an identifier that is already known keeps its parents, so a file URL still
    // conforms to URL.
    EXPECT_TRUE(ContentType::conforms(ContentType::exportedType(ContentType::kFileURL), ContentType::kURL));
}

TEST(ItemProvider, ItemsLoadByIdentifierWhereTheirHandlerAnswers)
{
    platform::testing::World world;
    PasteboardItem item;
    item.setString(ContentType::kUTF8PlainText, "text");
    // Promised without data, so the provider must leave it out of its list of types.
    item.addTypeWithoutData("com.example.promised");
    auto fromItem = ItemProvider::withPasteboardItem(item);
    EXPECT_EQ(fromItem->registeredTypeIdentifiers(), (std::vector<std::string>{ContentType::kUTF8PlainText}))
        << "a type without data is not offered";

    auto provider = ItemProvider::create();
    // This handler completes before it returns, which lets the test tell whether loading adds a
    // delay of its own.
    provider->registerItem(ContentType::kFileURL, [](ItemProvider::ItemCompletion completion) {
        completion(ItemProvider::Item(URL::fileURL("/Applications/One.app")));
    });
    provider->registerDataRepresentation(ContentType::kUTF8PlainText, [] { return Result<Data>(Data::fromString("d")); });
    std::optional<ItemProvider::Item> url;
    // Asked for as a URL but registered as a file URL: the more general type finds the item that
    // conforms to it.
    provider->loadItem(ContentType::kURL, [&](Result<ItemProvider::Item> loaded) { url = *loaded; });
    // Nothing has run the world yet, so a value here means the completion was called before
    // loadItem returned.
    ASSERT_TRUE(url) << "the handler answered inside the call";
    EXPECT_EQ(std::get<URL>(*url).absoluteString(), "file:///Applications/One.app");

    // Atomic because the completion may run on another thread. It is set after the result is
    // stored, so once it reads true the result is complete.
    std::atomic<bool> done{false};
    std::optional<Result<ItemProvider::Item>> text;
    provider->loadItem(ContentType::kPlainText, [&](Result<ItemProvider::Item> loaded) {
        text.emplace(std::move(loaded));
        done = true;
    });
    world.runUntil([&] { return done.load(); });
    ASSERT_TRUE(text && text->ok());
    EXPECT_EQ(std::get<Data>(**text).asStringView(), "d");

    std::optional<Result<Data>> urlData;
    // The item was registered as a URL, not as data, so the provider has to turn it into bytes,
    // here the text of the URL.
    provider->loadDataRepresentation(ContentType::kFileURL, [&](Result<Data> data) { urlData.emplace(std::move(data)); });
    ASSERT_TRUE(urlData && urlData->ok());
    EXPECT_EQ((*urlData)->asStringView(), "file:///Applications/One.app");

    // The address is the key and the value plays no part. Being static, the address stays the same
    // for as long as the program runs.
    static const int key = 0;
    provider->setAssociatedObject(&key, std::make_shared<int>(7));
    EXPECT_EQ(*std::static_pointer_cast<int>(provider->associatedObject(&key)), 7);
}

TEST(Cursor, TheDragCursorsAreKnownByTheirNames)
{
    EXPECT_EQ(Cursor::arrowCursor().name(), "arrow");
    EXPECT_EQ(Cursor::dragCopyCursor().name(), "dragCopy");
    EXPECT_EQ(Cursor::operationNotAllowedCursor().name(), "operationNotAllowed");
}
