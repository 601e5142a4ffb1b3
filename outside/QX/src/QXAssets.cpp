// QXAssets: scanning bundles and choosing variants.
#include "QXAssets.h"

#include <filesystem>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// Collects image files from bundle folders and images registered by code into one process-wide
// table, and answers lookups by name. A bundle scan splits each file name into a name and a style,
// gathers the results in a local map, and merges them into the table only once the whole scan has
// succeeded. Scanned files and added images are kept apart: a style lookup sees only the former.
// The table's mutex guards every access, and results are handed out as copies made under the lock.
struct AssetTable {
    std::mutex mutex;
    // name → style ("" plain) → path. Guarded by mutex.
    std::map<std::string, std::map<std::string, std::string>> assets;
    std::map<std::string, platform::graphics::Image> added;   // Guarded by mutex.
    std::vector<std::string> addCalls;                        // Guarded by mutex.
    std::set<std::string> tinted;                             // Guarded by mutex.
};

// The table is allocated once and never freed, so code that still runs during process exit can use
// it.
AssetTable& assetTable()
{
    static auto& table = *new AssetTable;
    return table;
}

// The comparison is case-sensitive: "knob.png" is taken, "knob.PNG" is skipped.
bool isImage(const fs::path& path)
{
    static const char* const extensions[] = {".png", ".svg", ".pdf", ".jpg", ".jpeg", ".tiff"};
    std::string extension = path.extension().string();
    for (const char* known : extensions)
        if (extension == known)
            return true;
    return false;
}

} // namespace

platform::Result<size_t> QXAssets::loadAssetsFromBundle(const std::string& bundlePath)
{
    std::error_code error;
    fs::path folder = fs::path(bundlePath) / "Contents" / "Resources" / "Assets";
    if (!fs::is_directory(folder, error))
        folder = fs::path(bundlePath) / "Assets";
    if (!fs::is_directory(folder, error))
        return platform::Error{"QXAssetsErrorDomain", 1, "no assets folder in the bundle at " + bundlePath};
    std::map<std::string, std::map<std::string, std::string>> found;
    size_t count = 0;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error) || !isImage(it->path()))
            continue;
        // Files are counted, not names: "knob.png" and "knob~dark.png" make 2. Exactly
        // kMaxAssetsPerBundle files still pass, and one more returns before the shared table is
        // touched.
        if (++count > kMaxAssetsPerBundle)
            return platform::Error{"QXAssetsErrorDomain", 2,
                "more than " + std::to_string(kMaxAssetsPerBundle) + " assets in the bundle at " + bundlePath};
        std::string stem = it->path().stem().string();
        std::string style;
        // The first tilde splits the stem: "knob~dark" gives name "knob" and style "dark", while
        // "knob~dark~2" gives style "dark~2".
        if (auto tilde = stem.find('~'); tilde != std::string::npos) {
            style = stem.substr(tilde + 1);
            stem.resize(tilde);
        }
        if (!stem.empty())
            found[stem][style] = it->path().string();
    }
    if (error)
        return platform::Error{"QXAssetsErrorDomain", 3, "the assets of " + bundlePath + " cannot be listed: " + error.message()};
    auto& table = assetTable();
    // Locked only after the disk work, so lookups in other threads don't wait for the scan.
    std::lock_guard lock(table.mutex);
    // The whole set of variants is replaced, not merged: after a later bundle with only
    // "knob.png", an earlier "knob~dark.png" is no longer found.
    for (auto& [name, variants] : found)
        table.assets[name] = std::move(variants);
    return count;
}

std::optional<QXAsset> QXAssets::imageForName(const std::string& name, const std::vector<std::string>& styles)
{
    auto& table = assetTable();
    std::lock_guard lock(table.mutex);
    auto found = table.assets.find(name);
    if (found == table.assets.end())
        return std::nullopt;
    // The caller's order decides. An empty style is skipped here, so the plain image cannot win
    // over a style listed after it.
    for (const auto& style : styles)
        if (auto variant = found->second.find(style); !style.empty() && variant != found->second.end())
            return QXAsset{name, variant->second, style};
    if (auto plain = found->second.find(""); plain != found->second.end())
        return QXAsset{name, plain->second, ""};
    // Reached when the name has only styled variants and none was asked for.
    return std::nullopt;
}

void QXAssets::addImage(platform::graphics::Image image, const std::string& name)
{
    auto& table = assetTable();
    std::lock_guard lock(table.mutex);
    // The image and its call record change under one lock, so the last recorded call for a name
    // matches the image held.
    table.added.insert_or_assign(name, std::move(image));
    table.addCalls.push_back(name);
}

std::optional<platform::graphics::Image> QXAssets::addedImageNamed(const std::string& name)
{
    auto& table = assetTable();
    std::lock_guard lock(table.mutex);
    auto found = table.added.find(name);
    if (found == table.added.end())
        return std::nullopt;
    return found->second;
}

std::vector<std::string> QXAssets::addedImageCalls()
{
    auto& table = assetTable();
    std::lock_guard lock(table.mutex);
    return table.addCalls;
}

void QXAssets::addTintedImageName(const std::string& name)
{
    std::lock_guard lock(assetTable().mutex);
    assetTable().tinted.insert(name);
}

std::set<std::string> QXAssets::tintedImageNames()
{
    std::lock_guard lock(assetTable().mutex);
    return assetTable().tinted;
}
