// Sources as payloads (the content type of each kind of source) and the drop of an application onto the list: a
// file of an application, the application itself, one never captured, a special source's application, a source's
// uid, and text of no use; and audio devices as payloads, read back to the same object or refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "CPKAudioSourceMenu.h"
#include "HDXDevice.h"
#include "MWApplicationReference+TNAudio.h"
#include "SimulatedDevices.h"
#include "SourceTesting.h"
#include "StorableModelError.h"
#include "TNAppModelSource.h"
#include "TNAudioPolicy.h"
#include "TNDeviceModelSource.h"
#include "TNSourceDrops.h"
#include "platform/AppKit/ContentType.h"
#include "platform/AppKit/ItemProvider.h"
#include "platform/Concurrency/Task.h"
#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/JSON.h"

using namespace sourcetesting;
using platform::foundation::Data;
using platform::foundation::URL;

namespace {

class SourceDrops : public SourceTest {
protected:
    // Source records name their class, so the source classes have to be registered before a
    // payload can be decoded into an object.
    SourceDrops() { TNModelSource::registerStorableClasses(); }

    // An application bundle with its identifier, in the test's folder.
    std::string bundle(const std::string& name, const std::string& bundleID)
    {
        const std::filesystem::path path = std::filesystem::path(defaults.path()) / (name + ".app");
        // create_directories accepts folders that exist already, so a test may build the same
        // bundle twice.
        std::filesystem::create_directories(path / "Contents");
        // The stream is a temporary and closes at the end of this statement. The property list is
        // therefore fully written before the path is handed to code that reads it.
        std::ofstream(path / "Contents" / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>"
            << bundleID << "</string></dict></plist>\n";
        return path.string();
    }
    // A dropped file arrives as the text of its file URL, so the payload is that text as bytes and
    // not the bare path.
    Data urlOf(const std::string& path) { return Data::fromString(URL::fileURL(path).description()); }
};

TEST_F(SourceDrops, EachKindOfSourceTravelsUnderItsOwnType)
{
    TNModelSource::registerStorableClasses();
    auto application = TNAppModelSource::findOrMake(
        MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/Applications/Player.app"), "com.example.player", std::nullopt),
        std::nullopt, std::nullopt, false);
    auto output = std::make_shared<TNOutputDeviceModelSource>();
    ASSERT_TRUE(application);
    struct Row {
        const char* name;
        std::shared_ptr<TNModelSource> source;
        std::vector<std::string> types;
    };
    // The order of the types matters: the first is the source's own, and the pasteboard item is
    // expected to carry that one alone. An application also answers to the file URL type, and a
    // device source does not.
    const Row rows[] = {
        {"application", application, {kApplicationContentType, platform::appkit::ContentType::kFileURL}},
        {"device", output, {kDeviceContentType}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TNSourceTypeIdentifiers(*row.source), row.types);
        if (row.source == output)
            continue;   // Its record needs a device world; the type is what differs.
        auto item = TNPasteboardItemForSource(*row.source);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->types(), std::vector<std::string>{row.types.front()});
        auto record = TNUnarchiveDropPayload(*item->dataForType(row.types.front()), false);
        ASSERT_TRUE(record && record->dictionary()) << "a model payload of the source's record";
        // The record names its class under "type", which is what a reader compares with the class
        // it wants.
        EXPECT_EQ(*record->dictionary()->find(platform::foundation::Value("type")),
            platform::foundation::Value(std::string(row.source->storableClassName())));
        // The uid in the record differs from the source's own, so a source decoded from the
        // payload does not clash with the one it was dragged from.
        EXPECT_NE(*record->dictionary()->find(platform::foundation::Value("uuid")), platform::foundation::Value(row.source->uid()));
    }
    // The bytes are a readable record here, so the refusal must come from the class check. The
    // error is invalidType and not one for unreadable data.
    auto asEffect = TNDecodeForDrop<TNEffectModel>(*TNPasteboardItemForSource(*application)->dataForType(kApplicationContentType));
    ASSERT_FALSE(asEffect);
    EXPECT_TRUE(isStorableModelError(asEffect.error(), StorableModelError::invalidType)) << "a source is no effect";
}

TEST_F(SourceDrops, AnApplicationDropIsAcceptedOrRefusedWithItsMessage)
{
    const std::string player = bundle("Player", "com.example.player");
    const std::string itself = bundle("Tonara", TNAppModelSource::kOwnBundleID);
    std::string refusedID;
    // An entry with a dot and no slash has the form of a bundle identifier and can go into a test
    // bundle. Plain names and paths in the policy are passed over, and the first entry that fits
    // is enough.
    for (const std::string& entry : TNAudioPolicy::neverCapture()) {
        if (entry.find('.') != std::string::npos && entry.find('/') == std::string::npos) {
            refusedID = entry;
            break;
        }
    }
    ASSERT_FALSE(refusedID.empty()) << "the policy names applications never captured";
    const std::string refused = bundle("Refused", refusedID);
    const std::string text = (std::filesystem::path(defaults.path()) / "notes.txt").string();
    // The file must exist. A path to nothing gives the "unresolved" message, as the row of the
    // vanished file shows, and this row is about a file that is no application.
    std::ofstream(text) << "notes";
    // This is the one source in the list. It serves the row that drops a uid, and it is the reason
    // why the count at the end is one and not zero.
    auto listedApp = TNAppModelSource::create();
    SourceList::main()->addSubModel(listedApp);

    struct Row {
        const char* name;
        Data data;
        const char* error;   // none: accepted
    };
    // The second row needs the source made by the first, so these two must keep their order. The
    // oversized payload is one byte over the bound and consists of plain letters, so its length
    // alone refuses it. The byte 0xff cannot occur in UTF-8.
    const Row rows[] = {
        {"an application bundle", urlOf(player), nullptr},
        {"the same bundle again", urlOf(player), nullptr},
        {"the application itself", urlOf(itself), kCannotDropIntoItself},
        {"an application never captured", urlOf(refused), kDroppedApplicationRefused},
        {"a text file", urlOf(text), kDroppedFileIsNoApplication},
        {"a listed source's uid", Data::fromString(listedApp->uid()), nullptr},
        {"a uid nobody has", Data::fromString("5F0C1A4E-6B5B-4C8E-9D0E-0A1B2C3D4E5F"), kDroppedApplicationUnresolved},
        {"a file that is gone", urlOf(player + ".gone"), kDroppedApplicationUnresolved},
        {"no text", Data(), kInvalidApplicationDrop},
        {"not UTF-8", Data{0xff, 0xfe, 0x41}, kInvalidApplicationDrop},
        {"over the bound", Data(std::vector<uint8_t>(kMaxApplicationDropSize + 1, 'a')), kInvalidApplicationDrop},
    };
    // A strong pointer keeps the source from the first row alive, so the second row can find it
    // again. No list holds it.
    std::shared_ptr<TNAppModelSource> first;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto dropped = TNApplicationDrop(row.data);
        if (row.error) {
            ASSERT_FALSE(dropped);
            EXPECT_EQ(dropped.error().message, row.error);
            continue;
        }
        // Two things are checked before use: that the drop succeeded, and that the pointer it
        // delivered is not null.
        ASSERT_TRUE(dropped) << dropped.error().message;
        ASSERT_TRUE(*dropped);
        // The row is recognised by its name, so a changed label has to be changed here too.
        // Otherwise the row would be compared with the player's source and fail.
        if (std::string(row.name) == "a listed source's uid") {
            EXPECT_EQ(*dropped, listedApp);
        } else if (!first) {
            first = *dropped;
            EXPECT_EQ(first->appRef()->bundleID(), "com.example.player");
        } else {
            EXPECT_EQ(*dropped, first) << "an existing source is reused";
        }
    }
    EXPECT_EQ(SourceList::main()->sources().size(), 1u) << "a drop adds nothing to the list";
}

