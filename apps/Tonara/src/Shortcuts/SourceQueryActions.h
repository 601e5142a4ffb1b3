// SourceQueryActions: the read-only source actions: the active applications, one source from a pick, a text or a
// number, and the devices sources play to.
#pragma once

// Main actor; nothing here changes a model or fails. GetSource's parameter
// takes, besides a picked entity, a text (the first source whose name holds
// it, letter case aside: visible sources first, then every source) or a
// number (the visible source at that position, 0 the first); either gives
// nothing where no source matches, and nothing at all while the models list
// is not loaded. GetSourceDevice lists each device once, where it first
// comes; a source that is gone reports the device a new source starts with.
//
//     std::optional<SourceAppEntity> found = co_await StringToSourceResolver().resolve("music");

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DeviceAppEntity.h"
#include "SourceAppEntity.h"
#include "platform/AppIntents/AppIntent.h"
#include "platform/AppIntents/IntentDefinition.h"
#include "platform/Concurrency/Async.h"

struct GetActiveApplications {
    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const { return "Get active applications"; }
    // The application sources playing now, in list order, whether or not the models list loaded.
    platform::concurrency::Async<platform::appintents::IntentResult<std::vector<SourceAppEntity>>> perform() const;
};

struct StringToSourceResolver {
    platform::concurrency::Async<std::optional<SourceAppEntity>> resolve(std::string text) const;
    friend bool operator==(const StringToSourceResolver&, const StringToSourceResolver&) = default;
};

struct IntToSourceResolver {
    platform::concurrency::Async<std::optional<SourceAppEntity>> resolve(int64_t number) const;
    friend bool operator==(const IntToSourceResolver&, const IntToSourceResolver&) = default;
};

struct GetSource {
    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    // The parameter as it was resolved.
    platform::concurrency::Async<platform::appintents::IntentResult<SourceAppEntity>> perform() const;

    platform::appintents::IntentParameter<SourceAppEntity> source {"Source", std::nullopt};
};

struct GetSourceDevice {
    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    platform::concurrency::Async<platform::appintents::IntentResult<std::vector<DeviceAppEntity>>> perform() const;

    platform::appintents::IntentParameter<std::vector<SourceAppEntity>> source {"Source", std::nullopt};
};
