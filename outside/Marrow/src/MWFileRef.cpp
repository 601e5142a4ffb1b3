// MWFileRef: paths, resolved for comparison, and the kind of file they name.
#include "MWFileRef.h"

#include <atomic>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>
#include <system_error>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {
// Atomic because the switch may be set and read from different threads without a lock.
std::atomic<bool> s_bookmarksDisabled {false};
}

void MWFileRef::setBookmarksDisabled(bool disabled)
{
    s_bookmarksDisabled = disabled;
}

bool MWFileRef::bookmarksDisabled()
{
    return s_bookmarksDisabled;
}

std::shared_ptr<MWFileRef> MWFileRef::initWithPath(const std::optional<std::string>& path)
{
    if (!path || path->empty())
        return nullptr;
    std::error_code error;
    // Makes the path absolute but resolves no links. This spelling is what path() returns and what
    // later file checks use.
    fs::path absolute = fs::absolute(*path, error);
    if (error)
        return nullptr;
    // Resolves links in the part of the path that exists and tidies the rest by its text, so a
    // file that is not there yet can still be referenced.
    std::string resolved = fs::weakly_canonical(absolute, error).string();
    // When links cannot be resolved, a loop of them for example, equality falls back to the path
    // with "." and ".." removed by text alone.
    if (error)
        resolved = absolute.lexically_normal().string();
    // Makes a missing "/x/a/" equal to "/x/a"; the size test keeps the root "/" from becoming
    // empty.
    if (resolved.size() > 1 && resolved.back() == '/')
        resolved.pop_back();
    return std::make_shared<MWFileRef>(PassKey{}, absolute.string(), std::move(resolved));
}

std::optional<platform::foundation::URL> MWFileRef::fileURL() const
{
    struct stat info{};
    // stat follows symbolic links, so a link whose target is gone counts as no file.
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
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 0x7F can be where char is signed.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Directories are settled first: they usually carry execute bits too, for searching, and would
    // otherwise be reported as executables further down.
    if (S_ISDIR(info.st_mode)) {
        if (lower == ".app")
            return "com.apple.application-bundle";
        if (lower == ".appex")
            return "com.apple.application-and-system-extension";
        return "public.folder";
    }
    // Tested before the mode bits, so an .exe keeps its Windows type even when it is marked
    // executable.
    if (lower == ".exe")
        return "com.microsoft.windows-executable";
    if (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
        return "public.unix-executable";
    return "public.data";
}

std::shared_ptr<MWFileRef> MWFileRef::initWithFileURL(const platform::foundation::URL& url)
{
    if (!url.isFileURL())
        return nullptr;
    const std::string path = url.path();
    struct stat info{};
    // A relative path is refused here because initWithPath would take it from the working
    // directory. The file's presence is checked at this moment only; it may vanish later.
    if (path.empty() || path.front() != '/' || ::stat(path.c_str(), &info) != 0)
        return nullptr;
    return initWithPath(path);
}

namespace {

// Each type with the types it conforms to directly.
const std::map<std::string, std::vector<std::string>>& conformances()
{
    // Allocated once and never freed, so the reference stays valid through program exit.
    static const auto& table = *new const std::map<std::string, std::vector<std::string>>{
        {"com.apple.application-bundle", {"com.apple.application", "com.apple.bundle", "com.apple.package"}},
        {"com.apple.application-and-system-extension", {"com.apple.bundle", "com.apple.package"}},
        {"com.apple.application", {"public.item"}},
        {"com.apple.bundle", {"public.directory"}},
        {"com.apple.package", {"public.directory"}},
        {"public.folder", {"public.directory"}},
        {"public.directory", {"public.item"}},
        {"public.unix-executable", {"public.executable", "public.data"}},
        {"com.microsoft.windows-executable", {"public.executable", "public.data"}},
        {"public.executable", {"public.item"}},
        {"public.data", {"public.item"}},
    };
    return table;
}

// Walks up the table depth first. For "public.unix-executable" against "public.item" it tries the
// parent "public.executable", whose own parent is "public.item", and answers true. The table must
// stay free of cycles, or a search that finds no match would never end.
bool conforms(const std::string& type, const std::string& to)
{
    if (type == to)
        return true;
    auto it = conformances().find(type);
    // A type without an entry, such as "public.item", conforms to itself alone.
    if (it == conformances().end())
        return false;
    for (const std::string& parent : it->second) {
        if (conforms(parent, to))
            return true;
    }
    return false;
}

} // namespace

bool MWFileRef::conformsToUTIs(const std::vector<std::string>& utis) const
{
    // Taken once, so the whole list is tested against a single look at the file.
    const std::optional<std::string> type = uti();
    if (!type)
        return false;
    for (const std::string& candidate : utis) {
        if (conforms(*type, candidate))
            return true;
    }
    return false;
}

bool MWFileRef::isEqual(const MWFileRef& other) const
{
    // Compares strings fixed when the references were made: a link changed afterwards alters
    // neither equality nor hash, which keeps references usable as table keys.
    return m_resolved == other.m_resolved;
}

size_t MWFileRef::hash() const
{
    // Must hash the same string isEqual compares, or equal references could land in different
    // buckets.
    return std::hash<std::string>()(m_resolved);
}
