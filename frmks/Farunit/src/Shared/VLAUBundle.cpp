// VLAUBundle: folders read as bundles.
#include "VLAUBundle.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/PropertyList.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;
using platform::foundation::Value;

namespace {

constexpr size_t kMaxInfoBytes = 1 << 20;

struct MainBundleSlot {
    std::mutex mutex;
    std::optional<std::string> path; // Guarded by mutex.
};

MainBundleSlot& mainBundleSlot()
{
    static MainBundleSlot& slot = *new MainBundleSlot();
    return slot;
}

// Nothing when the file cannot be read or is larger than the bound.
std::optional<std::vector<uint8_t>> readBounded(const std::string& path, size_t bound)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    char chunk[4096];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + file.gcount());
        if (bytes.size() > bound)
            return std::nullopt;
    }
    return bytes;
}

Value readInfo(const std::string& path)
{
    for (const char* relative : {"/Contents/Info.plist", "/Info.plist"}) {
        auto bytes = readBounded(path + relative, kMaxInfoBytes);
        if (!bytes)
            continue;
        auto value = platform::foundation::PropertyList::read(std::span<const uint8_t>(*bytes));
        if (value.ok() && value.value().dictionary())
            return value.value();
        return Value();
    }
    return Value();
}

} // namespace

std::string VLAUResolvedPath(const std::string& path)
{
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    return error ? path : resolved.string();
}

bool VLAUFileExists(const std::string& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error)) && !error;
}

std::shared_ptr<VLAUBundle> VLAUBundle::bundleWithPath(const std::string& path)
{
    std::error_code error;
    if (path.empty() || !fs::is_directory(path, error))
        return nullptr;
    return std::make_shared<VLAUBundle>(PassKey(), path, readInfo(path));
}

std::shared_ptr<VLAUBundle> VLAUBundle::mainBundle()
{
    std::optional<std::string> named;
    {
        std::lock_guard lock(mainBundleSlot().mutex);
        named = mainBundleSlot().path;
    }
    if (named)
        return bundleWithPath(*named);
    std::error_code error;
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return nullptr;
    fs::path folder = executable.parent_path();
    if (folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents")
        return bundleWithPath(folder.parent_path().parent_path().string());
    return nullptr;
}

void VLAUBundle::setMainBundlePath(std::optional<std::string> path)
{
    std::lock_guard lock(mainBundleSlot().mutex);
    mainBundleSlot().path = std::move(path);
}

VLAUBundle::VLAUBundle(PassKey, std::string path, Value info) : m_path(std::move(path)), m_info(std::move(info)) { }

std::string VLAUBundle::resolvedPath() const
{
    return VLAUResolvedPath(m_path);
}

std::optional<std::string> VLAUBundle::bundleIdentifier() const
{
    return infoText("CFBundleIdentifier");
}

std::optional<std::string> VLAUBundle::infoText(std::string_view key) const
{
    const Value* value = m_info.find(key);
    if (!value || !value->string())
        return std::nullopt;
    return *value->string();
}

std::optional<std::string> VLAUBundle::privateFrameworksPath() const
{
    std::string frameworks = m_path + "/Contents/Frameworks";
    std::error_code error;
    if (!fs::is_directory(frameworks, error))
        return std::nullopt;
    return frameworks;
}

std::optional<std::string> VLAUBundle::executablePath() const
{
    auto name = infoText("CFBundleExecutable");
    if (!name || name->empty())
        return std::nullopt;
    return m_path + "/Contents/MacOS/" + *name;
}
