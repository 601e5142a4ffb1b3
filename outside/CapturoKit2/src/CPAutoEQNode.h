// CPAutoEQNode: the headphone profiles installed below a folder: their catalogue, and one profile's contents.
#pragma once

// The profiles live in "hpeq_profiles/profiles/" below the folder given, one
// JSON file (".json") a profile in a folder per provider and, below it, one
// per measurement set:
//
//     hpeq_profiles/profiles/<provider>/<version>/<headphone>.json
//
// The catalogue is provider → version → headphone (the file's name without
// ".json") → {"url": the file's path below the profiles folder}; names
// beginning with "." are skipped. No profile folder at all is an empty
// catalogue. A profile file holds one JSON object; it is read only up to
// kMaxProfileBytes. Any thread.
//
//     CPAutoEQNode::retrieveProfilesFromDirectory(supportFolder, [](auto catalogue, auto error) { ... });

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/Foundation/Error.h"
#include "platform/Foundation/Value.h"

class CPAutoEQNode {
public:
    static constexpr const char* kProfilesFolder = "hpeq_profiles/profiles";
    static constexpr size_t kMaxProfileBytes = 1 << 20;
    static constexpr size_t kMaxCatalogueEntries = 100000;

    using Completion = std::function<void(std::optional<platform::foundation::Value> catalogue, std::optional<platform::Error> error)>;
    // Calls `completion` exactly once, on the calling thread, with the catalogue or the error that stopped the listing.
    static void retrieveProfilesFromDirectory(const std::filesystem::path& directory, const Completion& completion);
    // The profile's object, or none for a file that is missing, too long or not one JSON object.
    static std::optional<platform::foundation::Value> profileAtURL(const std::filesystem::path& file);
};
