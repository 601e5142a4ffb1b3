// PasteboardAndDraggingTests: content-type conformance, the pasteboard's items and file URLs, item-provider reading
// on and off the main thread, the dragging-session hook, and the scripted open panel.
#include "platform/AppKit/ContentType.h"
#include "platform/AppKit/DraggingSession.h"
#include "platform/AppKit/ItemProvider.h"
#include "platform/AppKit/OpenPanel.h"
#include "platform/AppKit/SavePanel.h"
#include "platform/AppKit/Pasteboard.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"

using namespace platform::appkit;
using platform::Error;
using platform::Result;
using platform::foundation::Data;
using platform::foundation::URL;

namespace {

// Covers the path that typed data takes from a source to a reader. Conformance between content
// types decides what matches, pasteboard items hold the bytes, item providers load them and hand
// them to a reader type, and drags and open panels reuse the same items and types. Callback
// answers land in optionals outside the callback, so a test runs its World before reading them.
// Declared types, named pasteboards, the drag hook and the open panel's script outlive a single
// test, which is why tests reset them, pick their own names or restore them.
constexpr const char* kEffectType = "com.example.test.effect";

} // namespace

TEST(ContentType, ConformanceFollowsParentsTransitively)
{
    struct Row {
        const char* type;
        const char* to;
        bool conforms;
    };
    // Both outcomes matter here. An application bundle reaches kItem by climbing its parents,
    // while an application extension shares the bundle ancestry without being an application. The
    // last two rows fix the rule for unknown identifiers: such a type conforms to itself, yet not
    // even to kItem.
    const Row rows[] = {
        {ContentType::kApplicationBundle, ContentType::kApplication, true},
        {ContentType::kApplicationBundle, ContentType::kBundle, true},
        {ContentType::kApplicationBundle, ContentType::kItem, true},
        {ContentType::kApplicationExtension, ContentType::kBundle, true},
        {ContentType::kApplicationExtension, ContentType::kApplication, false},
        {ContentType::kUnixExecutable, ContentType::kExecutable, true},
        {ContentType::kUnixExecutable, ContentType::kApplication, false},
        {ContentType::kPlainText, ContentType::kText, true},
        {ContentType::kJSON, ContentType::kPlainText, false},
        {ContentType::kFileURL, ContentType::kURL, true},
        {ContentType::kData, ContentType::kPlainText, false},
        {"com.example.undeclared", "com.example.undeclared", true},
        {"com.example.undeclared", ContentType::kItem, false},
    };
    for (const Row& row : rows) {
        // The loop shares one expectation, so without this trace a failure would not say which
        // pair of types broke.
        SCOPED_TRACE(std::string(row.type) + " → " + row.to);
        EXPECT_EQ(ContentType::conforms(row.type, row.to), row.conforms);
    }
}

TEST(ContentType, DeclaredTypesStandAloneAndRefuseDuplicatesAndCycles)
{
    // Declarations outlive a test, and a leftover kEffectType would make the first declare below
    // return false.
    ContentType::resetDeclaredTypes();
    ASSERT_TRUE(ContentType::declare(kEffectType, {}));
    EXPECT_TRUE(ContentType::isDeclared(kEffectType));
    EXPECT_FALSE(ContentType::conforms(kEffectType, ContentType::kData)) << "a type declared with no parent is its own kind";
    // A refused declaration must also leave the first one intact: the parents read on the next
    // line are still empty, not kData.
    EXPECT_FALSE(ContentType::declare(kEffectType, {ContentType::kData})) << "declared already";
    EXPECT_TRUE(ContentType::parents(kEffectType).empty());

    // The third argument lists filename extensions. "Kid" is declared here and looked up as "KID"
    // further down, so the match ignores case.
    ASSERT_TRUE(ContentType::declare("com.example.child", {kEffectType}, {"Kid"}));
    EXPECT_TRUE(ContentType::conforms("com.example.child", kEffectType));
    // A parent may be named before it is declared. That is how a loop could arise: early already
    // points to late, so declaring late with early as its parent would close the circle and is
    // refused.
    ASSERT_TRUE(ContentType::declare("com.example.early", {"com.example.late"}));
    EXPECT_FALSE(ContentType::declare("com.example.late", {"com.example.early"})) << "a cycle";
    EXPECT_FALSE(ContentType::declare("com.example.self", {"com.example.self"}));
    EXPECT_FALSE(ContentType::declare("", {}));
    EXPECT_EQ(ContentType::typeForFilenameExtension("KID"), "com.example.child");
    EXPECT_EQ(ContentType::typeForFileName("profile.txt.txt"), ContentType::kPlainText);
    EXPECT_EQ(ContentType::typeForFileName("profile.JSON"), ContentType::kJSON);
    // A name without an extension falls back to kData instead of giving no type.
    EXPECT_EQ(ContentType::typeForFileName("README"), ContentType::kData);

    // Removes this test's types again, so that later tests find kEffectType undeclared.
    ContentType::resetDeclaredTypes();
    EXPECT_FALSE(ContentType::isDeclared(kEffectType));
    EXPECT_TRUE(ContentType::isDeclared(ContentType::kApplication)) << "the system's types stay";
}

