// QXListDropImportTests: providers made from a dragging pasteboard answer from their payload at once; a provider from
// elsewhere is read from a worker within one second, and an answer that comes later changes nothing.
#include "QXListDropImport.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/AppKit/ContentType.h"
#include "platform/AppKit/ItemProvider.h"
#include "platform/AppKit/Pasteboard.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"

namespace ContentType = platform::appkit::ContentType;
using platform::Result;
using platform::appkit::ItemProvider;
using platform::appkit::Pasteboard;
using platform::appkit::PasteboardItem;
using platform::dispatch::MonotonicClock;
using platform::foundation::Data;
using platform::foundation::URL;

namespace {

// Every call opens the pasteboard of the same name, so it is cleared first; items written by an
// earlier test would otherwise be read as this one's.
std::shared_ptr<Pasteboard> freshPasteboard()
{
    auto pasteboard = Pasteboard::withName("QXListDropImportTests");
    pasteboard->clearContents();
    return pasteboard;
}

// Turns a missing payload into "none", so that tables can compare plain strings. Empty data gives
// an empty string and stays distinct from a missing one.
std::string text(const std::optional<Data>& data)
{
    return data ? std::string(data->asStringView()) : "none";
}

} // namespace

TEST(QXListDropImport, TwoDroppedFilesGiveTwoProvidersThatAnswerAtOnce)
{
    platform::testing::World world;
    auto pasteboard = freshPasteboard();
    (void)pasteboard->writeItems({PasteboardItem::withFileURL(URL::fileURL("/Applications/One.app")),
        PasteboardItem::withFileURL(URL::fileURL("/Applications/Two.app"))});
    // The test world's clock moves only when something waits or advances it, so comparing the two
    // times exactly shows whether the calls below waited at all.
    const auto before = MonotonicClock::now();
    auto providers = QXListDropImport::itemProviders(*pasteboard);
    ASSERT_EQ(providers.size(), 2u);
    const auto urls = QXListDropImport::fileURLs(providers);
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0].absoluteString(), "file:///Applications/One.app");
    EXPECT_EQ(urls[1].absoluteString(), "file:///Applications/Two.app");
    EXPECT_EQ(text(QXListDropImport::payloadData(ContentType::kFileURL, *providers[1])), "file:///Applications/Two.app");
    // The provider holds only the file URL type; asking for the broader URL type finds it because
    // a file URL conforms to URL.
    EXPECT_EQ(text(QXListDropImport::payloadData(ContentType::kURL, *providers[1])), "file:///Applications/Two.app")
        << "a parent type finds the file URL";
    EXPECT_EQ(providers[0]->registeredTypeIdentifiers(), (std::vector<std::string>{ContentType::kFileURL}));
    EXPECT_EQ(MonotonicClock::now(), before) << "nothing waited";
    EXPECT_TRUE(QXListDropImport::itemProviders(*freshPasteboard()).empty());
}

// An exact match goes before conformance. Plain text is answered with "plain" although the UTF-8
// entry stands first and conforms to it too. Text has no entry of its own, so the first conforming
// one, "utf8", answers. Nothing here conforms to JSON, and conformance doesn't run the other way,
// so that gives "none".
TEST(QXListDropImport, OneItemOfThreeTypesGivesOneProviderReadByExactTypeThenByConformance)
{
    auto pasteboard = freshPasteboard();
    PasteboardItem item;
    item.setString(ContentType::kUTF8PlainText, "utf8");
    item.setString("com.example.effect", "effect");
    item.setString(ContentType::kPlainText, "plain");
    // Announces a type with no data behind it; it must neither show up among the provider's types
    // nor give a payload.
    item.addTypeWithoutData("com.example.promised");
    (void)pasteboard->writeItems({item});
    auto providers = QXListDropImport::itemProviders(*pasteboard);
    ASSERT_EQ(providers.size(), 1u);
    const auto& provider = *providers[0];
    EXPECT_EQ(provider.registeredTypeIdentifiers(),
        (std::vector<std::string>{ContentType::kUTF8PlainText, "com.example.effect", ContentType::kPlainText}))
        << "the type whose data cannot be read is left out";
    struct Row {
        const char* asked;
        const char* answer;
    };
    const Row rows[] = {
        {ContentType::kText, "utf8"},
        {ContentType::kPlainText, "plain"},
        {"com.example.effect", "effect"},
        {"com.example.promised", "none"},
        {ContentType::kJSON, "none"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.asked);
        EXPECT_EQ(text(QXListDropImport::payloadData(row.asked, provider)), row.answer);
    }
    EXPECT_EQ(QXListDropImport::fileURL(provider), std::nullopt);
    EXPECT_EQ(text(QXListDropImport::payloadData(ContentType::kText, *ItemProvider::create())), "none") << "no payload";
}