TEST_F(SourceDrops, TheApplicationOfASpecialSourceIsThatSource)
{
    const struct {
        const char* name;
        const char* bundleID;
        std::string_view identifier;
    } rows[] = {
        {"VoiceOver", "com.apple.VoiceOver", CPKSpecialAppVoiceOver},
        {"Siri", "com.apple.Siri", CPKSpecialAppSiri},
        {"Finder", "com.apple.finder", CPKSpecialAppFinder},
    };
    // The count is taken before the drops and compared afterwards, so the check holds whatever the
    // list contains at the start.
    const size_t listed = SourceList::main()->sources().size();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The policy maps the identifier of a special source to its fixed uid. The assertion on
        // the next line has to come before `fixed->second` is read, since the end iterator must
        // not be dereferenced.
        const auto fixed = TNAudioPolicy::specialSources().find(std::string(row.identifier));
        ASSERT_NE(fixed, TNAudioPolicy::specialSources().end());
        // The bundle lies in the test's folder and just carries the identifier of the system
        // application. The match is therefore made by bundle identifier and not by location.
        auto dropped = TNApplicationDrop(urlOf(bundle(row.name, row.bundleID)));
        ASSERT_TRUE(dropped) << dropped.error().message;
        EXPECT_EQ((*dropped)->uid(), fixed->second) << "the special source with its fixed uid, not a source of the file";
        EXPECT_TRUE(isSpecialSource(*(*dropped)->appRef()));
        const auto& specials = TNAppModelSource::specialApps();
        // The very object must be among the special sources. An equal uid on a second object would
        // not be enough.
        EXPECT_NE(std::find(specials.begin(), specials.end(), *dropped), specials.end());
    }
    EXPECT_EQ(SourceList::main()->sources().size(), listed) << "a drop adds nothing to the list";
}