TEST(Pasteboard, ItemsKeepTheirTypesInOrderAndAClearMovesTheChangeCount)
{
    auto pasteboard = Pasteboard::withName("test.items");
    EXPECT_EQ(Pasteboard::withName("test.items"), pasteboard) << "one object per name";
    // Counts are compared with this starting value, not with zero, because a named pasteboard is
    // one lasting object that may have been changed before.
    const int64_t before = pasteboard->changeCount();
    EXPECT_EQ(pasteboard->clearContents(), before + 1);

    PasteboardItem effect;
    effect.setData(kEffectType, Data{1, 2, 3});
    effect.setString(ContentType::kUTF8PlainText, "Echo");
    // Replaces {1, 2, 3} with {4} but keeps the first position. The order of types in an item
    // therefore follows the first time each was set.
    effect.setData(kEffectType, Data{4});
    EXPECT_EQ(effect.types(), (std::vector<std::string>{kEffectType, ContentType::kUTF8PlainText}))
        << "setting a type again replaces its data where it stands";
    // The item has no file URL, so the search passes over the first type asked for and answers
    // with the second.
    EXPECT_EQ(effect.availableType({ContentType::kFileURL, ContentType::kUTF8PlainText}), ContentType::kUTF8PlainText);
    EXPECT_FALSE(effect.availableType({ContentType::kFileURL}));

    // Writing leaves the change count alone. The clear above made it before + 1, and the setData
    // further down makes it before + 2, with nothing added for this write.
    ASSERT_TRUE(pasteboard->writeItems({effect, PasteboardItem::withFileURL(URL::fileURL("/tmp/a b.txt"))}));
    // An empty list is reported as a failure and does not disturb the two items already written.
    EXPECT_FALSE(pasteboard->writeItems({}));
    EXPECT_EQ(pasteboard->items().size(), 2u);
    // The pasteboard's types run through its items in order: the two of the first item, then the
    // file URL of the second.
    EXPECT_EQ(pasteboard->types(),
        (std::vector<std::string>{kEffectType, ContentType::kUTF8PlainText, ContentType::kFileURL}));
    EXPECT_EQ(pasteboard->dataForType(kEffectType), (Data{4})) << "the first item answers single reads";
    // The file URL sits in the second item, which single reads do not reach; fileURLs() below
    // looks through the items and finds it.
    EXPECT_FALSE(pasteboard->dataForType(ContentType::kFileURL));
    ASSERT_EQ(pasteboard->fileURLs().size(), 1u);
    // The space in the name has to survive the trip through the URL's text and back.
    EXPECT_EQ(pasteboard->fileURLs()[0].path(), "/tmp/a b.txt");

    pasteboard->setData(ContentType::kUTF8PlainText, Data::fromString("x"));
    EXPECT_EQ(pasteboard->items().size(), 1u) << "setData clears first";
    EXPECT_EQ(pasteboard->changeCount(), before + 2);
    EXPECT_EQ(pasteboard->stringForType(ContentType::kUTF8PlainText), "x");
}

