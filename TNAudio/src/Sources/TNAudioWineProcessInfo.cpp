// TNAudioWineProcessInfo: the argument area's pieces, the prefix variables and the dosdevices links.
#include "TNAudioWineProcessInfo.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/Foundation/Strings.h"
#include "platform/System/ProcessInfo.h"

namespace {

// Finds the Windows program a process runs and maps its path to this file system.
// parseWineArgumentArea splits the raw area into strings, takes the first that looks like an
// executable path and derives the prefix folder from the environment; resolveWindowsPath can then
// take that prefix and follow a drive letter through its dosdevices link. Nothing is kept between
// calls.
constexpr std::string_view kWinePrefix = "WINEPREFIX=";
constexpr std::string_view kBottlePath = "CX_BOTTLE_PATH=";
// The '=' belongs to each constant: without it, CX_BOTTLE would also match CX_BOTTLE_PATH.
constexpr std::string_view kBottle = "CX_BOTTLE=";

std::string_view trimmed(std::string_view text)
{
    auto trim = [&](std::string_view set) {
        size_t first = text.find_first_not_of(set);
        if (first == std::string_view::npos)
            return std::string_view();
        size_t last = text.find_last_not_of(set);
        return text.substr(first, last - first + 1);
    };
    // White space goes first so that quotes behind it are exposed; blanks inside the quotes stay.
    text = trim(" \t\n\r\v\f");
    text = trim("\"'");
    return text;
}

std::string lowercased(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

// Invalid sequences become U+FFFD, as a lenient UTF-8 decoder gives them.
std::string decoded(std::string_view piece)
{
    if (platform::foundation::isValidUTF8(piece))
        return std::string(piece);
    return platform::foundation::toUTF8(platform::foundation::toUTF16(piece));
}

bool existsFollowingLinks(const std::filesystem::path& path)
{
    std::error_code error;
    // The error_code overload reports a failure as false instead of throwing, and a link whose
    // target is missing counts as absent.
    return std::filesystem::exists(path, error);
}

} // namespace

bool looksLikeWindowsExecutablePath(std::string_view text)
{
    std::string_view path = trimmed(text);
    if (!lowercased(path).ends_with(".exe"))
        return false;
    if (path.starts_with('/'))
        return true;
    // A drive needs a separator after the colon: "C:/a.exe" passes, "C:a.exe" does not.
    return path.size() >= 4 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

std::optional<WineProcessInfo> parseWineArgumentArea(std::string_view area)
{
    if (area.size() < 5)
        return std::nullopt;
    // The area opens with the argument count, low byte first: 02 00 00 00 gives 2. The uint8_t
    // casts keep bytes above 127 from being sign-extended.
    uint32_t argumentCount = uint32_t(uint8_t(area[0])) | uint32_t(uint8_t(area[1])) << 8 | uint32_t(uint8_t(area[2])) << 16
        | uint32_t(uint8_t(area[3])) << 24;
    area.remove_prefix(4);

    // The executable path and the arguments are candidates for the program;
    // the environment strings after them count only as the prefix variables.
    std::vector<std::string> candidates, environment;
    uint64_t index = 0;
    while (!area.empty()) {
        size_t end = std::min(area.find('\0'), area.size());
        std::string_view piece = area.substr(0, end);
        // A last piece without a NUL ends at the area's size, and the min keeps remove_prefix from
        // going past it.
        area.remove_prefix(std::min(end + 1, area.size()));
        // Piece 0 is the executable path, so with a count of 2, pieces 0 to 2 are candidates and
        // the rest is environment. Empty pieces advance the index too.
        bool isArgument = index++ <= argumentCount;
        if (piece.empty())
            continue;
        if (isArgument)
            candidates.push_back(decoded(piece));
        else if (piece.starts_with(kWinePrefix) || piece.starts_with(kBottlePath) || piece.starts_with(kBottle))
            environment.push_back(decoded(piece));
    }

    WineProcessInfo info;
    auto executable = std::find_if(candidates.begin(), candidates.end(), [](const std::string& c) { return looksLikeWindowsExecutablePath(c); });
    if (executable != candidates.end())
        info.windowsExecutable = *executable;
    // A non-empty WINEPREFIX decides alone; the bottle variables count only without one.
    auto winePrefix = std::find_if(environment.begin(), environment.end(),
        [](const std::string& e) { return e.starts_with(kWinePrefix) && e.size() > kWinePrefix.size(); });
    if (winePrefix != environment.end()) {
        info.prefix = winePrefix->substr(kWinePrefix.size());
        return info;
    }
    std::optional<std::string> bottles, bottle;
    for (const std::string& variable : environment) {
        if (variable.starts_with(kBottlePath))
            bottles = variable.substr(kBottlePath.size());
        else if (variable.starts_with(kBottle))
            bottle = variable.substr(kBottle.size());
    }
    // Both halves are needed: "/b" and "Game" give "/b/Game".
    if (bottles && bottle && !bottles->empty() && !bottle->empty())
        info.prefix = (std::filesystem::path(*bottles) / *bottle).string();
    return info;
}

std::optional<WineProcessInfo> readWineProcessInfo(pid_t pid)
{
    auto area = platform::system::ProcessInfo::shared()->argumentArea(pid);
    if (!area)
        return std::nullopt;
    return parseWineArgumentArea(*area);
}

std::optional<std::string> resolveWindowsPath(std::string_view windowsPath, const std::optional<std::string>& prefix)
{
    std::string_view path = trimmed(windowsPath);
    if (path.size() < 3)
        return std::nullopt;
    if (path.starts_with('/'))
        return std::string(path);
    if (path[1] != ':')
        return std::nullopt;
    const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
    std::string rest(path.substr(2));
    std::replace(rest.begin(), rest.end(), '\\', '/');
    // "C:\Games\a.exe" has become drive 'c' and "/Games/a.exe" by now; "C:a.exe" gets its slash
    // here and is taken from the drive's root.
    if (!rest.starts_with('/'))
        rest.insert(rest.begin(), '/');

    std::vector<std::filesystem::path> candidates;
    if (prefix && !prefix->empty())
        candidates.emplace_back(*prefix);
    if (const char* home = std::getenv("HOME"); home && *home)
        candidates.push_back(std::filesystem::path(home) / ".wine");
    for (const auto& candidate : candidates) {
        std::filesystem::path link = candidate / (std::string("dosdevices/") + drive + ":");
        // Only the drive link is tested, not the program behind it, so the first candidate that
        // has the link decides even if the file is missing there.
        if (existsFollowingLinks(link))
            return link.string() + rest;
    }
    if (drive == 'z')
        return rest;
    return std::nullopt;
}
