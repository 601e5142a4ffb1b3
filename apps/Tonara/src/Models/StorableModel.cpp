// StorableModel: the record writer and the one-record decoder.
#include "StorableModel.h"

#include "StorableClassRegistry.h"
#include "StorableModelError.h"
#include "UndoBridge.h"
#include "platform/Foundation/UUID.h"

using platform::Error;
using platform::Result;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

thread_local const Dictionary* decodingRecord = nullptr;  // StorableModel::kDecodingSlotName.

// Makes a record the thread's decoding record, and puts back the one before
// when it goes, whatever the constructor did.
class DecodingScope {
public:
    // The initializer saves the outer record before the body replaces it. Only the address is
    // kept, so the record must outlive the scope.
    explicit DecodingScope(const Dictionary& record) : m_saved(decodingRecord) { decodingRecord = &record; }
    ~DecodingScope() { decodingRecord = m_saved; }
    DecodingScope(const DecodingScope&) = delete;
    DecodingScope& operator=(const DecodingScope&) = delete;

private:
    const Dictionary* const m_saved;
};

} // namespace

// An integer 2 gives 2, while a real 2.0, a string or a missing key gives nothing.
std::optional<int64_t> recordVersion(const Dictionary& record)
{
    const Value* version = record.find("version");
    if (!version || !version->isNumber() || isFloatingPointType(version->number()->type()))
        return std::nullopt;
    return version->integerValue();
}

void StorableModel::copyIgnoredSettings(const IgnoredSettings&, Dictionary&, const Dictionary&) const { }

// A record without a string "uuid" matches nothing here.
bool StorableModel::isMatchFor(const Dictionary& record) const
{
    const Value* recordUUID = record.find("uuid");
    return recordUUID && recordUUID->isString() && *recordUUID->string() == uuid();
}

// Asks the registry on each call, so a changed family version takes effect at once. An
// unregistered class stops the process.
int64_t StorableModel::modelVersion() const
{
    std::optional<int64_t> version = StorableClassRegistry::shared().modelVersion(storableClassName());
    platform::check(version.has_value(), "a storable model's class is not registered: " + std::string(storableClassName()));
    return *version;
}

Dictionary StorableModel::plist(const StorageContexts& contexts) const
{
    Dictionary record;
    record.set("type", Value(storableClassName()));
    record.set("uuid", contexts.contains(StorageContext::Kind::dragndrop)
            ? Value(platform::foundation::UUID::random().uuidString())
            : Value(uuid()));
    record.set("version", Value(modelVersion()));
    encode(record, contexts);
    // Has to follow encode(), since it overwrites what encode() wrote. With `volumes` ignored, a
    // SampleSource now at 0.8 but loaded at 0.5 is written with 0.5, so that the difference does
    // not show in the record.
    for (const StorageContext& context : contexts) {
        if (context.kind == StorageContext::Kind::isModifiedCheck)
            copyIgnoredSettings(context.ignored, record, m_loadPlist);
    }
    return record;
}

const Dictionary* StorableModel::decodingPlist()
{
    return decodingRecord;
}

Result<std::shared_ptr<StorableModel>> StorableModel::makeModel(const Value& recordValue, const LoadContexts& contexts,
    std::string_view expectedClass)
{
    const StorableClassRegistry& registry = StorableClassRegistry::shared();
    const Dictionary* record = recordValue.dictionary();
    const Value* type = record ? record->find("type") : nullptr;
    // The tests run in this order because the later ones dereference type. An unregistered name
    // fails isKindOf(), and a class without a maker fails isMakeable(), so both end as
    // invalidType.
    if (!type || !type->isString() || !registry.isKindOf(*type->string(), expectedClass)
        || !registry.isMakeable(*type->string()))
        return makeStorableModelError(StorableModelError::invalidType);

    std::shared_ptr<StorableModel> model;
    {
        // Covers the constructor alone: by the time decode() runs, the slot is back to the outer
        // record, or null. If the constructor decodes a child, the slot holds the child's record
        // meanwhile and then this one again.
        DecodingScope scope(*record);
        model = registry.make(*type->string());
    }
    // Catches a registration whose maker builds a different class than its name says, before any
    // of the record is decoded into it.
    platform::check(model != nullptr && model->storableClassName() == *type->string(),
        "a storable class's maker made a model of another class: " + *type->string());

    // Set before decode(), so decode() already sees the record's identity. Without a string "uuid"
    // the model keeps the one it was constructed with.
    if (const Value* uuid = record->find("uuid"); uuid && uuid->isString())
        model->setUuid(*uuid->string());
    std::optional<int64_t> version = recordVersion(*record);
    if (!version)
        return makeTextError(kMissingModelVersion);
    // Older records pass on to decode(): for a family at version 2, records of version 1 and 2 are
    // accepted and 3 is refused.
    if (*version > model->modelVersion())
        return makeTextError(kUnsupportedModelVersion);
    if (Result<void> decoded = model->decode(*record, contexts); !decoded)
        return decoded.error();
    // The cast is null for classes that are not undoable, and an undoable model may have no bridge
    // yet.
    if (auto* undoable = dynamic_cast<UndoableModel*>(model.get())) {
        if (std::shared_ptr<UndoBridge> bridge = undoable->undoBridge())
            bridge->resetBaseline();
    }
    // Reached only after a successful decode; during decode() above, the record is not yet the
    // model's loadPlist.
    model->setLoadPlist(*record);
    return model;
}