TEST(Pasteboard, FileURLsSkipItemsWhoseTextIsNoFileURL)
{
    auto pasteboard = Pasteboard::withName("test.urls");
    pasteboard->clearContents();
    PasteboardItem web;
    // The item claims the file URL type but holds a web address, so the declared type alone cannot
    // be relied on and the text itself has to be examined.
    web.setString(ContentType::kFileURL, "https://example.com/x");
    PasteboardItem junk;
    // The byte 0xff cannot occur in UTF-8, so this item has no readable text at all. It must be
    // skipped without losing the good item after it.
    junk.setData(ContentType::kFileURL, Data{0xff, 0x00});
    ASSERT_TRUE(pasteboard->writeItems({web, junk, PasteboardItem::withFileURL(URL::fileURL("/etc/hosts"))}));
    ASSERT_EQ(pasteboard->fileURLs().size(), 1u);
    EXPECT_EQ(pasteboard->fileURLs()[0].path(), "/etc/hosts");
}

TEST(Pasteboard, WritingStopsAtTheItemBound)
{
    auto pasteboard = Pasteboard::withName("test.bound");
    pasteboard->clearContents();
    std::vector<PasteboardItem> many(Pasteboard::kMaxItems + 10);
    // A write that is cut short still counts as a success: kMaxItems + 10 items are offered, the
    // first call returns true, and kMaxItems are kept.
    EXPECT_TRUE(pasteboard->writeItems(many));
    EXPECT_EQ(pasteboard->items().size(), Pasteboard::kMaxItems);
    // Once the pasteboard is full nothing more can be added, and that is when the answer becomes
    // false. The bound counts items, even ones without data.
    EXPECT_FALSE(pasteboard->writeItems({PasteboardItem()}));
}

namespace {

// A reader whose objects belong to the main thread, as the application's models do.
struct MainThreadReader {
    // Atomic because a faulty hop would raise it on a worker while the test reads it from the main
    // thread.
    static inline std::atomic<int> readsOffMain{0};
    // The order is a preference: kEffectType is tried before plain text whatever order the data
    // was supplied in.
    static std::vector<std::string> readableTypeIdentifiersForItemProvider() { return {kEffectType, ContentType::kUTF8PlainText}; }
    static Result<std::string> objectWithItemProviderData(const Data& data, const std::string& type)
    {
        // Filled from inside the closure, which cannot return the result itself. Both branches
        // below set it, so taking the value out at the end is valid.
        std::optional<Result<std::string>> made;
        // Capturing by reference is sound because the call waits: data, type and made stay alive
        // until the closure has run. Empty data becomes error code 1, which the table of failures
        // further down expects.
        performOnMainQueueAndWait([&] {
            if (!platform::dispatch::isMainThread())
                ++readsOffMain;
            if (data.empty())
                made.emplace(Error{"Test", 1, "empty"});
            else
                made.emplace(type + ":" + std::string(data.asStringView()));
        });
        return std::move(*made);
    }
};

} // namespace

TEST(ItemProvider, MainThreadWorkRunsInlineOnTheMainThreadAndOnItOtherwise)
{
    platform::testing::World world;
    // The counter is shared by the tests in this process, so it has to start from zero here.
    MainThreadReader::readsOffMain = 0;

    // Called on the main thread, the reader must not wait for the main queue it is on.
    Result<std::string> direct = MainThreadReader::objectWithItemProviderData(Data::fromString("a"), kEffectType);
    ASSERT_TRUE(direct.ok());
    EXPECT_EQ(*direct, std::string(kEffectType) + ":a");

    // Through a provider, the reader runs on a worker and its work hops to the main thread.
    PasteboardItem item;
    // Plain text goes in first on purpose. The item's order is the reverse of the reader's, so a
    // result of "b" would mean that the wrong order had decided.
    item.setString(ContentType::kUTF8PlainText, "b");
    item.setString(kEffectType, "c");
    auto provider = ItemProvider::withPasteboardItem(item);
    EXPECT_TRUE(provider->canLoadObject<MainThreadReader>());
    std::optional<Result<std::string>> loaded;
    std::atomic<bool> done{false};
    provider->loadObject<MainThreadReader, std::string>([&](Result<std::string> result) {
        // The result is stored before the flag is raised. The test reads loaded as soon as done
        // turns true, so the opposite order could let it look too early.
        loaded.emplace(std::move(result));
        done = true;
    });
    // Also keeps this frame alive until the callback has run, since the callback writes to loaded
    // and done by reference.
    world.runUntil([&] { return done.load(); });
    // Two layers are checked before the double dereference: that an answer came, and that it holds
    // a value and not an error.
    ASSERT_TRUE(loaded && loaded->ok());
    EXPECT_EQ(**loaded, std::string(kEffectType) + ":c") << "the reader's first readable type wins over the item's order";
    EXPECT_EQ(MainThreadReader::readsOffMain, 0);
}

