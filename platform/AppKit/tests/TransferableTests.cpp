// Transfer representations: an item exported and imported through the tasks the platform runs, on the main actor
// where the type asks for it; the importer's own refusal and an item without a type of the kind.
#include "platform/AppKit/Transferable.h"

#include <gtest/gtest.h>

#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/testing/World.h"

namespace {

using platform::Result;
using platform::appkit::PasteboardItem;
using platform::foundation::Data;
namespace concurrency = platform::concurrency;

constexpr const char* kNoteType = "com.example.transfer.note";
// Declared in SetUp as conforming to kNoteType, so an import of notes may accept it although the
// importer is registered for kNoteType.
constexpr const char* kSignedNoteType = "com.example.transfer.note.signed";

// A type whose conversions belong to the main thread, as the application's models do.
struct Note {
    std::string text;
    // Both counters are shared by all notes because the conversions are static functions; SetUp
    // sets them back to zero before each test.
    static inline int exportsOffMain = 0;
    static inline int importsOffMain = 0;

    // The note is taken by value, so the coroutine holds its own share of it while it is suspended
    // in the hop.
    static concurrency::Async<Result<Data>> exportNote(std::shared_ptr<Note> note)
    {
        co_await concurrency::hopTo(concurrency::MainActor::shared());
        if (!concurrency::MainActor::isCurrent())
            ++exportsOffMain;
        // Comes after the hop, so the model's text is read on the main actor just like the rest of
        // the conversion.
        if (note->text.empty())
            co_return platform::Error{"NoteDomain", 1, "an empty note is not written"};
        co_return Data::fromString("note:" + note->text);
    }
    static concurrency::Async<Result<std::shared_ptr<Note>>> importNote(Data data)
    {
        co_await concurrency::hopTo(concurrency::MainActor::shared());
        if (!concurrency::MainActor::isCurrent())
            ++importsOffMain;
        // Views the coroutine's own data parameter, which lives until the coroutine ends; no copy
        // is made until the prefix has been accepted.
        const std::string_view bytes = data.asStringView();
        if (!bytes.starts_with("note:"))
            co_return platform::Error{"NoteDomain", 2, "not a note"};
        // Five is the length of "note:", so "note:signed" gives "signed" and a bare "note:" gives
        // an empty text. The text is copied into a string, leaving the note independent of the
        // data.
        co_return std::make_shared<Note>(Note{std::string(bytes.substr(5))});
    }
    // Ties the content type to its two conversions; exportTransferable<Note> and
    // importTransferable<Note> are given nothing else about how a note is written.
    static platform::appkit::DataRepresentation<Note> transferRepresentation() { return {kNoteType, exportNote, importNote}; }
};

class Transferable : public ::testing::Test {
protected:
    // The signed type names the note type as its parent, so the note type is declared first.
    void SetUp() override
    {
        (void)platform::appkit::ContentType::declare(kNoteType, {});
        (void)platform::appkit::ContentType::declare(kSignedNoteType, {kNoteType});
        Note::exportsOffMain = Note::importsOffMain = 0;
    }

    // Runs the world until the task reports that it has finished, and only then reads the result.
    // The conversions suspend to reach the main actor, so a task just started cannot be expected
    // to have a result yet.
    template<typename T>
    T finished(const concurrency::Task<T>& task)
    {
        world.runUntil([&] { return task.isFinished(); });
        return task.result();
    }

    platform::testing::World world;
};

TEST_F(Transferable, AnItemTravelsAsItsBytesUnderItsContentTypeAndComesBack)
{
    auto exported = finished(concurrency::runDetached(platform::appkit::exportTransferable<Note>, std::make_shared<Note>(Note{"hello"})));
    ASSERT_TRUE(exported) << exported.error().message;
    EXPECT_EQ(exported->types(), std::vector<std::string>{kNoteType});
    EXPECT_EQ(exported->stringForType(kNoteType), "note:hello");

    auto imported = finished(concurrency::runDetached(platform::appkit::importTransferable<Note>, *exported));
    ASSERT_TRUE(imported) << imported.error().message;
    EXPECT_EQ((*imported)->text, "hello");
    // Neither counter can go below zero, so a sum of zero means that both conversions ran on the
    // main actor.
    EXPECT_EQ(Note::exportsOffMain + Note::importsOffMain, 0) << "started off the main actor, both ran on it";
}

TEST_F(Transferable, ImportsTakeTheFirstTypeOfTheKindAndPassRefusalsOn)
{
    // Each representation carries a different text, so the result tells which one was taken:
    // "plain" would mean the type was ignored, "own" that the exact type was preferred over order.
    // "signed" is expected, the first entry that conforms.
    PasteboardItem plainFirst;
    plainFirst.setString("public.utf8-plain-text", "note:plain");
    plainFirst.setString(kSignedNoteType, "note:signed");
    plainFirst.setString(kNoteType, "note:own");
    PasteboardItem foreign;
    // The type matches, so the bytes do reach importNote, which refuses them with code 2 for
    // lacking the prefix.
    foreign.setString(kNoteType, "<html>");
    PasteboardItem none;
    // The bytes would parse as a note, but plain text is not of the kind, so the failure must be
    // the item provider's and not the importer's.
    none.setString("public.utf8-plain-text", "note:plain");
    // Each row fills exactly one of text and error; the loop branches on text and dereferences
    // error otherwise, so a row with neither would be invalid.
    const struct {
        const char* name;
        PasteboardItem item;
        std::optional<std::string> text;
        std::optional<std::pair<std::string, int64_t>> error;
    } rows[] = {
        {"a type conforming to the kind, before the kind itself", plainFirst, "signed", std::nullopt},
        {"bytes the importer refuses", foreign, std::nullopt, std::pair<std::string, int64_t>{"NoteDomain", 2}},
        {"no type of the kind", none, std::nullopt,
            std::pair<std::string, int64_t>{platform::appkit::kItemProviderErrorDomain, platform::appkit::kItemProviderItemUnavailableError}},
        {"an empty item", PasteboardItem(), std::nullopt,
            std::pair<std::string, int64_t>{platform::appkit::kItemProviderErrorDomain, platform::appkit::kItemProviderItemUnavailableError}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto imported = finished(concurrency::runDetached(platform::appkit::importTransferable<Note>, row.item));
        if (row.text) {
            ASSERT_TRUE(imported) << imported.error().message;
            EXPECT_EQ((*imported)->text, *row.text);
        } else {
            // Asserted because error() is read next, which has meaning only for a failed result.
            ASSERT_FALSE(imported);
            EXPECT_EQ(imported.error().domain, row.error->first);
            EXPECT_EQ(imported.error().code, row.error->second);
        }
    }

    // A default Note has an empty text, which exportNote turns down with code 1.
    auto refused = finished(concurrency::runDetached(platform::appkit::exportTransferable<Note>, std::make_shared<Note>()));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, 1) << "the exporter's error, unchanged";
}

} // namespace
