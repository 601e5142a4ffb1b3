// SampleModels: small storable families for the tests and the fuzzer of the record decoder.
#pragma once

// Three families, registered by registerSampleModels() (once per process):
// "SampleSource" (version 2) with "SampleAppSource" below it, "SampleEffect"
// (version 1), and "SampleGroup", whose version is a class-level variable.
// A sample keeps "name" and "volume"; its decode refuses a "name" that is no
// string (the text error "Bad name") and changes nothing then. A source made
// by the decoder decodes the record under "child" as an effect in its
// constructor when there is one, keeping what that gave and the decoding
// record it saw before and after; a record with "bridge" gives it a
// CountingBridge as its undo bridge. Sources cover the ignored settings
// `volumes` ("volume") and `expanded` ("expanded").

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "StorableClassRegistry.h"
#include "StorableModel.h"
#include "StorableModelError.h"
#include "UndoBridge.h"
#include "platform/Foundation/UUID.h"

namespace sample {

using platform::foundation::Dictionary;
using platform::foundation::Value;

class Sample : public StorableModel {
public:
    Sample() : m_uuid(platform::foundation::UUID::random().uuidString()) { }

    std::string uuid() const override { return m_uuid; }
    void setUuid(std::string uuid) override { m_uuid = std::move(uuid); }

    void encode(Dictionary& record, const StorageContexts& contexts) const override
    {
        record.set("name", Value(name));
        record.set("volume", Value(contexts.contains(StorageContext::Kind::defaults) ? 1.0 : volume));
        record.set("expanded", Value(expanded));
    }
    platform::Result<void> decode(const Dictionary& record, const LoadContexts&) override
    {
        const Value* newName = record.find("name");
        if (newName && !newName->isString())
            return makeTextError("Bad name");
        if (newName)
            name = *newName->string();
        if (const Value* newVolume = record.find("volume"); newVolume && newVolume->doubleValue())
            volume = *newVolume->doubleValue();
        ++decodes;
        return {};
    }

    std::string name;
    double volume = 0.5;
    bool expanded = false;
    int decodes = 0;

private:
    std::string m_uuid;
};

// Counts the baselines it is asked to take.
class CountingBridge : public UndoBridge {
public:
    void resetBaseline() override { ++resets; }
    int resets = 0;
};

class SampleSource : public Sample, public UndoableModel {
public:
    static constexpr const char* kStorableClassName = "SampleSource";
    std::string_view storableClassName() const override { return kStorableClassName; }

    SampleSource();

    void copyIgnoredSettings(const IgnoredSettings& ignored, Dictionary& record, const Dictionary& loadPlist) const override
    {
        const auto copy = [&](const char* key) {
            if (const Value* stored = loadPlist.find(key))
                record.set(key, *stored);
            else
                record.remove(Value(key));
        };
        if (ignored.contains(IgnoredConfigSettings::volumes))
            copy("volume");
        if (ignored.contains(IgnoredConfigSettings::expanded))
            copy("expanded");
    }

    platform::undo::UndoManager* undoManager() const override { return nullptr; }
    void setUndoManager(platform::undo::UndoManager*) override { }
    std::shared_ptr<UndoBridge> undoBridge() const override { return bridge; }
    void setUndoBridge(std::shared_ptr<UndoBridge> newBridge) override { bridge = std::move(newBridge); }

    std::shared_ptr<UndoBridge> bridge;
    bool sawRecord = false;
    std::optional<platform::Result<std::shared_ptr<StorableModel>>> child;
    std::optional<Dictionary> recordAfterChild;  // A copy: the record is the decoder's caller's.
};

class SampleAppSource : public SampleSource {
public:
    static constexpr const char* kStorableClassName = "SampleAppSource";
    std::string_view storableClassName() const override { return kStorableClassName; }

    // Stands for any record naming its application, whatever its uuid.
    bool isMatchFor(const Dictionary& record) const override
    {
        const Value* application = record.find("application");
        return StorableModel::isMatchFor(record)
            || (application && application->isString() && !this->application.empty() && *application->string() == this->application);
    }
    std::string application;
};

class SampleEffect : public Sample {
public:
    static constexpr const char* kStorableClassName = "SampleEffect";
    std::string_view storableClassName() const override { return kStorableClassName; }
};

inline std::atomic<int64_t> sampleGroupVersion{1};

class SampleGroup : public Sample {
public:
    static constexpr const char* kStorableClassName = "SampleGroup";
    std::string_view storableClassName() const override { return kStorableClassName; }
};

inline SampleSource::SampleSource()
{
    const Dictionary* record = StorableModel::decodingPlist();
    sawRecord = record != nullptr;
    if (record && record->contains("bridge"))
        bridge = std::make_shared<CountingBridge>();
    if (const Value* nested = record ? record->find("child") : nullptr) {
        child = StorableModel::makeModel(*nested, {LoadContext::load()}, SampleEffect::kStorableClassName);
        if (const Dictionary* after = StorableModel::decodingPlist())
            recordAfterChild = *after;
    }
}

inline void registerSampleModels()
{
    static const bool registered = [] {
        StorableClassRegistry& registry = StorableClassRegistry::shared();
        registry.add({"SampleSource", "", [] { return std::make_shared<SampleSource>(); }, [] { return int64_t(2); }});
        registry.add({"SampleAppSource", "SampleSource", [] { return std::make_shared<SampleAppSource>(); }, {}});
        registry.add({"SampleEffect", "", [] { return std::make_shared<SampleEffect>(); }, [] { return int64_t(1); }});
        registry.add({"SampleGroup", "", [] { return std::make_shared<SampleGroup>(); }, [] { return sampleGroupVersion.load(); }});
        return true;
    }();
    (void)registered;
}

// A record of the sample classes, with its header.
inline Dictionary sampleRecord(const char* type, std::optional<Value> uuid, std::optional<Value> version, Dictionary keys = {})
{
    Dictionary record = std::move(keys);
    record.set("type", Value(type));
    if (uuid)
        record.set("uuid", *uuid);
    if (version)
        record.set("version", *version);
    return record;
}

} // namespace sample