TEST(ItemProvider, MissingTypesAndFailingLoadersAnswerTheirErrors)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        std::function<void(ItemProvider&)> setUp;
        std::optional<int64_t> code;
    };
    // Each row fails at a later stage. JSON is not among the reader's types, so the provider
    // answers with its own error; a loader's error comes through with its code 7 unchanged; and a
    // loader that succeeds with empty data passes it to the reader, which refuses it with code 1.
    const Row rows[] = {
        {"nothing readable", [](ItemProvider& p) { p.registerDataRepresentation(ContentType::kJSON, [] { return Result<Data>(Data{1}); }); },
            kItemProviderItemUnavailableError},
        {"the loader fails", [](ItemProvider& p) { p.registerDataRepresentation(kEffectType, [] { return Result<Data>(Error{"Test", 7, "gone"}); }); },
            7},
        {"the reader refuses", [](ItemProvider& p) { p.registerDataRepresentation(kEffectType, [] { return Result<Data>(Data()); }); },
            1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh provider for each row, as registrations add up and an earlier loader for the
        // same type would win.
        auto provider = ItemProvider::create();
        row.setUp(*provider);
        std::optional<Result<std::string>> loaded;
        std::atomic<bool> done{false};
        provider->loadObject<MainThreadReader, std::string>([&](Result<std::string> result) {
            loaded.emplace(std::move(result));
            done = true;
        });
        world.runUntil([&] { return done.load(); });
        // Stops here if no answer arrived, because the following lines dereference the optional.
        ASSERT_TRUE(loaded);
        ASSERT_FALSE(loaded->ok());
        EXPECT_EQ(loaded->error().code, row.code);
    }
}

TEST(ItemProvider, AConformingRegisteredTypeIsServedAndTheFirstRegistrationWins)
{
    platform::testing::World world;
    auto provider = ItemProvider::create();
    provider->registerDataRepresentation(ContentType::kUTF8PlainText, [] { return Result<Data>(Data::fromString("first")); });
    provider->registerDataRepresentation(ContentType::kUTF8PlainText, [] { return Result<Data>(Data::fromString("second")); });
    EXPECT_TRUE(provider->hasItemConformingTo(ContentType::kText));
    EXPECT_FALSE(provider->hasItemConformingTo(ContentType::kJSON));
    std::optional<Result<Data>> loaded;
    std::atomic<bool> done{false};
    // No loader was registered under kPlainText itself. The UTF-8 text type conforms to it, so its
    // loader is used, and of the two registered the earlier one supplies "first".
    provider->loadDataRepresentation(ContentType::kPlainText, [&](Result<Data> data) {
        loaded.emplace(std::move(data));
        done = true;
    });
    world.runUntil([&] { return done.load(); });
    ASSERT_TRUE(loaded && loaded->ok());
    EXPECT_EQ((*loaded)->asStringView(), "first");
}