TEST_F(SourceDrops, TheReaderTakesFileURLsOnTheMainThreadInline)
{
    EXPECT_EQ(TNAppModelSourceDropReader::readableTypeIdentifiersForItemProvider(),
        std::vector<std::string>{platform::appkit::ContentType::kFileURL});
    // The reader is called directly and its result is used at once, with no task to wait for.
    auto dropped = TNAppModelSourceDropReader::objectWithItemProviderData(urlOf(bundle("Player", "com.example.player")),
        platform::appkit::ContentType::kFileURL);
    ASSERT_TRUE(dropped) << dropped.error().message;
    EXPECT_EQ((*dropped)->appRef()->bundleID(), "com.example.player");
}

class DeviceDrops : public SimulatedDeviceTest {};

TEST_F(DeviceDrops, ADeviceTravelsAsItsArchiveAndReadsBackToTheSameObject)
{
    struct Row {
        const char* uid;
        bool input;
    };
    // "Duo" appears as an output and as an input under the same uid. The archive must carry the
    // direction as well, or one of these two rows would come back as the other device.
    const Row rows[] = {{"Speakers", false}, {"Mic", true}, {"Duo", false}, {"Duo", true}, {"Headset", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.uid) + (row.input ? " input" : " output"));
        auto original = device(row.uid, row.input);
        ASSERT_TRUE(original);
        auto item = TNPasteboardItemForDevice(original);
        ASSERT_TRUE(item) << item.error().message;
        EXPECT_EQ(item->types(), std::vector<std::string>{kDeviceContentType});
        const Data payload = *item->dataForType(kDeviceContentType);
        EXPECT_EQ(payload.asStringView(), *devices.manager->archiveForDevice(original)) << "the manager's archive, as it stands";
        auto back = TNDeviceFromDrop(payload);
        ASSERT_TRUE(back) << back.error().message;
        // Pointers are compared, so a device rebuilt from its archive would fail here even if all
        // its values were equal.
        EXPECT_EQ(*back, original) << "the same object, not a copy";
        EXPECT_TRUE((*back)->isConnected());
    }
    // A null device gives an error from the encoder and not an empty payload.
    auto none = TNEncodeDeviceForDrop(nullptr);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().code, platform::foundation::kCoderInvalidValueError);
}

