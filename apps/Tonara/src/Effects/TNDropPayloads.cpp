/*
 * Turns effects, presets, application references and audio devices into bytes for drag and drop,
 * and back. Models and references travel as keyed archives and are read through
 * TNUnarchiveDropPayload, which limits size, classes, depth and count before anything is built
 * from them. Devices travel as the device manager's own text, so their reader applies the size and
 * nesting limits itself. The coroutines near the end wrap these plain functions for the transfer
 * representations and move to the main actor before touching a model. Storable classes have to be
 * registered before a model is decoded, since the payload's "type" is looked up in the registry.
 */
#include "TNDropPayloads.h"

#include <mutex>

#include "HDXDeviceManager.h"
#include "StorableClassRegistry.h"
#include "StorableModelError.h"
#include "TNEffectModel.h"
#include "TNPreset.h"
#include "platform/AppKit/ContentType.h"
#include "platform/AppKit/DraggingSession.h"
#include "platform/AppKit/ItemProvider.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/JSON.h"
#include "platform/Foundation/KeyedArchiver.h"
#include "platform/Foundation/KeyedUnarchiver.h"
#include "platform/Foundation/UUID.h"

using platform::Error;
using platform::Result;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

Error unarchivingError(const std::string& why)
{
    return Error{platform::foundation::kCocoaErrorDomain, platform::foundation::kCoderReadCorruptError,
        "The data couldn’t be read because it isn’t in the correct format: " + why};
}

// Walks at most kMaxDropPayloadValues values, none deeper than kMaxDropPayloadDepth.
bool withinBounds(const Value& value, size_t depth, size_t& seen)
{
    // One count is shared by the whole walk, while depth belongs to each branch. Keys count as
    // well as values: {"a": [1, 2]} makes five, the dictionary, "a", the array, 1 and 2, with the
    // numbers at depth 2. The test comes before the descent, so the recursion itself stops just
    // past the depth limit.
    if (++seen > kMaxDropPayloadValues || depth > kMaxDropPayloadDepth)
        return false;
    if (const auto* array = value.array()) {
        for (const Value& element : *array) {
            if (!withinBounds(element, depth + 1, seen))
                return false;
        }
    } else if (const auto* dictionary = value.dictionary()) {
        for (const auto& entry : *dictionary) {
            if (!withinBounds(entry.key, depth + 1, seen) || !withinBounds(entry.value, depth + 1, seen))
                return false;
        }
    }
    return true;
}

} // namespace

void TNDeclareDropContentTypes()
{
    // Callers ask for the declaration right before using a type, as often as they like; the flag
    // makes the work happen once, even when several threads arrive together.
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* type : {kApplicationContentType, kDeviceContentType, kEffectContentType})
            (void)platform::appkit::ContentType::declare(type, {});
    });
}

std::vector<std::string> TNEffectTypeIdentifiers()
{
    TNDeclareDropContentTypes();
    // The list must keep at least one entry, because callers take its front() without looking.
    return {kEffectContentType};
}

Result<Data> TNEncodeModelForDrop(const StorableModel& model)
{
    return platform::foundation::KeyedArchiver::archivedData(Value(model.plist({StorageContext::dragndrop()})));
}

Result<Value> TNUnarchiveDropPayload(const Data& data, bool admitNull)
{
    // Size is checked before unarchiving, so an oversized payload costs no parsing.
    if (data.size() > kMaxDropPayloadSize)
        return unarchivingError("the payload is too large");
    // Only these plain classes may appear in the archive. Null is admitted on request, because a
    // missing application reference is written as an empty value.
    std::vector<std::string> classes{"NSDictionary", "NSArray", "NSString", "NSNumber", "NSData", "NSDate"};
    if (admitNull)
        classes.push_back("NSNull");
    Result<Value> value = platform::foundation::KeyedUnarchiver::unarchivedValue(data, classes);
    if (!value)
        return value.error();
    // The walk needs the finished value, so depth and count can be checked only after unarchiving.
    size_t seen = 0;
    if (!withinBounds(*value, 0, seen))
        return unarchivingError("the payload nests too deep or holds too much");
    return value;
}

