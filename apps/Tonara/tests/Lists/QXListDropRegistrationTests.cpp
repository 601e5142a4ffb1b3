// QXListDropRegistrationTests: the registration a list's info makes, the types it registers for dragging, what it
// accepts and offers, the dragging hooks of lists, their scroll views and other views, and the registries letting
// their entries go with their lists.
#include "QXListDropRegistration.h"

#include <gtest/gtest.h>

#include "platform/AppKit/ContentType.h"
#include "platform/AppKit/OutsideDrag.h"
#include "platform/AppKit/Pasteboard.h"

#include "ListDropTesting.h"
#include "QXListDropImport.h"

using namespace droptesting;
namespace ContentType = platform::appkit::ContentType;
using platform::appkit::DraggingInfo;
using platform::appkit::DragOperation;
using platform::appkit::View;
using platform::foundation::URL;
using namespace platform::appkit;

namespace {

// Members are built in this order and destroyed in reverse, so the reset is there before the world
// with its window and lists, and goes after it.
struct RegistrationTest : ::testing::Test {
    DropReset reset;
    listtesting::ListWorld world;
};

// Each item carries its path under two types, as a file URL and as an application bundle, so it
// suits lists that ask for either. No paths leave an empty pasteboard.
std::shared_ptr<Pasteboard> applicationsPasteboard(std::vector<std::string> paths)
{
    auto pasteboard = Pasteboard::withName("QXListDropRegistrationTests");
    pasteboard->clearContents();
    std::vector<PasteboardItem> items;
    for (const auto& path : paths) {
        auto item = PasteboardItem::withFileURL(URL::fileURL(path));
        item.setString(ContentType::kApplicationBundle, path);
        items.push_back(std::move(item));
    }
    (void)pasteboard->writeItems(std::move(items));
    return pasteboard;
}

// A view of its own answering Link to every message, so that a fallback to it shows.
class OwnAnswerView : public View {
public:
    OwnAnswerView() : View(CGRectMake(0, 0, 10, 10)) { }
    DragOperation draggingUpdated(const DraggingInfo&) override { return kDragOperationLink; }
    bool performDragOperation(const DraggingInfo&) override { return true; }
    bool prepareForDragOperation(const DraggingInfo&) override { return true; }
    // The opposite of what the installed hook answers, which shows that the hook doesn't ask the
    // view.
    bool wantsPeriodicDraggingUpdates() const override { return false; }
};

} // namespace