TEST_F(DeviceDrops, WhatNamesNoDeviceIsRefusedAndChangesNothing)
{
    auto application = TNAppModelSource::findOrMake(
        MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/Applications/Player.app"), "com.example.player", std::nullopt),
        std::nullopt, std::nullopt, false);
    ASSERT_TRUE(application);
    const Data sourcePayload = *TNPasteboardItemForSource(*application)->dataForType(kApplicationContentType);
    // The archive of a real device is the base for the damaged ones below, so each of those
    // differs from a valid payload in a known way.
    const std::string speakers = *devices.manager->archiveForDevice(device("Speakers"));
    auto edited = [&](const char* key, platform::foundation::Value value) {
        // The archive is JSON behind the prefix "HDXDevice:", which is ten characters long, hence
        // substr(10). The dictionary is changed as a copy and the prefix is put back, so the
        // edited payload still looks like an archive and fails for the changed key alone.
        platform::foundation::Dictionary archive = *platform::foundation::JSON::read(std::string_view(speakers).substr(10))->dictionary();
        archive.set(platform::foundation::Value(key), std::move(value));
        return Data::fromString("HDXDevice:" + platform::foundation::JSON::write(platform::foundation::Value(archive)).value());
    };
    // The speakers' archive with more in it: nested deeper, or larger, than any payload may be, though the manager takes it.
    std::string deep = speakers.substr(0, speakers.size() - 1) + ",\"x\":";
    // The closing brace was cut off above and returns at the end, so the text stays well-formed
    // JSON. Its arrays nest one level deeper than the bound, which leaves the depth as the reason
    // for the refusal.
    deep += std::string(kMaxDropPayloadDepth + 1, '[') + std::string(kMaxDropPayloadDepth + 1, ']') + "}";
    struct Row {
        const char* name;
        Data data;
    };
    // The rows go from bytes that are no archive at all to archives that parse but must not be
    // used. The oversized one stays valid JSON too: its extra string alone is as long as the
    // bound, and the rest of the archive pushes it over.
    const Row rows[] = {
        {"an application source's payload", sourcePayload},
        {"garbage", Data{0x00, 0x9f, 0x41, 0x7b}},
        {"no bytes", Data()},
        {"text, not an archive", Data::fromString("Speakers")},
        {"the archive cut short", Data::fromString(speakers.substr(0, speakers.size() - 2))},
        {"a later archive version", edited("vn", platform::foundation::Value(2))},
        {"a role, not a device", edited("ref", platform::foundation::Value(HDXDeviceReference::initWithVirtualDefaultOutputDevice().string()))},
        {"nested too deep", Data::fromString(deep)},
        {"over the size bound", Data::fromString(speakers.substr(0, speakers.size() - 1) + ",\"x\":\"" + std::string(kMaxDropPayloadSize, 'a') + "\"}")},
    };
    // The manager's records are counted before the refused drops. A payload that left a record
    // behind would show in the count after the loop.
    const size_t records = devices.manager->_records().size();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto dropped = TNDeviceFromDrop(row.data);
        ASSERT_FALSE(dropped);
        // All causes give the same domain and code, so a caller handles one error however the
        // payload is damaged.
        EXPECT_EQ(dropped.error().domain, platform::foundation::kCocoaErrorDomain);
        EXPECT_EQ(dropped.error().code, platform::foundation::kCoderReadCorruptError);
    }
    EXPECT_EQ(devices.manager->_records().size(), records) << "a refused payload leaves the manager as it was";
    // The check in the other direction: a valid device archive must not decode as a source,
    // although both kinds of source and device can travel under the device type.
    auto asSource = TNDecodeForDrop<TNModelSource>(Data::fromString(speakers));
    EXPECT_FALSE(asSource) << "a device's payload is no source";
}

// Success gives an empty optional, so a conversion that wrongly passes fails the ASSERT_TRUE on
// the refusal. Dropping the value type also lets conversions with different results share one
// table.
template<typename T>
std::optional<platform::Error> errorOf(const platform::Result<T>& result)
{
    if (result)
        return std::nullopt;
    return result.error();
}

// Runs a transfer conversion as the platform does, to its end.
template<typename F, typename... Args>
auto transferred(platform::testing::World& world, F&& conversion, Args&&... arguments)
{
    // The conversion runs as a detached task, and the simulated world has to be run until it has
    // finished. The result may be read after that and not before.
    auto task = platform::concurrency::runDetached(std::forward<F>(conversion), std::forward<Args>(arguments)...);
    world.runUntil([&] { return task.isFinished(); });
    return task.result();
}

