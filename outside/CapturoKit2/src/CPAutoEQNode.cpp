/*
 * Builds a catalogue of the profile files in a three-level folder tree and loads single profiles
 * on request. The listing walks provider, version and file folders through one helper, and one
 * shared record carries the entry count and the error across all of those calls. Cataloguing goes
 * by names and file kinds alone and doesn't open the files, so a broken profile shows up only when
 * it is loaded. An error in the listing discards the partial catalogue, while a load that fails
 * gives an empty result without a reason.
 */
#include "CPAutoEQNode.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/JSON.h"

namespace fs = std::filesystem;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

constexpr const char* kProfileExtension = ".json";

// One instance serves a whole walk, so the limit applies to kept folders and files of all levels
// together, not to each folder.
struct Listing {
    size_t entries = 0;
    std::optional<platform::Error> error;
};

platform::Error listingError(const fs::path& folder, const std::error_code& code)
{
    return platform::Error {"NSPOSIXErrorDomain", code.value(), folder.string() + ": " + code.message()};
}

// The folders (or else the profile files) in `folder`, in name order, so every listing of one tree reads the same.
std::vector<fs::directory_entry> entriesOf(const fs::path& folder, bool wantFolders, Listing& listing)
{
    std::vector<fs::directory_entry> kept;
    std::error_code code;
    fs::directory_iterator it(folder, code);
    for (; !code && it != fs::directory_iterator(); it.increment(code)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.')
            continue;
        // Kept apart from `code`, which ends the loop: an entry whose kind can't be read fails
        // both tests and is skipped, and the listing goes on.
        std::error_code kindCode;
        const bool isFolder = it->is_directory(kindCode);
        const bool isFile = it->is_regular_file(kindCode);
        if (wantFolders ? !isFolder : !(isFile && it->path().extension() == kProfileExtension))
            continue;
        // Entry 100000 is still accepted and the next one sets the error. Skipped entries don't
        // count.
        if (++listing.entries > CPAutoEQNode::kMaxCatalogueEntries) {
            listing.error = platform::Error {"NSCocoaErrorDomain", 0, folder.string() + ": too many headphone profiles"};
            return {};
        }
        kept.push_back(*it);
    }
    if (code)
        listing.error = listingError(folder, code);
    // Directory iteration has no specified order.
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    return kept;
}

} // namespace

void CPAutoEQNode::retrieveProfilesFromDirectory(const fs::path& directory, const Completion& completion)
{
    const fs::path profiles = directory / kProfilesFolder;
    std::error_code code;
    // A missing folder leaves `code` clear, whereas a failed check, such as one denied by
    // permissions, sets it. Only the first gives the empty catalogue.
    if (!fs::exists(profiles, code)) {
        if (code)
            completion(std::nullopt, listingError(profiles, code));
        else
            completion(Value(Dictionary()), std::nullopt);
        return;
    }
    Listing listing;
    Dictionary catalogue;
    for (const auto& provider : entriesOf(profiles, true, listing)) {
        Dictionary versions;
        for (const auto& version : entriesOf(provider.path(), true, listing)) {
            Dictionary headphones;
            for (const auto& file : entriesOf(version.path(), false, listing)) {
                // Joined from names only, with forward slashes: a/b/c.json under the profiles
                // folder gives "a/b/c.json" here and the key "c" below.
                const std::string url = (provider.path().filename() / version.path().filename() / file.path().filename()).generic_string();
                headphones.set(Value(file.path().stem().string()), Value(Dictionary {{"url", Value(url)}}));
            }
            versions.set(Value(version.path().filename().string()), Value(std::move(headphones)));
        }
        catalogue.set(Value(provider.path().filename().string()), Value(std::move(versions)));
        if (listing.error)
            break;
    }
    if (listing.error)
        completion(std::nullopt, listing.error);
    else
        completion(Value(std::move(catalogue)), std::nullopt);
}

std::optional<Value> CPAutoEQNode::profileAtURL(const fs::path& file)
{
    std::error_code code;
    if (!fs::is_regular_file(file, code))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    // One byte more than allowed, to tell a full file from one that is too long: 1048576 bytes
    // read pass, 1048577 are refused, and no more than that is read however large the file is.
    std::string text(kMaxProfileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxProfileBytes)
        return std::nullopt;
    auto read = platform::foundation::JSON::read(text);
    if (!read || !read->isDictionary())
        return std::nullopt;
    return std::move(*read);
}