// A value of the wrong type is treated as if its key were missing. A list gets a registration from
// a valid reorder flag, a list of identifiers or an import token; a context alone makes none.
TEST_F(RegistrationTest, InfoOfTheWrongKindCountsAsAbsent)
{
    const std::string token = QXListDropRegistration::addImporter([](const auto&) { return Models{}; });
    // The defaults are the values of a registration with nothing but the bare minimum, so a row
    // names only what differs. For a row that isn't registered they are never compared.
    struct Row {
        const char* name;
        Dictionary info;
        bool registered;
        bool reorderable = false;
        bool allowsCopy = false;
        std::vector<std::string> contentTypes = {};
        bool importer = false;
        std::optional<std::string> context = std::nullopt;
    };
    const Row rows[] = {
        {"reorderable as an array", {{"qxListReorderable", identifiers({"x"})}}, false},
        {"identifiers not all strings", {{"qxListDropTypeIdentifiers", Value(platform::foundation::Array{Value("public.file-url"), Value(3)})}}, false},
        {"identifiers as one string", {{"qxListDropTypeIdentifiers", Value("public.file-url")}}, false},
        {"a token that is a number", {{"qxListDropImportToken", Value(5)}}, false},
        {"a context alone", {{"qxListDropContext", Value("applications")}}, false},
        {"copy of the wrong kind, a context that is a number", {{"qxListReorderable", true},
            {"qxListDropAllowsCopy", identifiers({})}, {"qxListDropContext", Value(7)}}, true, true, false},
        {"all five", {{"qxListReorderable", true}, {"qxListDropAllowsCopy", true},
            {"qxListDropTypeIdentifiers", identifiers({ContentType::kApplication, "com.example.nobody"})},
            {"qxListDropImportToken", Value(token)}, {"qxListDropContext", Value("applications")}},
            true, true, true, {ContentType::kApplication, "com.example.nobody"}, true, "applications"},
        {"a token naming no importer", {{"qxListDropImportToken", Value("no such token")}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto list = registeredList(row.info);
        auto registration = QXListDropRegistration::registration(*list);
        ASSERT_EQ(registration != nullptr, row.registered);
        // There is nothing more to compare for a list without a registration, and the lines below
        // would go through a null pointer.
        if (!registration)
            continue;
        EXPECT_EQ(registration->listView(), list);
        EXPECT_EQ(registration->reorderable(), row.reorderable);
        EXPECT_EQ(registration->allowsCopy(), row.allowsCopy);
        EXPECT_EQ(registration->contentTypes(), row.contentTypes);
        // A token that names no importer still registers the list, but leaves it without an
        // importer. The token counts by its type, not by whether it is known.
        EXPECT_EQ(registration->importItems() != nullptr, row.importer);
        EXPECT_EQ(registration->context(), row.context);
    }
}

// Rows of the list itself are recognised by the source view, not by a dragged type. That is why
// the list can register no types for dragging and still take its own rows.
TEST_F(RegistrationTest, ReorderingAloneRegistersNoTypesAndTakesOnlyItsOwnRows)
{
    auto list = registeredList({{"qxListReorderable", true}});
    world.show(list);
    auto other = registeredList({{"qxListReorderable", true}});
    auto registration = QXListDropRegistration::registration(*list);
    ASSERT_TRUE(registration);
    EXPECT_TRUE(registration->contentTypes().empty());
    EXPECT_TRUE(list->registeredDraggedTypes().empty());
    EXPECT_TRUE(world.scroll->registeredDraggedTypes().empty());
    EXPECT_TRUE(registration->accepts({}, list.get()));
    // The other list is reorderable too, which shows that being such a list isn't enough: the
    // source must be this very list.
    EXPECT_FALSE(registration->accepts({}, other.get()));
    EXPECT_FALSE(registration->accepts({ContentType::kFileURL}, nullptr));
    EXPECT_TRUE(TNQXListServices::shared().listReorderable(*list)) << "the keyboard's moves read the registration";
}

TEST_F(RegistrationTest, InfoWithoutTheThreeKeysLeavesTheEarlierRegistrationInForce)
{
    auto list = registeredList({{"qxListReorderable", true}});
    auto first = QXListDropRegistration::registration(*list);
    // Called directly, as if the list's info had been set again, this time with a context and none
    // of the keys that make a registration.
    QXListDropRegistration::registerView(*list, *listtesting::listInfo({{"qxListDropContext", Value("excluded")}}));
    EXPECT_EQ(QXListDropRegistration::registration(*list), first);
    QXListDropRegistration::registerView(*list, *listtesting::listInfo({{"qxListDropAllowsCopy", true},
        {"qxListDropTypeIdentifiers", identifiers({ContentType::kPlainText})}}));
    auto second = QXListDropRegistration::registration(*list);
    // The first registration is still held here, so a new object can't have its address, and
    // different pointers do mean a new registration.
    ASSERT_NE(second, first);
    EXPECT_FALSE(second->reorderable()) << "a new registration takes nothing of the old one";
    // The new registration replaces the old one for the list and isn't added beside it.
    EXPECT_EQ(QXListDropRegistration::liveRegistrations().size(), 1u);
}

// The file URL is appended when one of the identifiers is an application, a file URL or conforms
// to one of them, without looking whether it is already there. A list that asks for the file URL
// alone therefore gets it twice from draggedTypes, and once after the view has taken the types.
TEST_F(RegistrationTest, FileAndApplicationTypesRegisterTheFileURLOnceMoreAtTheEnd)
{
    struct Row {
        const char* name;
        std::vector<std::string> identifiers;
        std::vector<std::string> dragged;
    };
    const Row rows[] = {
        {"an application", {ContentType::kApplication}, {ContentType::kApplication, ContentType::kFileURL}},
        {"a bundle conforms to an application", {ContentType::kApplicationBundle, ContentType::kApplication},
            {ContentType::kApplicationBundle, ContentType::kApplication, ContentType::kFileURL}},
        {"a file URL", {ContentType::kFileURL}, {ContentType::kFileURL, ContentType::kFileURL}},
        {"neither", {ContentType::kPlainText, "com.example.effect"}, {ContentType::kPlainText, "com.example.effect"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QXListDropRegistration::draggedTypes(row.identifiers), row.dragged);
        auto scroll = QXScrollView::create(CGRectMake(0, 0, 200, 200));
        world.window->contentView()->addSubview(scroll);
        auto list = listtesting::makeList();
        // The list goes into its scroll view before it is registered, because registering also
        // passes the types to the scroll view that encloses it at that time.
        scroll->setDocumentView(list);
        QXListDropRegistration::registerView(*list, *listtesting::listInfo({{"qxListDropTypeIdentifiers", identifiers(row.identifiers)}}));
        // A view keeps each type once.
        std::vector<std::string> once;
        // Keeps the first occurrence of each type and its place in the order, so two file URLs
        // shrink to one and an application followed by a file URL stays as it is.
        for (const auto& type : row.dragged) {
            if (std::find(once.begin(), once.end(), type) == once.end())
                once.push_back(type);
        }
        EXPECT_EQ(list->registeredDraggedTypes(), once);
        EXPECT_EQ(scroll->registeredDraggedTypes(), once) << "the enclosing scroll view too";
    }
}

// The offer depends on where the drag starts. From outside, an importing list offers copy whether
// or not copying is allowed. For its own rows it offers move, and copy besides only if that is
// allowed. Without an importer a drag from outside gets move.
TEST_F(RegistrationTest, AnImportingListOffersOutsideDragsCopyAndItsOwnRowsMove)
{
    const std::string token = QXListDropRegistration::addImporter([](const auto&) { return Models{}; });
    struct Row {
        const char* name;
        bool importer;
        bool allowsCopy;
        bool ownRows;
        DragOperation offered;
    };
    const Row rows[] = {
        {"importer, from outside", true, false, false, kDragOperationCopy},
        {"importer, from outside, copy allowed", true, true, false, kDragOperationCopy},
        {"importer, its own rows", true, false, true, kDragOperationMove},
        {"importer, its own rows, copy allowed", true, true, true, kDragOperationMove | kDragOperationCopy},
        {"no importer, from outside", false, false, false, kDragOperationMove},
    };
    // A token serves the lists built while one that names it lives: these stay for the whole test.
    std::vector<std::shared_ptr<TNQXListView>> lists;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dictionary info{{"qxListReorderable", true}, {"qxListDropAllowsCopy", row.allowsCopy},
            {"qxListDropTypeIdentifiers", identifiers({ContentType::kApplication})}};
        // Left out entirely for the row without an importer, so that case is a list with no token,
        // not one whose token fails to resolve.
        if (row.importer)
            info.set("qxListDropImportToken", Value(token));
        auto list = lists.emplace_back(registeredList(info));
        auto registration = QXListDropRegistration::registration(*list);
        EXPECT_EQ(registration->importItems() != nullptr, row.importer);
        // A null source stands for a drag that doesn't come from a list, such as one from another
        // application.
        EXPECT_EQ(registration->offeredOperations(row.ownRows ? list.get() : nullptr), row.offered);
    }
}

// The list, its scroll view and a plain view inside the list all lead to the same registration and
// give the same answer. A view outside them falls through to its own methods, except for the
// periodic updates.
TEST_F(RegistrationTest, ViewsInAndAroundARegisteredListHandTheDragToTheSessionAndOthersKeepTheirOwn)
{
    const std::string token = QXListDropRegistration::addImporter([](const auto&) { return Models{}; });
    auto list = registeredList({{"qxListDropTypeIdentifiers", identifiers({ContentType::kApplication})},
        {"qxListDropImportToken", Value(token)}});
    world.show(list);
    list->setItems(listtesting::rows(3));
    auto inside = View::create(CGRectMake(0, 0, 20, 20));
    list->addSubview(inside);
    auto own = std::make_shared<OwnAnswerView>();
    world.window->contentView()->addSubview(own);
    // Starts collecting only now, so that lines written while the list was set up don't end up in
    // the exact comparison at the end.
    LogLines log;

    DraggingInfo sender{CGPointMake(50, 150), applicationsPasteboard({"/Applications/One.app"}), kDragOperationEvery,
        world.window};
    struct Row {
        const char* name;
        View* view;
        DragOperation updated;
        bool wants;
    };
    const Row rows[] = {
        {"the list", list.get(), kDragOperationCopy, true},
        {"its scroll view", world.scroll.get(), kDragOperationCopy, true},
        {"a plain view inside it", inside.get(), kDragOperationCopy, true},
        {"a view of its own elsewhere", own.get(), kDragOperationLink, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The view of its own overrides the updated message but not the entered one, so entering
        // it gives the platform's default of no operation. The expected Link of its row is turned
        // into None for this one check.
        EXPECT_EQ(View::draggingEnteredHook()(*row.view, sender), row.updated == kDragOperationLink ? kDragOperationNone : row.updated);
        EXPECT_EQ(View::draggingUpdatedHook()(*row.view, sender), row.updated);
        EXPECT_EQ(View::wantsPeriodicDraggingUpdatesHook()(*row.view), row.wants) << "every view, after the first registration";
    }
    // The last row of the table asked a view outside the list; the target set by the earlier rows
    // has to survive that.
    ASSERT_TRUE(QXListDropSession::shared().currentTarget());
    EXPECT_TRUE(View::prepareForDragOperationHook()(*world.scroll, sender));
    // Sent to the inner view, not to the list: leaving by any view that belongs to the list must
    // clear the target.
    View::draggingExitedHook()(*inside, &sender);
    EXPECT_FALSE(QXListDropSession::shared().currentTarget()) << "leaving the list clears the target";
    EXPECT_FALSE(View::prepareForDragOperationHook()(*list, sender));
    EXPECT_TRUE(View::prepareForDragOperationHook()(*own, sender)) << "its own answer, no line";
    // Two lines for three prepare calls: the scroll view while the target was valid and the list
    // after it was cleared. The class in the line is that of the view asked, not of the list
    // behind it.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"DBGDROP prepare view=QXScrollView valid=1",
                             "DBGDROP prepare view=TNQXListView valid=0"}));
}