TEST(DraggingSession, TheHookWrapsTheBeginningAndTheSessionSlidesBackUnlessToldNot)
{
    platform::testing::World world;
    auto view = View::create(CGRectMake(0, 0, 100, 20));
    PasteboardItem item;
    item.setString(kEffectType, "payload");

    auto plain = DraggingSession::begin(*view, {{item, CGRectMake(0, 0, 10, 10)}}, nullptr, view.get());
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->animatesToStartingPositionsOnCancelOrFail());
    EXPECT_EQ(plain->source(), view.get());
    EXPECT_EQ(plain->pasteboard()->stringForType(kEffectType), "payload") << "the items are on the drag pasteboard";
    // The return value of end says whether the items slide back. With the default setting a
    // cancelled drag does, which is the baseline for the hooked sessions below.
    EXPECT_TRUE(plain->end(DraggingSession::Ending::Cancelled));

    auto& hook = DraggingSession::beginHook();
    int calls = 0;
    // The handler receives the previous beginning as a callable and has to call it to get a
    // session. It changes the setting before returning, so the caller of begin gets the session
    // already adjusted.
    ASSERT_TRUE(hook.install("test.noSlideBack", [&](const auto& previous, View& v, const auto& items, const Event* e, DraggingSession::Source s) {
        ++calls;
        auto session = previous(v, items, e, s);
        session->setAnimatesToStartingPositionsOnCancelOrFail(false);
        return session;
    }));
    // The refused handler must not be added as a second layer, and calls being 1 after the next
    // begin shows that the first one is still in place.
    EXPECT_FALSE(hook.install("test.noSlideBack", [](const auto& previous, View& v, const auto& items, const Event* e, DraggingSession::Source s) {
        return previous(v, items, e, s);
    })) << "installed once";

    Event event{};
    event.type = EventType::LeftMouseDragged;
    auto wrapped = DraggingSession::begin(*view, {{item, CGRectMake(0, 0, 10, 10)}}, &event, view.get());
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(wrapped->event());
    EXPECT_EQ(wrapped->event()->type, EventType::LeftMouseDragged);
    // The plain session ended earlier and has left the list, so the hooked one stands alone.
    EXPECT_EQ(DraggingSession::active(), (std::vector<std::shared_ptr<DraggingSession>>{wrapped}));
    struct Row {
        DraggingSession::Ending ending;
        bool slidesBack;
    };
    // A cancelled drag answered true before the hook was installed and answers false here, so the
    // difference comes from the handler. These sessions also begin without an event or a source.
    for (const Row& row : {Row{DraggingSession::Ending::Refused, false}, Row{DraggingSession::Ending::Cancelled, false}}) {
        auto session = DraggingSession::begin(*view, {{item, CGRectMake(0, 0, 10, 10)}}, nullptr, nullptr);
        EXPECT_EQ(session->end(row.ending), row.slidesBack);
        EXPECT_FALSE(session->end(row.ending)) << "ends once";
    }
    EXPECT_FALSE(wrapped->end(DraggingSession::Ending::Dropped));
    EXPECT_TRUE(DraggingSession::active().empty());
    // The handler holds a reference to the local calls, so it must be gone before this function
    // returns; later drags then begin in the ordinary way.
    EXPECT_TRUE(hook.restore("test.noSlideBack"));
}

namespace {

class OpenPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears scripted answers and presentation records from earlier tests, since the tests
        // below count records from zero.
        OpenPanel::reset();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        m_folder = std::filesystem::temp_directory_path() / ("openpanel-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        // Real files for the panel to choose from: two of types the test will allow and an image
        // that it will not.
        for (const char* name : {"profile.txt", "profile.json", "image.png"})
            std::ofstream(m_folder / name) << "x";
    }
    void TearDown() override
    {
        OpenPanel::reset();
        std::filesystem::remove_all(m_folder);
    }
    // Passing "." yields the folder itself, which is how a row below offers a directory.
    URL file(const char* name) const { return URL::fileURL((m_folder / name).string()); }

    platform::testing::World m_world;
    std::filesystem::path m_folder;
};

} // namespace