TEST_F(DeviceDrops, SourcesAndDevicesTravelThroughTheirRepresentationsAndReadBackOrAreRefused)
{
    using platform::appkit::exportRepresentation;
    using platform::appkit::importRepresentation;
    auto& world = devices.world;
    auto application = TNAppModelSource::findOrMake(
        MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/Applications/Player.app"), "com.example.player", std::nullopt),
        std::nullopt, std::nullopt, false);
    auto speakers = device("Speakers");
    auto output = std::make_shared<TNOutputDeviceModelSource>();
    ASSERT_TRUE(application && speakers);

    auto appItem = transferred(world, exportRepresentation<TNAppModelSource>, TNAppModelSourceTransferRepresentation(), application);
    ASSERT_TRUE(appItem) << appItem.error().message;
    EXPECT_EQ(appItem->types(), std::vector<std::string>{kApplicationContentType});
    auto appBack = transferred(world, importRepresentation<TNAppModelSource>, TNAppModelSourceTransferRepresentation(), *appItem);
    ASSERT_TRUE(appBack) << appBack.error().message;
    // An application source comes back as a new object with a new uid, while a device comes back
    // as the object already held. The difference lies in the payload: one is a record to build
    // from, the other names an existing device.
    EXPECT_NE(*appBack, application) << "a copy";
    EXPECT_NE((*appBack)->uid(), application->uid()) << "with the payload's fresh uid";
    EXPECT_EQ((*appBack)->appRef()->bundleID(), "com.example.player");

    auto deviceItem = transferred(world, exportRepresentation<HDXDevice>, TNDeviceTransferRepresentation(), speakers);
    ASSERT_TRUE(deviceItem) << deviceItem.error().message;
    EXPECT_EQ(deviceItem->types(), std::vector<std::string>{kDeviceContentType});
    auto deviceBack = transferred(world, importRepresentation<HDXDevice>, TNDeviceTransferRepresentation(), *deviceItem);
    ASSERT_TRUE(deviceBack) << deviceBack.error().message;
    EXPECT_EQ(*deviceBack, speakers) << "the object this process holds";

    // The source is passed as its base type, since the representation is written for
    // TNDeviceModelSource and not for the output source derived from it.
    auto outputItem = transferred(world, exportRepresentation<TNDeviceModelSource>, TNDeviceModelSourceTransferRepresentation(),
        std::static_pointer_cast<TNDeviceModelSource>(output));
    ASSERT_TRUE(outputItem) << outputItem.error().message;
    EXPECT_EQ(outputItem->types(), std::vector<std::string>{kDeviceContentType});

    // An application's record is put under the device type, so the type label matches and just the
    // content is wrong. The readers must look at the content as well.
    platform::appkit::PasteboardItem appUnderDevice;
    appUnderDevice.setData(kDeviceContentType, *appItem->dataForType(kApplicationContentType));
    // The last two rows import the same item and get different errors. Read as a device source,
    // the record is legible but of the wrong class, which is invalidType. Read as a device, it is
    // no archive at all, which is an error of the Cocoa domain.
    const struct {
        const char* name;
        std::function<std::optional<platform::Error>()> import;
        bool invalidType;   // else the unarchiving error of the Cocoa domain
    } refusals[] = {
        {"a fixed device source, which no record makes",
            [&] {
                return errorOf(
                    transferred(world, importRepresentation<TNDeviceModelSource>, TNDeviceModelSourceTransferRepresentation(), *outputItem));
            },
            true},
        {"an application source under the device type, as a device source",
            [&] {
                return errorOf(
                    transferred(world, importRepresentation<TNDeviceModelSource>, TNDeviceModelSourceTransferRepresentation(), appUnderDevice));
            },
            true},
        {"an application source under the device type, as a device",
            [&] {
                return errorOf(transferred(world, importRepresentation<HDXDevice>, TNDeviceTransferRepresentation(), appUnderDevice));
            },
            false},
    };
    for (const auto& row : refusals) {
        SCOPED_TRACE(row.name);
        std::optional<platform::Error> refused = row.import();
        // The assertion guards the dereferences below: a conversion that succeeded would leave the
        // optional empty.
        ASSERT_TRUE(refused);
        if (row.invalidType)
            EXPECT_TRUE(isStorableModelError(*refused, StorableModelError::invalidType)) << refused->message;
        else
            EXPECT_EQ(refused->domain, platform::foundation::kCocoaErrorDomain);
    }
}

} // namespace