// These providers are built with a handler instead of a payload, so reading one means asking the
// handler on a worker while the calling thread waits.
TEST(QXListDropImport, AProviderFromElsewhereIsReadFromAWorkerForOneSecondAtMost)
{
    platform::testing::World world;
    const URL one = URL::fileURL("/Applications/One.app");
    // Atomic because the handler that may change it can run on another thread than the one that
    // reads it.
    std::atomic<int> askedOnMain{0};
    // Holds on to the completion of the handler that never answers, so that it is neither called
    // nor destroyed while the reader waits.
    std::vector<ItemProvider::ItemCompletion> kept;
    struct Row {
        const char* name;
        std::function<void(ItemProvider::ItemCompletion)> handler;
        std::optional<std::string> url;
        bool waitsTheSecond;
    };
    const Row rows[] = {
        {"answers at once", [&](auto completion) { completion(ItemProvider::Item(one)); }, one.absoluteString(), false},
        {"answers data", [&](auto completion) { completion(ItemProvider::Item(Data::fromString(one.absoluteString()))); },
            one.absoluteString(), false},
        {"answers where it was asked",
            [&](auto completion) {
                // Asked on the main thread, this handler could only answer through the main queue,
                // which can't run while that thread waits. The reader would then time out instead
                // of getting Here.app, and the counter would show why.
                if (platform::dispatch::isMainThread()) {
                    ++askedOnMain;
                    platform::dispatch::Queue::main()->async([completion] { completion(ItemProvider::Item(URL::fileURL("/x"))); });
                    return;
                }
                completion(ItemProvider::Item(URL::fileURL("/Applications/Here.app")));
            },
            "file:///Applications/Here.app", false},
        {"answers data that is no URL", [&](auto completion) { completion(ItemProvider::Item(Data::fromString("::"))); },
            std::nullopt, false},
        {"fails", [&](auto completion) { completion(platform::Error{"Test", 1, "gone"}); }, std::nullopt, false},
        {"never answers", [&](auto completion) { kept.push_back(std::move(completion)); }, std::nullopt, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto provider = ItemProvider::create();
        provider->registerItem(ContentType::kFileURL, row.handler);
        const auto before = MonotonicClock::now();
        std::optional<URL> url = QXListDropImport::fileURL(*provider);
        EXPECT_EQ(url ? std::optional<std::string>(url->absoluteString()) : std::nullopt, row.url);
        // An answer, a failure or unreadable data ends the wait at once, with no time passed. Only
        // silence costs the full kFileURLWait, and then exactly that.
        EXPECT_EQ(MonotonicClock::now() - before, row.waitsTheSecond ? QXListDropImport::kFileURLWait : platform::dispatch::Duration(0));
    }
    EXPECT_EQ(askedOnMain, 0) << "never asked on the waiting thread";
    kept.clear();
}

// The handler is asked in time but its answer is queued behind the waiting thread, so the wait
// runs out first. The result must then stand as it was returned.
TEST(QXListDropImport, AnAnswerThatComesAfterTheSecondChangesNothing)
{
    platform::testing::World world;
    bool late = false;
    auto provider = ItemProvider::create();
    provider->registerItem(ContentType::kFileURL, [&](ItemProvider::ItemCompletion completion) {
        // The main queue is the waiting thread's: the answer can only come after the wait.
        platform::dispatch::Queue::main()->async([&late, completion] {
            completion(ItemProvider::Item(URL::fileURL("/Applications/Late.app")));
            late = true;
        });
    });
    // The slow provider comes first, so the second can only be in the result if a timeout skips
    // one provider and doesn't end the whole reading.
    auto providers = std::vector<std::shared_ptr<ItemProvider>>{provider, QXListDropImport::itemProvider(URL::fileURL("/Applications/On.app"))};
    const auto before = MonotonicClock::now();
    const auto urls = QXListDropImport::fileURLs(providers);
    // One wait in all: the second provider was made from a URL and answers from its payload.
    EXPECT_EQ(MonotonicClock::now() - before, QXListDropImport::kFileURLWait);
    ASSERT_EQ(urls.size(), 1u) << "the others are still read";
    EXPECT_EQ(urls[0].absoluteString(), "file:///Applications/On.app");
    EXPECT_FALSE(late);
    // Runs the queued answer while the test's locals still exist; the block writes to late through
    // a reference.
    world.runUntilIdle();
    EXPECT_TRUE(late) << "the late answer ran into a cell nobody reads any more";
    EXPECT_EQ(urls.size(), 1u);
}