TEST_F(OpenPanelTest, ScriptedAnswersHonourThePanelsSettings)
{
    struct Row {
        const char* name;
        std::optional<std::vector<const char*>> choice;   // none: cancelled
        bool multiple;
        int response;
    };
    // The script plays the user's choice and the panel checks it against its settings. A choice
    // that breaks one, such as image.png when text and JSON are allowed, comes back as kCancel and
    // not as an error. The same two files fail or pass depending on the multiple setting alone.
    const Row rows[] = {
        {"a text file", std::vector<const char*>{"profile.txt"}, false, OpenPanel::kOK},
        {"a JSON file", std::vector<const char*>{"profile.json"}, false, OpenPanel::kOK},
        {"a type not allowed", std::vector<const char*>{"image.png"}, false, OpenPanel::kCancel},
        {"a folder, not choosable", std::vector<const char*>{"."}, false, OpenPanel::kCancel},
        {"two files for a single choice", std::vector<const char*>{"profile.txt", "profile.json"}, false, OpenPanel::kCancel},
        {"two files for a multiple choice", std::vector<const char*>{"profile.txt", "profile.json"}, true, OpenPanel::kOK},
        {"cancelled", std::nullopt, false, OpenPanel::kCancel},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The answer is scripted before the panel runs, because runModal returns the response
        // directly and leaves no later moment to supply one.
        if (row.choice) {
            std::vector<URL> urls;
            for (const char* name : *row.choice)
                urls.push_back(file(name));
            OpenPanel::scriptChoice(urls);
        } else {
            OpenPanel::scriptCancellation();
        }
        auto panel = OpenPanel::create();
        panel->setCanChooseDirectories(false);
        panel->setAllowsMultipleSelection(row.multiple);
        panel->setAllowedContentTypes({ContentType::kPlainText, ContentType::kJSON});
        EXPECT_EQ(panel->runModal(), row.response);
        // A URL is present exactly when the response is kOK, so a refused choice does not leak out
        // through the panel.
        EXPECT_EQ(panel->URL().has_value(), row.response == OpenPanel::kOK);
        if (row.response == OpenPanel::kOK) {
            // With several files chosen, URL() gives the first of them.
            EXPECT_EQ(panel->URL(), file((*row.choice)[0]));
        }
    }
    const auto records = OpenPanel::presented();
    // Refused and cancelled panels are recorded too, so the seven rows leave seven records, in the
    // order they were shown.
    ASSERT_EQ(records.size(), std::size(rows));
    EXPECT_EQ(records[0].allowedContentTypes, (std::vector<std::string>{ContentType::kPlainText, ContentType::kJSON}));
    EXPECT_EQ(records[0].presentation, OpenPanel::Presentation::Modal);
    EXPECT_FALSE(records[0].canChooseDirectories);
}

TEST_F(OpenPanelTest, ASheetHangsAsASavePanelsKindAndAnswersLaterOnTheMainQueueKeepingThePanelUntilThen)
{
    auto window = Window::create(CGRectMake(0, 0, 200, 100));
    OpenPanel::scriptChoice({file("profile.txt")});
    std::optional<int> response;
    std::optional<URL> chosen;
    {
        // The inner block drops the test's own reference to the panel as it closes. From then on
        // the panel lives only if its presentation holds it.
        auto panel = OpenPanel::create();
        // A strong capture would keep the panel alive by itself and hide whether the sheet does.
        // If the panel had died early, lock() would fail, chosen would stay empty and the
        // comparison below would fail.
        std::weak_ptr<OpenPanel> weak = panel;
        panel->beginSheetModalForWindow(window, [&, weak](int r) {
            response = r;
            if (auto p = weak.lock())
                chosen = p->URL();
        });
        EXPECT_EQ(panel->sheetWindow(), window->attachedSheet());
    }
    EXPECT_FALSE(response) << "not inside the call";
    ASSERT_NE(window->attachedSheet(), nullptr);
    EXPECT_TRUE(isSavePanel(window->attachedSheet().get())) << "what it hangs on sees a save panel's kind";
    EXPECT_EQ(window->attachedSheet()->className(), "NSOpenPanel");
    EXPECT_FALSE(isSavePanel(window.get()));
    EXPECT_FALSE(isSavePanel(nullptr));
    // Runs the queued answer, which both calls the handler and takes the sheet off the window.
    m_world.runUntilIdle();
    EXPECT_EQ(window->attachedSheet(), nullptr) << "ended by the answer";
    EXPECT_EQ(response, OpenPanel::kOK);
    EXPECT_EQ(chosen, file("profile.txt"));
    ASSERT_EQ(OpenPanel::presented().size(), 1u);
    EXPECT_EQ(OpenPanel::presented()[0].presentation, OpenPanel::Presentation::Sheet);
    EXPECT_EQ(OpenPanel::presented()[0].sheetWindowNumber, window->windowNumber());
}
