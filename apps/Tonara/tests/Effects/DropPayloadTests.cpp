// Effects and application references as drag-and-drop payloads: round trips, refusals of what does not fit, reading
// from item providers on and off the main thread, a payload that crosses processes, and drags without slide-back.
#include "EffectsTesting.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "StorableModelError.h"
#include "TNDropPayloads.h"
#include "TNEqualizerEffectModel.h"
#include "WL10BandEqualizerNode.h"
#include "platform/AppKit/ContentType.h"
#include "platform/AppKit/DraggingSession.h"
#include "platform/AppKit/ItemProvider.h"
#include "platform/AppKit/Transferable.h"
#include "platform/AppKit/View.h"
#include "platform/Concurrency/Task.h"
#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/KeyedArchiver.h"
#include "platform/Foundation/UUID.h"

// POSIX leaves the declaration of environ to the program. exportedByAnotherProcess copies this
// array so that its child starts with the parent's environment plus one entry.
extern char** environ;

using namespace effectstesting;
using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::KeyedArchiver;
using platform::foundation::Value;

namespace {

// Both sides of the cross-process tests depend on this name: the parent puts the output path under
// it, and the disabled exporters read it back with getenv.
constexpr const char* kPayloadOutVariable = "TONARA_EFFECT_PAYLOAD_OUT";

// The fixture's name is also spelled out in the gtest filter that exportedByAnotherProcess builds,
// so renaming one without the other leaves the child with no test to run.
class DropPayloads : public EffectTest { };

// A failure to archive is recorded without ending the test, as ASSERT cannot be used in a function
// that returns a value. The caller then goes on with empty data.
Data archived(const Value& value)
{
    auto bytes = KeyedArchiver::archivedData(value);
    EXPECT_TRUE(bytes.ok());
    return bytes.ok() ? *bytes : Data();
}

// Sets a node parameter as well as the model's name, so a round trip can show that both kinds of
// state travel. Tests that read the gain back pass 5, 3, 7 or -4.
std::shared_ptr<TNEffectModel> shapedEqualizer(double band4)
{
    auto eq = effect(kEqualizer10NodeUID);
    EXPECT_TRUE(eq->node()->setValueAtKeyPath(Value(band4), "band4Gain"));
    eq->setName("Warm");
    return eq;
}

// Answers -99 both for a node of another class and for a band without a value. No test sets that
// gain, so the caller's comparison fails instead of a null pointer being followed.
float band4Of(const TNEffectModel& eq)
{
    auto node = std::dynamic_pointer_cast<WL10BandEqualizerNode>(eq.node()->graphNode());
    return node ? node->gainForBand(4).value_or(-99) : -99;
}

// The new uid is drawn at encoding time, not at decoding time. The test therefore reads it
// straight from the payload's record first, then decodes twice and expects both models to carry
// exactly that uid.
TEST_F(DropPayloads, AnEffectTravelsWithAFreshUidThatEveryDecodingOfThePayloadShares)
{
    auto eq = shapedEqualizer(5);
    auto payload = TNEncodeModelForDrop(*eq);
    ASSERT_TRUE(payload);
    auto record = TNUnarchiveDropPayload(*payload, false);
    ASSERT_TRUE(record && record->dictionary());
    // The lookup answers a pointer that may be null and string() another, so both are checked
    // before the uid is compared.
    const Value* uuid = record->dictionary()->find(Value("uuid"));
    ASSERT_TRUE(uuid && uuid->string());
    EXPECT_NE(*uuid->string(), eq->uid()) << "the payload carries a new identity";
    EXPECT_EQ(*record->dictionary()->find(Value("type")), Value("TNEqualizerEffectModel"));

    auto first = TNDecodeForDrop<TNEffectModel>(*payload);
    auto second = TNDecodeForDrop<TNEffectModel>(*payload);
    ASSERT_TRUE(first && second);
    EXPECT_EQ((*first)->className(), "TNEqualizerEffectModel");
    EXPECT_EQ((*first)->uid(), *uuid->string());
    EXPECT_EQ((*second)->uid(), (*first)->uid()) << "the uid comes from the payload";
    // Compares the shared pointers: equal uids do not mean a shared object, since each decoding
    // builds a model of its own.
    EXPECT_NE(*first, *second);
    EXPECT_EQ((*first)->name(), "Warm");
    EXPECT_FLOAT_EQ(band4Of(**first), 5);
    EXPECT_EQ(TNEffectTypeIdentifiers(), (std::vector<std::string>{kEffectContentType}));
}

// A payload can be refused at two stages. Bytes that cannot be unarchived give an error of the
// Cocoa domain, while an archive that opens but holds an unsuitable record gives invalidType. Each
// row states which of the two it expects.
TEST_F(DropPayloads, PayloadsOfOtherShapesOrFamiliesAreRefused)
{
    auto eq = shapedEqualizer(2);
    Dictionary good = eq->plist({StorageContext::dragndrop()});
    // Copies the good record and changes a single key, so a row built with it differs from an
    // acceptable drop in that one value and the refusal can be put down to it.
    auto with = [&](const char* key, Value value) {
        Dictionary changed = good;
        changed.set(Value(key), std::move(value));
        return archived(Value(changed));
    };
    // Wraps a small dictionary in two more arrays than the bound allows: for a bound of 4 that
    // would be six arrays. The nesting is then too deep whether or not the leaf and the
    // surrounding record count as levels.
    Value deep = Value(Dictionary{{"leaf", 1.0}});
    for (size_t i = 0; i < kMaxDropPayloadDepth + 2; ++i)
        deep = Value(Array{deep});
    Data full = *TNEncodeModelForDrop(*eq);
    // Keeps the first half of the bytes, so the archive begins as it should and then breaks off.
    Data truncated(std::span<const uint8_t>(full.bytes().data(), full.size() / 2));
    std::vector<uint8_t> flipped(full.begin(), full.end());
    // An exclusive-or with a nonzero value changes the byte whatever it was, where assigning a
    // fixed value might happen to write the one already there.
    flipped[0] ^= 0x5a;

    struct Row {
        const char* name;
        Data payload;
        bool invalidType;   // else an unarchiving error of the Cocoa domain
    };
    // The preset row is refused because of what was asked for, not because presets cannot be
    // dropped: the same type decodes in a later test through TNDecodeForDrop<TNPreset>. The
    // template argument sets the family that is accepted.
    const Row rows[] = {
        {"no archive at all", Data::fromString("{\"type\":\"TNEffectModel\"}"), false},
        {"a truncated archive", truncated, false},
        {"a damaged header", Data(flipped), false},
        {"a null object inside", with("name", Value()), false},
        {"nesting past the bound", with("nodeArchive", deep), false},
        {"over the size bound", Data(std::vector<uint8_t>(kMaxDropPayloadSize + 1, 0)), false},
        {"an array", archived(Value(Array{Value(good)})), true},
        {"an empty dictionary", archived(Value(Dictionary())), true},
        {"no type", archived(Value([&] { Dictionary d = good; d.remove(Value("type")); return d; }())), true},
        {"a type that is no text", with("type", Value(int64_t(7))), true},
        {"a source's record", with("type", Value("TNModelSource")), true},
        {"a preset's record", with("type", Value("TNPreset")), true},
        {"a preset group's record", with("type", Value("TNPresetGroup")), true},
        {"a class nobody registered", with("type", Value("NSObject")), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto decoded = TNDecodeForDrop<TNEffectModel>(row.payload);
        // Has to end the test when a payload is accepted, because the lines after it read error(),
        // which belongs to a failed result.
        ASSERT_FALSE(decoded);
        if (row.invalidType) {
            EXPECT_TRUE(isStorableModelError(decoded.error(), StorableModelError::invalidType)) << decoded.error().message;
        } else {
            EXPECT_EQ(decoded.error().domain, platform::foundation::kCocoaErrorDomain) << decoded.error().message;
        }
    }
}

// An unusable uuid does not cost the user the drop: decoding succeeds in each case and just the
// uid is replaced by one that parses as a UUID.
TEST_F(DropPayloads, AUuidOfAnotherFormIsReplacedByAFreshOne)
{
    auto eq = shapedEqualizer(1);
    // Covers a text of the wrong shape, an overlong one and a number. 'A' is a valid hexadecimal
    // digit, so the 5000-character text fails on its length and form, not on its characters.
    for (Value uuid : {Value("../../etc"), Value(std::string(5000, 'A')), Value(int64_t(3))}) {
        // The record is built anew on each pass, so no change from the previous uuid carries over.
        Dictionary record = eq->plist({StorageContext::dragndrop()});
        record.set(Value("uuid"), uuid);
        auto decoded = TNDecodeForDrop<TNEffectModel>(archived(Value(record)));
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(platform::foundation::UUID::fromString((*decoded)->uid()));
    }
}

// Writes a real file outside the preset folder, names it in a pasted preset, and then discards
// that preset through a group. The discarding must leave the file where it is, even though the
// preset refers to it.
TEST_F(DropPayloads, APastedPresetNeverTakesAFileOutsideItsFolderWithIt)
{
    const std::filesystem::path victim = std::filesystem::path(settings.path()) / "victim.aupreset";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before anything looks for it.
    std::ofstream(victim) << "kept";
    // The file reference is stored as data holding the URL's text, not as a string value, so the
    // record has to be built the same way to be read.
    const Dictionary record{{"type", "TNAUPreset"}, {"name", "Pasted"}, {"settings", Value(Dictionary())},
        {"fileURL", Value(Data::fromString(platform::foundation::URL::fileURL(victim.string()).description()))}};
    auto preset = TNDecodeForDrop<TNPreset>(archived(Value(record)));
    ASSERT_TRUE(preset) << preset.error().message;
    ASSERT_TRUE((*preset)->fileURL());
    // Shows that the reference survived decoding. Had it been dropped there, the file would
    // outlast the discarding for the wrong reason and the last check would prove nothing.
    EXPECT_EQ((*preset)->fileURL()->path(), victim.string()) << "the payload's file reference is kept";
    auto group = TNPresetGroupList::group("aufx.dely.Test");
    ASSERT_TRUE(group);
    (*preset)->setGroupUUID(group->uid());   // As when it is pasted into the group, so its discarding removes it for good.
    group->discardPresets({*preset});
    EXPECT_TRUE(std::filesystem::exists(victim)) << "only files in the unit's preset folder are ever deleted";
}

// Takes the same item through two paths, first by calling the reader directly and then through an
// item provider that answers in a handler, and ends with an item the reader must decline.
TEST_F(DropPayloads, ItemProvidersReadEffectsOnTheMainThreadWithoutWaitingForIt)
{
    auto item = TNPasteboardItemForEffect(*shapedEqualizer(3));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->types(), (std::vector<std::string>{kEffectContentType}));
    EXPECT_TRUE(platform::appkit::ContentType::isDeclared(kEffectContentType));
    EXPECT_TRUE(platform::appkit::ContentType::parents(kEffectContentType).empty());

    // On the main thread the reader decodes inline; a wait on the main queue would never end.
    auto inline_ = TNEffectDropReader::objectWithItemProviderData(*item->dataForType(kEffectContentType), kEffectContentType);
    ASSERT_TRUE(inline_);
    EXPECT_FLOAT_EQ(band4Of(**inline_), 3);

    auto provider = platform::appkit::ItemProvider::withPasteboardItem(*item);
    std::optional<platform::Result<std::shared_ptr<TNEffectModel>>> loaded;
    // Atomic because the handler may run on another thread than the one polling. The result is
    // stored before the flag is set, so whoever sees true also sees the finished result.
    std::atomic<bool> done{false};
    provider->loadObject<TNEffectDropReader, std::shared_ptr<TNEffectModel>>([&](auto result) {
        loaded.emplace(std::move(result));
        done = true;
    });
    // The handler holds references to this test's locals, so the test must not go on to its end
    // before the handler has run.
    world.runUntil([&] { return done.load(); });
    ASSERT_TRUE(loaded && loaded->ok());
    // The three dereferences open the optional, then the result, then the shared pointer.
    EXPECT_FLOAT_EQ(band4Of(***loaded), 3);

    platform::appkit::PasteboardItem source;
    // This item offers the application type alone, so the effect reader must answer no from the
    // offered types, before any load is started.
    source.setString(kApplicationContentType, "5F0C1A4E-6B5B-4C8E-9D0E-0A1B2C3D4E5F");
    EXPECT_FALSE(platform::appkit::ItemProvider::withPasteboardItem(source)->canLoadObject<TNEffectDropReader>());
}

// The reference that comes back is compared with isEqual, by what it refers to, and not by
// pointer. The second half sorts refusals by whether the archive could be opened at all.
TEST_F(DropPayloads, ApplicationReferencesTravelAsTheirPropertyListForm)
{
    const std::filesystem::path bundle = std::filesystem::path(settings.path()) / "Player.app";
    std::filesystem::create_directories(bundle);
    auto reference = MWApplicationReference::initWithPath(bundle.string());
    ASSERT_TRUE(reference);
    auto payload = TNEncodeApplicationReferenceForDrop(reference);
    ASSERT_TRUE(payload);
    auto back = TNApplicationReferenceFromDrop(*payload);
    ASSERT_TRUE(back);
    EXPECT_TRUE((*back)->isEqual(*reference));

    struct Row {
        const char* name;
        Data payload;
        bool textError;
    };
    // The first four payloads are archives that open but name no application, and they share one
    // fixed message. The last is plain text, which fails earlier and with another message. A null
    // reference still encodes: it is refused when it is read.
    const Row rows[] = {
        {"no reference", *TNEncodeApplicationReferenceForDrop(nullptr), true},
        {"a text", archived(Value("Player")), true},
        {"a path that is no text", archived(Value(Dictionary{{"path", int64_t(4)}})), true},
        {"a dictionary naming no application", archived(Value(Dictionary{{"type", "TNPreset"}, {"name", "Warm"}})), true},
        {"no archive", Data::fromString("Player.app"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto refused = TNApplicationReferenceFromDrop(row.payload);
        ASSERT_FALSE(refused);
        // Compares two truth values, so it checks both directions: rows marked true must carry the
        // fixed message and the unmarked row must not.
        EXPECT_EQ(refused.error().message == kInvalidApplicationReferencePayload, row.textError) << refused.error().message;
    }
}

TEST_F(DropPayloads, DragsOfTheApplicationNeverSlideBack)
{
    // Installed twice on purpose. The count of 1 below shows that a repeated call does not wrap
    // the method a second time.
    TNInstallDraggingWithoutSlideBack();
    TNInstallDraggingWithoutSlideBack();
    EXPECT_EQ(platform::appkit::DraggingSession::beginHook().installCount(), 1u);
    auto view = platform::appkit::View::create(CGRectMake(0, 0, 40, 20));
    auto item = TNPasteboardItemForEffect(*shapedEqualizer(0));
    auto session = platform::appkit::DraggingSession::begin(*view, {{*item, CGRectMake(0, 0, 40, 20)}}, nullptr, view.get());
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->animatesToStartingPositionsOnCancelOrFail());
    EXPECT_FALSE(session->end(platform::appkit::DraggingSession::Ending::Cancelled));
    // The hook is reached through a static accessor and so outlasts this test. It is taken out
    // again by its name, and the answer confirms that there was something to restore under that
    // name.
    EXPECT_TRUE(platform::appkit::DraggingSession::beginHook().restore("vlBeginDraggingSessionWith:event:source:"));
}

// Each kind is exported and imported again in detached tasks, and then each item is given to the
// other kind's importer. The items of the first part are kept for that second part.
TEST_F(DropPayloads, PresetsAndApplicationReferencesTravelAsFileURLsThroughTheirRepresentations)
{
    using platform::appkit::exportRepresentation;
    using platform::appkit::importRepresentation;
    // The tasks may need the main queue, so this keeps the world turning until the task has
    // finished and reads the result only then. Blocking on the result could leave both sides
    // waiting.
    auto run = [&](auto task) {
        world.runUntil([&] { return task.isFinished(); });
        return task.result();
    };
    auto preset = TNPreset::make("Warm", Dictionary{{"gain", 0.5}});
    auto presetItem = run(platform::concurrency::runDetached(exportRepresentation<TNPreset>, TNPresetTransferRepresentation(), preset));
    ASSERT_TRUE(presetItem) << presetItem.error().message;
    EXPECT_EQ(presetItem->types(), std::vector<std::string>{platform::appkit::ContentType::kFileURL});
    auto presetBack = run(platform::concurrency::runDetached(importRepresentation<TNPreset>, TNPresetTransferRepresentation(), *presetItem));
    ASSERT_TRUE(presetBack) << presetBack.error().message;
    EXPECT_EQ((*presetBack)->name(), "Warm");
    // Settings and name match the original while the uid differs, so dropping a preset beside its
    // original does not give two presets one identity.
    EXPECT_EQ((*presetBack)->settings(), preset->settings());
    EXPECT_NE((*presetBack)->uid(), preset->uid()) << "a copy with the payload's uid";

    const std::filesystem::path bundle = std::filesystem::path(settings.path()) / "Player.app";
    std::filesystem::create_directories(bundle);
    auto reference = MWApplicationReference::initWithPath(bundle.string());
    auto referenceItem = run(platform::concurrency::runDetached(exportRepresentation<MWApplicationReference>,
        TNApplicationReferenceTransferRepresentation(), reference));
    ASSERT_TRUE(referenceItem) << referenceItem.error().message;
    EXPECT_EQ(referenceItem->types(), std::vector<std::string>{platform::appkit::ContentType::kFileURL});
    auto referenceBack = run(platform::concurrency::runDetached(importRepresentation<MWApplicationReference>,
        TNApplicationReferenceTransferRepresentation(), *referenceItem));
    ASSERT_TRUE(referenceBack) << referenceBack.error().message;
    EXPECT_TRUE((*referenceBack)->isEqual(*reference));

    // Both travel under the file-URL type: each importer refuses the other's payload.
    auto referenceAsPreset =
        run(platform::concurrency::runDetached(importRepresentation<TNPreset>, TNPresetTransferRepresentation(), *referenceItem));
    ASSERT_FALSE(referenceAsPreset);
    EXPECT_TRUE(isStorableModelError(referenceAsPreset.error(), StorableModelError::invalidType)) << referenceAsPreset.error().message;
    auto presetAsReference = run(platform::concurrency::runDetached(importRepresentation<MWApplicationReference>,
        TNApplicationReferenceTransferRepresentation(), *presetItem));
    ASSERT_FALSE(presetAsReference);
    // With one content type for both kinds, the refusal has to come from the record's contents,
    // and each importer reports it in its own way: invalidType for the preset side, this fixed
    // message for the application side.
    EXPECT_EQ(presetAsReference.error().message, kInvalidApplicationReferencePayload);
}

// The exporting side of the next test, which runs it in a process of its own.
TEST_F(DropPayloads, DISABLED_ExportsAnEffectForAnotherProcess)
{
    // getenv answers null when the variable is not set, as when someone runs the disabled tests by
    // hand. The assertion then stops the test before it opens a file.
    const char* out = std::getenv(kPayloadOutVariable);
    ASSERT_TRUE(out);
    // The importing test expects this 7 in band 4, so the two numbers have to change together.
    auto payload = TNEncodeModelForDrop(*shapedEqualizer(7));
    ASSERT_TRUE(payload);
    // The payload is raw bytes, so the stream is binary. It closes at the end of the statement,
    // before the process exits and the parent reads the file.
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(payload->bytes().data()),
        static_cast<std::streamsize>(payload->size()));
}

// Runs one disabled exporter of this file in a process of its own and answers the bytes it wrote.
std::vector<uint8_t> exportedByAnotherProcess(const std::string& exporter, const std::filesystem::path& out)
{
    // The environment array stores a pointer into this string and not a copy, so the string must
    // live, unchanged, until the spawn has returned.
    std::string variable = std::string(kPayloadOutVariable) + "=" + out.string();
    std::vector<char*> environment;
    // Copies the entries' pointers up to the null that ends environ. That null is not copied, so
    // the new array gets its own after the added variable.
    for (char** entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    environment.push_back(variable.data());
    environment.push_back(nullptr);
    // On Linux this path names the running executable, so the child is this same test binary
    // wherever it was built. The arguments are kept in writable arrays because argv takes char
    // pointers that are not const.
    char self[] = "/proc/self/exe";
    // The filter limits the child to one exporter. Without it the child would run the whole
    // binary, including the tests that call this function, and each of those would start further
    // processes.
    std::string filter = "--gtest_filter=DropPayloads." + exporter;
    char disabled[] = "--gtest_also_run_disabled_tests";
    char* arguments[] = {self, filter.data(), disabled, nullptr};
    pid_t child = 0;
    // posix_spawn returns its error number directly, with 0 for success.
    EXPECT_EQ(posix_spawn(&child, self, nullptr, nullptr, arguments, environment.data()), 0);
    int status = 0;
    // Waits for the child to end before its file is read, and collects its exit status so that no
    // finished process is left behind.
    EXPECT_EQ(waitpid(child, &status, 0), child);
    // A gtest binary exits with a nonzero status when a test fails, so the child's failed
    // assertions surface here. WIFEXITED comes first because the exit status has a meaning only
    // after a normal exit.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << exporter << " failed in its own process";
    std::ifstream in(out, std::ios::binary);
    // A file that is absent or empty gives an empty vector, which both callers catch: one checks
    // for emptiness, the other fails to find its newline.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(DropPayloads, AnEffectExportedByAnotherProcessIsImportedAndATamperedOneRefused)
{
    const std::vector<uint8_t> bytes =
        exportedByAnotherProcess("DISABLED_ExportsAnEffectForAnotherProcess", std::filesystem::path(settings.path()) / "payload.bin");
    ASSERT_FALSE(bytes.empty());
    auto imported = TNDecodeForDrop<TNEffectModel>(Data(bytes));
    ASSERT_TRUE(imported) << imported.error().message;
    EXPECT_EQ((*imported)->className(), "TNEqualizerEffectModel");
    EXPECT_FLOAT_EQ(band4Of(**imported), 7);

    // The same bytes with their record's class name swapped for one outside the allowed classes.
    std::string text(bytes.begin(), bytes.end());
    // The archive holds its class names as readable text. Both names have 12 characters, so the
    // swap moves no other byte and the archive's offsets still hold. What gets refused is the
    // class, not a broken layout.
    const size_t at = text.find("NSDictionary");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 12, "NSURLRequest");
    auto tampered = TNDecodeForDrop<TNEffectModel>(Data::fromString(text));
    ASSERT_FALSE(tampered);
    // The Cocoa domain shows that the refusal comes while unarchiving, before the record's own
    // type is judged.
    EXPECT_EQ(tampered.error().domain, platform::foundation::kCocoaErrorDomain);
}

// The exporting side of the next test: the effect's transfer representation, run as a task, writes the item's
// content type and then its bytes.
TEST_F(DropPayloads, DISABLED_ExportsAnEffectThroughItsTransferRepresentation)
{
    const char* out = std::getenv(kPayloadOutVariable);
    ASSERT_TRUE(out);
    auto task = platform::concurrency::runDetached(platform::appkit::exportTransferable<TNEffectModel>, shapedEqualizer(-4));
    world.runUntil([&] { return task.isFinished(); });
    auto item = task.result();
    ASSERT_TRUE(item) << item.error().message;
    // The file has room for one type line, so an item offering several types could not be written
    // in this form.
    ASSERT_EQ(item->types().size(), 1u);
    const std::string type = item->types().front();
    const Data data = *item->dataForType(type);
    std::ofstream file(out, std::ios::binary);
    // The newline ends the type's text. The data follows it raw and may contain newlines of its
    // own, as the reader splits at the first one only.
    file << type << '\n';
    file.write(reinterpret_cast<const char*>(data.bytes().data()), static_cast<std::streamsize>(data.size()));
}

// The child writes a type line and the bytes. This side splits them, rebuilds a pasteboard item
// and imports it as a task, then offers three items that each break one condition.
TEST_F(DropPayloads, TheTransferRepresentationCarriesAnEffectBetweenProcessesAndRefusesWhatDoesNotFit)
{
    const std::vector<uint8_t> written = exportedByAnotherProcess(
        "DISABLED_ExportsAnEffectThroughItsTransferRepresentation", std::filesystem::path(settings.path()) / "transfer.bin");
    const auto newline = std::find(written.begin(), written.end(), uint8_t('\n'));
    // Also catches an empty file. Without a newline, the step to newline + 1 below would go past
    // the end of the vector.
    ASSERT_NE(newline, written.end());
    const std::string type(written.begin(), newline);
    EXPECT_EQ(type, kEffectContentType) << "effects travel as their own type";
    const std::vector<uint8_t> bytes(newline + 1, written.end());

    auto import = [&](const platform::appkit::PasteboardItem& item) {
        auto task = platform::concurrency::runDetached(platform::appkit::importTransferable<TNEffectModel>, item);
        world.runUntil([&] { return task.isFinished(); });
        return task.result();
    };
    platform::appkit::PasteboardItem pasted;
    // Stored under the type text that the other process wrote, so the import depends on what was
    // really exported.
    pasted.setData(type, Data(bytes));
    auto imported = import(pasted);
    ASSERT_TRUE(imported) << imported.error().message;
    EXPECT_EQ((*imported)->className(), "TNEqualizerEffectModel");
    EXPECT_EQ((*imported)->name(), "Warm");
    EXPECT_FLOAT_EQ(band4Of(**imported), -4);
    EXPECT_TRUE(platform::foundation::UUID::fromString((*imported)->uid())) << "the payload's fresh uid";

    std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find("NSDictionary");
    ASSERT_NE(at, std::string::npos);
    // The same swap of equal length as in the earlier import test, this time refused through the
    // transfer representation.
    text.replace(at, 12, "NSURLRequest");
    platform::appkit::PasteboardItem tampered;
    tampered.setData(type, Data::fromString(text));
    platform::appkit::PasteboardItem sourceRecord;
    // This is a well-formed archive of plain property-list values, so it passes unarchiving and is
    // turned down for its type alone.
    sourceRecord.setData(type, archived(Value(Dictionary{{"type", "TNModelSource"}, {"uuid", "A"}, {"version", 2}})));
    platform::appkit::PasteboardItem elsewhere;
    // The bytes are the ones that imported correctly above. Under a type the importer does not
    // look for, they count as an unavailable item, and the error is the item provider's.
    elsewhere.setData(kApplicationContentType, Data(bytes));
    // An empty domain marks the row that is checked with isStorableModelError. Its code of 0 is a
    // filler that is not compared.
    const struct {
        const char* name;
        platform::appkit::PasteboardItem item;
        std::string domain;
        int64_t code;
    } refusals[] = {
        {"a class outside the property-list classes", tampered, platform::foundation::kCocoaErrorDomain,
            platform::foundation::kCoderReadCorruptError},
        {"a record of another family", sourceRecord, "", 0},
        {"the bytes under another kind's type", elsewhere, platform::appkit::kItemProviderErrorDomain,
            platform::appkit::kItemProviderItemUnavailableError},
    };
    for (const auto& row : refusals) {
        SCOPED_TRACE(row.name);
        auto refused = import(row.item);
        ASSERT_FALSE(refused);
        if (row.domain.empty()) {
            EXPECT_TRUE(isStorableModelError(refused.error(), StorableModelError::invalidType)) << refused.error().message;
        } else {
            EXPECT_EQ(refused.error().domain, row.domain);
            EXPECT_EQ(refused.error().code, row.code);
        }
    }
}

} // namespace
