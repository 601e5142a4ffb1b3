// MWFileRef: paths, resolved for comparison, and the kind of file they name.
#include "MWFileRef.h"

#include <cctype>
#include <filesystem>
#include <functional>
#include <system_error>

#include <sys/stat.h>

namespace fs = std::filesystem;

std::shared_ptr<MWFileRef> MWFileRef::initWithPath(const std::optional<std::string>& path)
{
    if (!path || path->empty())
        return nullptr;
    std::error_code error;
    fs::path absolute = fs::absolute(*path, error);
    if (error)
        return nullptr;
    std::string resolved = fs::weakly_canonical(absolute, error).string();
    if (error)
        resolved = absolute.lexically_normal().string();
    if (resolved.size() > 1 && resolved.back() == '/')
        resolved.pop_back();
    return std::make_shared<MWFileRef>(PassKey{}, absolute.string(), std::move(resolved));
}

std::optional<platform::foundation::URL> MWFileRef::fileURL() const
{
    struct stat info{};
    if (::stat(m_path.c_str(), &info) != 0)
        return std::nullopt;
    return platform::foundation::URL::fileURL(m_path);
}

std::optional<std::string> MWFileRef::uti() const
{
    struct stat info{};
    if (::stat(m_path.c_str(), &info) != 0)
        return std::nullopt;
    std::string lower = fs::path(m_path).extension().string();
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (S_ISDIR(info.st_mode))
        return lower == ".app" ? "com.apple.application-bundle" : "public.folder";
    if (lower == ".exe")
        return "com.microsoft.windows-executable";
    if (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
        return "public.unix-executable";
    return "public.data";
}

bool MWFileRef::isEqual(const MWFileRef& other) const
{
    return m_resolved == other.m_resolved;
}

size_t MWFileRef::hash() const
{
    return std::hash<std::string>()(m_resolved);
}