Result<std::shared_ptr<StorableModel>> TNDecodeModelFromDrop(const Data& data, std::string_view family)
{
    Result<Value> unarchived = TNUnarchiveDropPayload(data, false);
    if (!unarchived)
        return unarchived.error();
    const Dictionary* record = unarchived->dictionary();
    if (!record || record->empty())
        return makeStorableModelError(StorableModelError::invalidType);
    // Every top-level key must be text, which rules out a record with, say, a number as key before
    // decode sees it.
    for (const auto& entry : *record) {
        if (!entry.key.string())
            return makeStorableModelError(StorableModelError::invalidType);
    }
    const Value* type = record->find(Value("type"));
    const auto& registry = StorableClassRegistry::shared();
    // The payload's text picks the class to construct, so it must name a registered kind of the
    // requested family that can be made. Anything else fails here, before an object exists.
    if (!type || !type->string() || !registry.isKindOf(*type->string(), family) || !registry.isMakeable(*type->string()))
        return makeStorableModelError(StorableModelError::invalidType);
    std::shared_ptr<StorableModel> model = registry.make(*type->string());
    if (!model)
        return makeStorableModelError(StorableModelError::invalidType);
    if (auto decoded = model->decode(*record, LoadContexts{}); !decoded)
        return decoded.error();
    const Value* uuid = record->find(Value("uuid"));
    // A payload's uuid is one the writer made fresh; text of any other form gets a fresh one here.
    const bool usable = uuid && uuid->string() && platform::foundation::UUID::fromString(*uuid->string());
    // Set after decode, so this uuid replaces whatever decode left in the model.
    model->setUuid(usable ? *uuid->string() : platform::foundation::UUID::random().uuidString());
    return model;
}

Result<Data> TNEncodeApplicationReferenceForDrop(const std::shared_ptr<MWApplicationReference>& reference)
{
    return platform::foundation::KeyedArchiver::archivedData(reference ? reference->plistRepresentation() : Value());
}

Result<std::shared_ptr<MWApplicationReference>> TNApplicationReferenceFromDrop(const Data& data)
{
    // Null gets past the unarchiver here, unlike for models; the test on the reference below
    // decides what becomes of it.
    Result<Value> unarchived = TNUnarchiveDropPayload(data, true);
    if (!unarchived)
        return unarchived.error();
    auto reference = MWApplicationReference::objectWithPlistRepresentation(*unarchived);
    // Any dictionary without the reference's keys reads as a reference to nothing, which no drop can use.
    if (!reference || (!reference->customName() && !reference->bundleID() && !reference->path()))
        return makeTextError(kInvalidApplicationReferencePayload);
    // Asked for what they refresh; their answers do not decide.
    (void)reference->verifyApplicationFile();
    return reference;
}

Result<Data> TNEncodeDeviceForDrop(const std::shared_ptr<HDXDevice>& device)
{
    // A null device and a device the manager cannot archive end in the same error.
    std::optional<std::string> archive = device ? HDXDeviceManager::sharedDeviceManager()->archiveForDevice(device) : std::nullopt;
    if (!archive)
        return Error{platform::foundation::kCocoaErrorDomain, platform::foundation::kCoderInvalidValueError,
            "The data couldn’t be written because it isn’t in the correct format: the device has no archive"};
    return Data::fromString(*archive);
}

Result<std::shared_ptr<HDXDevice>> TNDeviceFromDrop(const Data& data)
{
    // Device text does not pass through TNUnarchiveDropPayload, so the size limit is repeated
    // here.
    if (data.size() > kMaxDropPayloadSize)
        return unarchivingError("the payload is too large");
    const std::string_view text = data.asStringView();
    // The manager reads deeper JSON than any other payload may hold; the same bounds hold here.
    constexpr std::string_view prefix = "HDXDevice:";
    if (text.starts_with(prefix)) {
        // This parse only measures the text. If it is not valid JSON, or lacks the prefix, the
        // manager still gets it and decides.
        if (Result<Value> parsed = platform::foundation::JSON::read(text.substr(prefix.size())); parsed) {
            size_t seen = 0;
            if (!withinBounds(*parsed, 0, seen))
                return unarchivingError("the payload nests too deep or holds too much");
        }
    }
    // The manager receives the whole text, prefix included, just as archiveForDevice wrote it.
    std::shared_ptr<HDXDevice> device = HDXDeviceManager::sharedDeviceManager()->deviceFromArchive(text);
    if (!device)
        return unarchivingError("the payload names no audio device");
    return device;
}

Result<platform::appkit::PasteboardItem> TNPasteboardItemForDevice(const std::shared_ptr<HDXDevice>& device)
{
    Result<Data> payload = TNEncodeDeviceForDrop(device);
    if (!payload)
        return payload.error();
    // The type is declared before the item carries data under it.
    TNDeclareDropContentTypes();
    platform::appkit::PasteboardItem item;
    item.setData(kDeviceContentType, std::move(*payload));
    return item;
}

