// platform::foundation::Bundle: an application bundle's tree: its information list, identifier and resources.
#include "platform/Foundation/Bundle.h"

#include "platform/Foundation/Data.h"
#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/PropertyList.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <vector>

namespace platform::foundation {

namespace {

// A manifest bigger than this is no information list of ours.
constexpr std::uintmax_t kMaxInfoListBytes = 1 << 20;

std::mutex s_mutex;
std::optional<std::filesystem::path> s_mainBundlePath;   // Guarded by s_mutex.

std::filesystem::path executableBundleRoot()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::filesystem::current_path(error);
    const std::filesystem::path folder = executable.parent_path();
    if (folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents")
        return folder.parent_path().parent_path();
    return folder;
}

Error corrupt(const std::filesystem::path& path, const std::string& why)
{
    return Error {kCocoaErrorDomain, kPropertyListReadCorruptError, path.string() + ": " + why};
}

// Whether `relative` names something inside the folder it is taken from.
bool staysInside(const std::filesystem::path& relative)
{
    if (relative.is_absolute() || relative.has_root_name())
        return false;
    for (const auto& part : relative) {
        if (part == "..")
            return false;
    }
    return true;
}

} // namespace

Bundle::Bundle(PassKey, std::filesystem::path root, Dictionary info) : m_root(std::move(root)), m_info(std::move(info)) { }

Result<std::shared_ptr<const Bundle>> Bundle::atPath(const std::filesystem::path& root)
{
    const std::filesystem::path infoPath = root / "Contents" / "Info.plist";
    std::error_code error;
    if (!std::filesystem::exists(infoPath, error))
        return std::make_shared<const Bundle>(PassKey(), root, Dictionary());
    const std::uintmax_t size = std::filesystem::file_size(infoPath, error);
    if (error)
        return corrupt(infoPath, error.message());
    if (size > kMaxInfoListBytes)
        return corrupt(infoPath, "too large for an information list");
    std::ifstream file(infoPath, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.eof() && file.fail())
        return corrupt(infoPath, "cannot be read");
    auto value = PropertyList::read(std::span<const uint8_t>(bytes));
    if (!value)
        return value.error();
    const Dictionary* info = value.value().dictionary();
    if (!info)
        return corrupt(infoPath, "holds no dictionary");
    return std::make_shared<const Bundle>(PassKey(), root, *info);
}

std::shared_ptr<const Bundle> Bundle::mainBundle()
{
    std::optional<std::filesystem::path> named;
    {
        std::lock_guard lock(s_mutex);
        named = s_mainBundlePath;
    }
    const std::filesystem::path root = named ? *named : executableBundleRoot();
    auto bundle = atPath(root);
    if (!bundle)
        return std::make_shared<const Bundle>(PassKey(), root, Dictionary());
    return bundle.value();
}

void Bundle::setMainBundlePath(std::optional<std::filesystem::path> root)
{
    std::lock_guard lock(s_mutex);
    s_mainBundlePath = std::move(root);
}

std::optional<std::string> Bundle::bundleIdentifier() const
{
    const Value* identifier = m_info.find("CFBundleIdentifier");
    if (!identifier || !identifier->string())
        return std::nullopt;
    return *identifier->string();
}

std::optional<std::filesystem::path> Bundle::pathForResource(std::string_view name, std::string_view extension,
    std::string_view subdirectory) const
{
    if (name.empty() || name.find('/') != std::string_view::npos || extension.find('/') != std::string_view::npos)
        return std::nullopt;
    if (name == "." || name == "..")
        return std::nullopt;
    const std::filesystem::path folder(subdirectory);
    if (!staysInside(folder))
        return std::nullopt;
    std::string file(name);
    if (!extension.empty())
        file += "." + std::string(extension);
    const std::filesystem::path path = resourcePath() / folder / file;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    return path;
}

} // namespace platform::foundation