// The line is written whatever the outcome, before or beside the view's own answer. reg tells
// whether the view belongs to a registered list: it is 1 for the list even though the drop fails
// for want of a target.
TEST_F(RegistrationTest, EveryViewThatPerformsADropWritesItsLine)
{
    auto list = registeredList({{"qxListReorderable", true}});
    world.show(list);
    auto own = std::make_shared<OwnAnswerView>();
    auto plain = View::create();
    LogLines log;
    DraggingInfo sender{CGPointZero, applicationsPasteboard({"/Applications/One.app"}), kDragOperationEvery, world.window};
    EXPECT_FALSE(View::performDragOperationHook()(*list, sender)) << "no target";
    EXPECT_TRUE(View::performDragOperationHook()(*own, sender)) << "its own answer";
    EXPECT_FALSE(View::performDragOperationHook()(*plain, sender));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"DBGDROP perform view=TNQXListView reg=1",
                             "DBGDROP perform view=NSView reg=0", "DBGDROP perform view=NSView reg=0"}));
}

TEST_F(RegistrationTest, HooksAddedWhereViewsHadNoMemberNeverFallBackIntoThemselves)
{
    // Must come before the first registration, since that is what installs the hooks and decides
    // whether there is an original to fall back to.
    View::draggingUpdatedHook().setMissing(true);
    View::performDragOperationHook().setMissing(true);
    auto list = registeredList({{"qxListReorderable", true}});
    world.show(list);
    EXPECT_FALSE(View::draggingUpdatedHook().isMissing()) << "added under the platform's name";
    auto own = std::make_shared<OwnAnswerView>();
    DraggingInfo sender{CGPointZero, applicationsPasteboard({}), kDragOperationEvery, world.window};
    // With the method marked missing there is no original to call, so the hook answers none even
    // though the view's override would say Link. Falling back anyway would lead into the hook
    // again, without end.
    EXPECT_EQ(View::draggingUpdatedHook()(*own, sender), kDragOperationNone) << "nothing of the view's own stands behind it";
    EXPECT_FALSE(View::performDragOperationHook()(*own, sender));
    QXListDropRegistration::resetForTesting();
    EXPECT_TRUE(View::draggingUpdatedHook().isMissing()) << "taken out again";
    // The hooks are shared by all views, so the marks are taken back here; tests that run later
    // count on the methods being there.
    View::draggingUpdatedHook().setMissing(false);
    View::performDragOperationHook().setMissing(false);
}

