// StorableModel: a model kept as one property-list record: "type", "uuid", "version", then the class's own keys.
#pragma once

// The contract:
// - plist() writes the record: the header, then encode() adds the class's
//   keys, then each isModifiedCheck context has copyIgnoredSettings() put the
//   ignored settings back as loadPlist() holds them. Under dragndrop the
//   "uuid" is a new one, so a copy never shares its original's identity.
// - make<T>() decodes a new model of the class "type" names, which must be a
//   storable class registered as T or below it with a maker (StorableClassRegistry);
//   "version" must be an integer (a boolean or a real is none) no greater
//   than the family's modelVersion. Errors: invalidType, "Missing model
//   version", "Unsupported model version", or the class's decode() error.
//   On every failure the new model is dropped and the thread's decoding
//   record is as it was.
// - decodingPlist() is the record whose model's constructor runs inside
//   make() on this thread; decodes nest.
// - syncModels() brings a list of models into line with a list of records
//   (StorableModelSync.h).
// Main thread, where the models live; the decoding record is per thread.
//
//     Dictionary record = source->plist({StorageContext::store()});
//     Result<std::shared_ptr<TNModelSource>> copy = StorableModel::make<TNModelSource>(record, {LoadContext::load()});

#include <memory>
#include <string>
#include <string_view>

#include "StorageContext.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

class StorableModel {
public:
    virtual ~StorableModel() = default;

    // The most derived class's name, as "type" writes it and the registry knows it.
    virtual std::string_view storableClassName() const = 0;
    virtual std::string uuid() const = 0;
    virtual void setUuid(std::string uuid) = 0;

    virtual void encode(platform::foundation::Dictionary& record, const StorageContexts& contexts) const = 0;
    virtual platform::Result<void> decode(const platform::foundation::Dictionary& record, const LoadContexts& contexts) = 0;
    // Puts the stored values of the settings the class covers into the record:
    // each covered key as loadPlist has it, or removed where loadPlist lacks it.
    virtual void copyIgnoredSettings(const IgnoredSettings& ignored, platform::foundation::Dictionary& record,
        const platform::foundation::Dictionary& loadPlist) const;
    // Whether the record stands for this model when no model has its uuid:
    // for most classes, only a record with this model's uuid.
    virtual bool isMatchFor(const platform::foundation::Dictionary& record) const;

    const platform::foundation::Dictionary& loadPlist() const { return m_loadPlist; }
    void setLoadPlist(platform::foundation::Dictionary record) { m_loadPlist = std::move(record); }
    // The family's version, from the registry.
    int64_t modelVersion() const;

    platform::foundation::Dictionary plist(const StorageContexts& contexts) const;

    template<typename T>
    static platform::Result<std::shared_ptr<T>> make(const platform::foundation::Value& record, const LoadContexts& contexts)
    {
        platform::Result<std::shared_ptr<StorableModel>> model = makeModel(record, contexts, T::kStorableClassName);
        if (!model)
            return model.error();
        std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(std::move(*model));
        platform::check(typed != nullptr, "a storable class is registered below a class it does not derive from");
        return typed;
    }
    static platform::Result<std::shared_ptr<StorableModel>> makeModel(const platform::foundation::Value& record,
        const LoadContexts& contexts, std::string_view expectedClass);

    // Null outside a decode on this thread.
    static const platform::foundation::Dictionary* decodingPlist();

    // The thread slot's name, for whoever looks at a thread's state.
    static constexpr const char* kDecodingSlotName = "StorableModelDecoding.plist";

private:
    platform::foundation::Dictionary m_loadPlist;
};

// "version" as the decoders read it: an integer number, and nothing else.
std::optional<int64_t> recordVersion(const platform::foundation::Dictionary& record);
