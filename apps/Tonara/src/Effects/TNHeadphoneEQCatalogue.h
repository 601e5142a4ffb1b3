// The headphone profile catalogue: the installed profiles grouped by provider and measurement set, their order,
// where a profile's file is, and a profile file's contents as headphone EQ settings.
#pragma once

// The catalogue comes from the profile tree below the application-support
// folder (CPAutoEQNode lists it) as provider → version → headphone →
// {"url": the file's path below the profiles folder}. Identifiers are made
// anew at every grouping. Main thread, but for retrieveHPEQCatalogue's read.
//
//     retrieveHPEQCatalogue([](platform::Result<Value> catalogue) {
//         if (catalogue && isHPEQCatalogue(*catalogue)) {
//             auto providers = HPEQProvider::providers(*catalogue->dictionary());
//             HPEQProvider::sortForBrowsing(providers);
//         }
//     });

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TNHeadphoneEQServices.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"

// One measurement set of a provider and its headphones.
struct HPEQVersion {
    std::string id;
    std::string name;
    std::string provider;
    std::vector<std::shared_ptr<HPEQProfile>> headphoneModels;
};

struct HPEQProvider {
    // Providers named here come first, in this order; the others follow in the catalogue's order.
    static constexpr std::array<const char*, 6> kPreferredOrder {
        "Velmora Lab", "Quiet Bench", "Ear Simulator Group", "Open Measurements", "Studio Reference", "Community Rigs"};

    std::string id;
    std::string name;
    std::vector<HPEQVersion> versions;

    // Grouped in the catalogue's own order, every profile with empty settings; a catalogue that passes isHPEQCatalogue.
    static std::vector<HPEQProvider> providers(const platform::foundation::Dictionary& catalogue);
    // A stable sort by place in kPreferredOrder (exact names), unlisted providers last.
    static void sortByPreferredOrder(std::vector<HPEQProvider>& providers);
    // The preferred order, then each provider's versions and each version's headphones by name as the file
    // browser sorts names (case ignored, numbers by value).
    static void sortForBrowsing(std::vector<HPEQProvider>& providers);
};

// Whether every level is a dictionary with string keys down to the records; the records may hold anything.
bool isHPEQCatalogue(const platform::foundation::Value& catalogue);

using HPEQCatalogueCompletion = std::function<void(platform::Result<platform::foundation::Value> catalogue)>;
// Lists the installed profiles off the main thread and hands the catalogue, or the error, to the main queue.
void retrieveHPEQCatalogue(HPEQCatalogueCompletion completion);

// "hpeq_profiles/profiles" in the application-support folder.
std::filesystem::path hpeqProfilesFolder();
// The profile's file below that folder; none for a url that could leave it (a ".." part, or a leading "/").
std::optional<std::filesystem::path> hpeqProfileFile(const std::string& url);

// The number under `key`: a number, or a text that is wholly a decimal number in the C locale (no leading white
// space, nothing left over, finite); none otherwise.
std::optional<double> hpeqNumber(const char* key, const platform::foundation::Dictionary& dictionary);
// A profile file's contents as headphone EQ settings: an unwrapped "profileSettings", renamed keys, bands with
// numeric values, "type" codes and names as the node's codes, disabled bands dropped. A profile already in node
// form ("graphNode") comes back as it is.
platform::foundation::Dictionary headphoneEQSettingsFromProfile(const platform::foundation::Dictionary& profile);
// Profile settings in the bands the headphone EQ node takes: a node-form profile's "graphNode" bands lifted out
// when the settings have none of their own, and bands stored as {"graphSettings", "isEnabled"} unwrapped (disabled
// ones dropped). Anything else unchanged.
platform::foundation::Dictionary headphoneEQNodeBands(const platform::foundation::Dictionary& settings);