// An importer lives as long as some list with a live registration names its token. Several lists
// may share one token, and the importer goes with the last of them.
TEST_F(RegistrationTest, EntriesAndImportersGoWithTheirListAndLiveListsKeepTheirTokens)
{
    auto held = std::make_shared<int>(0);
    auto importer = [held](const auto&) { return Models{}; };
    const std::string shared = QXListDropRegistration::addImporter(importer);
    // The same callable added again gets a token of its own, so the two entries can live and go
    // separately.
    const std::string alone = QXListDropRegistration::addImporter(importer);
    held.reset();
    std::weak_ptr<int> capture;
    {
        // The importer copies this pointer, and the block's own copy ends with the block. If the
        // weak pointer is still alive afterwards, the registry must have kept the importer.
        auto probe = std::make_shared<int>(1);
        capture = probe;
        const std::string probeToken = QXListDropRegistration::addImporter([probe](const auto&) { return Models{}; });
        auto rebuilt = registeredList({{"qxListDropImportToken", Value(probeToken)}});
    }
    EXPECT_TRUE(capture.expired()) << "what the importer held is let go with its list";

    auto keeper = registeredList({{"qxListDropImportToken", Value(shared)}});
    {
        auto going = registeredList({{"qxListDropImportToken", Value(shared)}});
        auto other = registeredList({{"qxListDropImportToken", Value(alone)}});
        // keeper, going and other each have a registration; going and keeper share a token without
        // sharing the entry.
        EXPECT_EQ(QXListDropRegistration::liveRegistrations().size(), 3u);
    }
    EXPECT_EQ(QXListDropRegistration::liveRegistrations().size(), 1u);
    EXPECT_TRUE(QXListDropRegistration::importer(shared)) << "a live list still names it";
    // Its only list went with the block above, while the shared token loses one of its two lists
    // and stays.
    EXPECT_FALSE(QXListDropRegistration::importer(alone));
    EXPECT_EQ(QXListDropRegistration::importerCount(), 1u);
    auto later = registeredList({{"qxListDropImportToken", Value(shared)}});
    EXPECT_TRUE(QXListDropRegistration::registration(*later)->importItems()) << "the token keeps working";
}