Result<platform::appkit::PasteboardItem> TNPasteboardItemForEffect(const TNEffectModel& effect)
{
    Result<Data> payload = effect.encodeForDrop();
    if (!payload)
        return payload.error();
    platform::appkit::PasteboardItem item;
    // Asking for the identifiers also declares the content types, so no separate call is needed
    // here.
    item.setData(TNEffectModel::typeIdentifiers().front(), std::move(*payload));
    return item;
}

namespace {

platform::concurrency::Async<Result<Data>> exportEffect(std::shared_ptr<TNEffectModel> effect)
{
    // The coroutine holds the effect by value, so it stays alive across the switch to the main
    // actor. The other exports and imports below follow the same pattern.
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    co_return effect->encodeForDrop();
}

platform::concurrency::Async<Result<std::shared_ptr<TNEffectModel>>> importEffect(Data data)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    co_return TNEffectModel::decodeForDrop(data);
}

platform::concurrency::Async<Result<Data>> exportPreset(std::shared_ptr<TNPreset> preset)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    co_return TNEncodeModelForDrop(*preset);
}

platform::concurrency::Async<Result<std::shared_ptr<TNPreset>>> importPreset(Data data)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    // Presets are registered here because TNDecodeForDrop is called directly; for effects,
    // decodeForDrop does its own registering.
    TNPreset::registerStorableClasses();
    co_return TNDecodeForDrop<TNPreset>(data);
}

platform::concurrency::Async<Result<Data>> exportApplicationReference(std::shared_ptr<MWApplicationReference> reference)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    co_return TNEncodeApplicationReferenceForDrop(reference);
}

platform::concurrency::Async<Result<std::shared_ptr<MWApplicationReference>>> importApplicationReference(Data data)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    co_return TNApplicationReferenceFromDrop(data);
}

platform::concurrency::Async<Result<Data>> exportDevice(std::shared_ptr<HDXDevice> device)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    co_return TNEncodeDeviceForDrop(device);
}

platform::concurrency::Async<Result<std::shared_ptr<HDXDevice>>> importDevice(Data data)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    co_return TNDeviceFromDrop(data);
}

} // namespace

platform::appkit::DataRepresentation<TNPreset> TNPresetTransferRepresentation()
{
    return {TNPreset::typeIdentifiers().front(), exportPreset, importPreset};
}

platform::appkit::DataRepresentation<MWApplicationReference> TNApplicationReferenceTransferRepresentation()
{
    return {platform::appkit::ContentType::kFileURL, exportApplicationReference, importApplicationReference};
}

platform::appkit::DataRepresentation<HDXDevice> TNDeviceTransferRepresentation()
{
    // The identifier is used directly here, not through typeIdentifiers, so the declaration has to
    // be asked for.
    TNDeclareDropContentTypes();
    return {kDeviceContentType, exportDevice, importDevice};
}

std::vector<std::string> TNEffectModel::typeIdentifiers()
{
    return TNEffectTypeIdentifiers();
}

Result<Data> TNEffectModel::encodeForDrop() const
{
    return TNEncodeModelForDrop(*this);
}

Result<std::shared_ptr<TNEffectModel>> TNEffectModel::decodeForDrop(const Data& data)
{
    // Must come first, or the registry would not know the payload's "type" and the drop would be
    // refused as an invalid type.
    registerStorableClasses();
    return TNDecodeForDrop<TNEffectModel>(data);
}

platform::appkit::DataRepresentation<TNEffectModel> TNEffectModel::transferRepresentation()
{
    return {typeIdentifiers().front(), exportEffect, importEffect};
}

Result<std::shared_ptr<TNEffectModel>> TNEffectDropReader::objectWithItemProviderData(const Data& data, const std::string&)
{
    // Decoding happens on the main queue while the caller waits, so the block may capture by
    // reference and the optional is filled by the time it is read. It starts empty because there
    // is no result to hold until then.
    std::optional<Result<std::shared_ptr<TNEffectModel>>> made;
    platform::appkit::performOnMainQueueAndWait([&] { made.emplace(TNEffectModel::decodeForDrop(data)); });
    return std::move(*made);
}

void TNInstallDraggingWithoutSlideBack()
{
    (void)platform::appkit::DraggingSession::beginHook().install("vlBeginDraggingSessionWith:event:source:",
        [](const auto& previous, platform::appkit::View& view, const std::vector<platform::appkit::DraggingItem>& items,
            const platform::appkit::Event* event, platform::appkit::DraggingSession::Source source) {
            // The earlier implementation starts the session first, since the flag can be set only
            // on an existing one. If none was started, the null result is passed on unchanged.
            auto session = previous(view, items, event, source);
            if (session)
                session->setAnimatesToStartingPositionsOnCancelOrFail(false);
            return session;
        });
}
